// The window's picture geometry: the 4:3 area and the sharp scaling into it.
#ifdef APPFORM_HAVE_WINDOW

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/window/presenter.h"

namespace {

TEST(WindowScalingTest, LetterboxIsTheLargestCentred43Area) {
  struct Case {
    int w, h;
    SDL_Rect area;
  };
  const Case cases[] = {
      {720, 540, {0, 0, 720, 540}},     {1000, 540, {140, 0, 720, 540}}, {720, 1000, {0, 230, 720, 540}},
      {1920, 1080, {240, 0, 1440, 1080}}, {641, 480, {0, 0, 640, 480}},  {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const SDL_Rect r = host::Letterbox(c.w, c.h);
    EXPECT_EQ(r.x, c.area.x) << c.w << "x" << c.h;
    EXPECT_EQ(r.y, c.area.y) << c.w << "x" << c.h;
    EXPECT_EQ(r.w, c.area.w) << c.w << "x" << c.h;
    EXPECT_EQ(r.h, c.area.h) << c.w << "x" << c.h;
  }
}

TEST(WindowScalingTest, WholeMultiplesAreNearestPixelsOnly) {
  for (const auto& [in, out] : {std::pair{720, 720}, std::pair{320, 960}, std::pair{200, 600}}) {
    const std::vector<host::ScaleTap> taps = host::ScaleTaps(in, out);
    ASSERT_EQ(taps.size(), static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
      EXPECT_EQ(taps[static_cast<std::size_t>(i)].s0, i * in / out) << in << "->" << out << " at " << i;
      EXPECT_EQ(taps[static_cast<std::size_t>(i)].weight, 0) << in << "->" << out << " at " << i;
    }
  }
}

// Other sizes: each output pixel is one source pixel or a blend of two
// neighbours; enlarging, every source pixel covers the same share of the
// output to within rounding, so that none comes out wider than another, and
// only one output pixel at each edge between source pixels is a blend.
TEST(WindowScalingTest, OtherSizesBlendOnlyAtPixelEdgesAndStayEven) {
  const std::pair<int, int> sizes[] = {{400, 540}, {320, 720}, {200, 540}, {720, 1440}, {400, 1080},
                                       {720, 500}, {200, 150}};
  for (const auto& [in, out] : sizes) {
    const std::vector<host::ScaleTap> taps = host::ScaleTaps(in, out);
    std::vector<double> cover(static_cast<std::size_t>(in), 0.0);
    int blended = 0;
    for (const host::ScaleTap& t : taps) {
      ASSERT_GE(t.s0, 0);
      ASSERT_LT(t.s1, in);
      ASSERT_TRUE(t.s1 == t.s0 || t.s1 == t.s0 + 1) << in << "->" << out;
      ASSERT_GE(t.weight, 0);
      ASSERT_LT(t.weight, 256);
      if (t.weight == 0) {
        ASSERT_EQ(t.s1, t.s0);
      } else {
        ++blended;
      }
      cover[static_cast<std::size_t>(t.s0)] += (256 - t.weight) / 256.0;
      cover[static_cast<std::size_t>(t.s1)] += t.weight / 256.0;
    }
    if (out < in) continue;
    const double share = static_cast<double>(out) / in;
    for (int s = 0; s < in; ++s) {
      EXPECT_NEAR(cover[static_cast<std::size_t>(s)], share, 2.0 / 256) << in << "->" << out << " source " << s;
    }
    EXPECT_LT(blended, in) << in << "->" << out;
  }
}

}  // namespace

#endif  // APPFORM_HAVE_WINDOW
