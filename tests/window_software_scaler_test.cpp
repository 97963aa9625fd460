// The window's drawing by the processor (the surface presenter), against a
// plain per-pixel scaler written from the scaling rule: each output pixel is
// its column taps' blend of its row taps' source rows, rounded at each step,
// inside the largest 4:3 area with black bars around it. SDL's dummy video
// driver gives a window image to draw into without a display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "host/window/presenter.h"
#include "pc/render.h"

namespace {

struct Rgb {
  std::uint32_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb Source(const pc::RgbFrame& f, int x, int y) {
  const std::uint8_t* p = &f.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) +
                                  static_cast<std::size_t>(x)) * 3];
  return {p[0], p[1], p[2]};
}

std::uint32_t Mix(std::uint32_t a, std::uint32_t b, int weight) {
  return (a * static_cast<std::uint32_t>(256 - weight) + b * static_cast<std::uint32_t>(weight) + 128) >> 8;
}

Rgb Mix(const Rgb& a, const Rgb& b, int weight) {
  return {Mix(a.r, b.r, weight), Mix(a.g, b.g, weight), Mix(a.b, b.b, weight)};
}

// What a window of the area's size shows at (x, y).
struct Plain {
  SDL_Rect area;
  std::vector<host::ScaleTap> columns, rows;
  Plain(const pc::RgbFrame& f, int w, int h)
      : area(host::Letterbox(w, h)), columns(host::ScaleTaps(f.width, area.w)), rows(host::ScaleTaps(f.height, area.h)) {}
  Rgb At(const pc::RgbFrame& f, int x, int y) const {
    if (x < area.x || x >= area.x + area.w || y < area.y || y >= area.y + area.h) return {0, 0, 0};
    const host::ScaleTap& tx = columns[static_cast<std::size_t>(x - area.x)];
    const host::ScaleTap& ty = rows[static_cast<std::size_t>(y - area.y)];
    auto row = [&](int sy) { return Mix(Source(f, tx.s0, sy), Source(f, tx.s1, sy), tx.weight); };
    return Mix(row(ty.s0), row(ty.s1), ty.weight);
  }
};

Rgb Shown(SDL_Surface* s, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                           static_cast<std::ptrdiff_t>(y) * s->pitch);
  std::uint8_t r, g, b;
  SDL_GetRGB(row[x], s->format, &r, &g, &b);
  return {r, g, b};
}

pc::RgbFrame RandomFrame(int w, int h, std::mt19937& rng) {
  pc::RgbFrame f;
  f.width = w;
  f.height = h;
  f.rgb.resize(static_cast<std::size_t>(w * h * 3));
  for (auto& byte : f.rgb) byte = static_cast<std::uint8_t>(rng());
  return f;
}

class WindowSoftwareScalerTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    _putenv_s("SDL_VIDEODRIVER", "dummy");
    _putenv_s("SDL_RENDER_DRIVER", "");  // empty: removed
#else
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::unsetenv("SDL_RENDER_DRIVER");
#endif
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  // Every pixel of the window image against the plain scaler.
  static void ExpectWindowShows(SDL_Window* window, const pc::RgbFrame& frame) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    ASSERT_NE(s, nullptr);
    const Plain plain(frame, s->w, s->h);
    int wrong = 0;
    for (int y = 0; y < s->h; ++y) {
      for (int x = 0; x < s->w; ++x) {
        if (Shown(s, x, y) == plain.At(frame, x, y)) continue;
        if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " of " << s->w << "x" << s->h;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(WindowSoftwareScalerTest, WholeAndPartialDrawsMatchThePlainScaler) {
  struct Case {
    int frame_w, frame_h, window_w, window_h;
  };
  // Text and graphics frames; as wide as the frame, whole multiples, and
  // sizes that blend in one direction or both, letterboxed either way.
  const Case cases[] = {{720, 400, 720, 540},  {720, 400, 1440, 1080}, {720, 400, 1000, 540},
                        {720, 400, 901, 677},  {320, 200, 640, 480},   {320, 200, 517, 800},
                        {720, 400, 333, 250}};
  std::mt19937 rng(1224);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_w << "x" << c.frame_h << " in " << c.window_w << "x" << c.window_h);
    SDL_Window* window = SDL_CreateWindow("scaler", 0, 0, c.window_w, c.window_h, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::unique_ptr<host::Presenter> presenter = host::CreateSurfacePresenter(window);
    ASSERT_NE(presenter, nullptr) << SDL_GetError();
    ASSERT_EQ(presenter->name(), "surface");

    pc::RgbFrame frame = RandomFrame(c.frame_w, c.frame_h, rng);
    presenter->Draw(frame, SDL_Rect{}, true);
    ExpectWindowShows(window, frame);

    // A change in a block of the frame: drawing just it leaves the window as
    // drawing the whole frame would.
    const SDL_Rect changed{c.frame_w / 3, c.frame_h / 4, c.frame_w / 5, c.frame_h / 7};
    for (int y = changed.y; y < changed.y + changed.h; ++y) {
      for (int x = changed.x; x < changed.x + changed.w; ++x) {
        for (int k = 0; k < 3; ++k) {
          frame.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(c.frame_w) + static_cast<std::size_t>(x)) * 3 +
                    static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng());
        }
      }
    }
    presenter->Draw(frame, changed, false);
    ExpectWindowShows(window, frame);

    presenter.reset();
    SDL_DestroyWindow(window);
  }
}

}  // namespace
