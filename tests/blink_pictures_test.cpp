// The pictures of a still screen's blink phases: turning to a phase seen
// before gives the picture rendering that frame gives, with the area that
// changed around every pixel that did.
#include "host/common/blink_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/pc.h"
#include "pc/render.h"
#include "test_machine.h"

namespace {

pc::RgbFrame RandomFrame(int w, int h, std::mt19937& rng) {
  pc::RgbFrame f;
  f.width = w;
  f.height = h;
  f.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (auto& byte : f.rgb) byte = static_cast<std::uint8_t>(rng());
  return f;
}

void Scribble(pc::RgbFrame& f, const host::FrameArea& a, std::mt19937& rng) {
  for (int y = a.y; y < a.y + a.h; ++y) {
    for (int x = a.x; x < a.x + a.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        f.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)) * 3 +
              static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng());
      }
    }
  }
}

// Every pixel in which `a` and `b` differ lies in `area`.
bool DifferencesWithin(const pc::RgbFrame& a, const pc::RgbFrame& b, const host::FrameArea& area) {
  const host::FrameArea d = host::ChangedArea(a, b);
  if (d.empty()) return true;
  return d.x >= area.x && d.y >= area.y && d.x + d.w <= area.x + area.w && d.y + d.h <= area.y + area.h;
}

TEST(BlinkPicturesTest, TurnsGiveThePicturesLearned) {
  // Each case: where phases 1-3 differ from phase 0 (empty: not at all),
  // overlapping, apart, or at the frame's corners.
  struct Case {
    int w, h;
    host::FrameArea phase[3];
  };
  const Case cases[] = {
      {720, 400, {{90, 64, 9, 16}, {}, {90, 64, 9, 16}}},                     // the cursor alone
      {720, 400, {{90, 77, 9, 2}, {0, 0, 720, 16}, {0, 0, 720, 79}}},         // cursor and a blinking row
      {720, 400, {{711, 384, 9, 16}, {0, 0, 9, 16}, {300, 200, 100, 100}}},   // corners, apart
      {320, 200, {{}, {}, {}}},                                               // nothing blinks
  };
  // The orders in which phases come, each learned the first time it comes
  // (from the picture shown before it) and turned to after that: as the
  // frames bring them, and with turns between the first sightings.
  const std::vector<int> orders[] = {
      {2, 3, 0, 1},
      {0, 1, 0, 1, 2, 3, 2, 0, 3},
      {3, 1, 3, 0, 1, 2},
      {1, 1, 2, 1, 0, 2, 3},
  };
  std::mt19937 rng(2112);
  for (const Case& c : cases) {
    for (const std::vector<int>& order : orders) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " first area " << c.phase[0].x << "," << c.phase[0].y
                                      << ", phases first in the order " << order[0] << order[1] << order[2]);
      std::vector<pc::RgbFrame> pictures{RandomFrame(c.w, c.h, rng)};
      for (const host::FrameArea& a : c.phase) {
        pictures.push_back(pictures[0]);
        Scribble(pictures.back(), a, rng);
      }
      host::BlinkPictures blinks;
      pc::RgbFrame shown = pictures[static_cast<std::size_t>(order[0])];
      host::FrameArea area;
      ASSERT_FALSE(blinks.Turn(order[0], shown, &area)) << "nothing learned yet";
      std::size_t patched = 0;  // pixels the phases differ in from the first
      bool first = true;
      for (int phase : order) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        const pc::RgbFrame& want = pictures[static_cast<std::size_t>(phase)];
        if (!first && blinks.Turn(phase, shown, &area)) {
          ASSERT_EQ(shown.rgb, want.rgb);
          continue;
        }
        // Not known: rendered, and learned from the picture shown until
        // now (the same one where the rendering left it as it was).
        if (first || shown.rgb == want.rgb) {
          shown = want;
          blinks.Learn(phase, shown, shown);
        } else {
          const pc::RgbFrame before = shown;
          shown = want;
          blinks.Learn(phase, shown, before);
        }
        if (!first) {
          const host::FrameArea d = host::ChangedArea(want, pictures[static_cast<std::size_t>(order[0])]);
          patched += static_cast<std::size_t>(d.w) * static_cast<std::size_t>(std::max(d.h, 0));
        }
        first = false;
      }
      // Then every turn, including to the phase shown and back and forth.
      for (int phase : {2, 3, 3, 0, 2, 1, 0, 3, 1, 2, 0}) {
        SCOPED_TRACE(testing::Message() << "to phase " << phase);
        const pc::RgbFrame before = shown;
        ASSERT_TRUE(blinks.Turn(phase, shown, &area));
        ASSERT_EQ(shown.rgb, pictures[static_cast<std::size_t>(phase)].rgb);
        EXPECT_TRUE(DifferencesWithin(before, shown, area));
      }
      // What is kept is the phases' patches, each its own pixels and the
      // first phase's there, tight around the pixels that differ: no whole
      // picture.
      EXPECT_LE(blinks.kept_bytes(), patched * 6);
      // Another screen: nothing is known of it, and the picture is left alone.
      blinks.Forget();
      const pc::RgbFrame before = shown;
      EXPECT_FALSE(blinks.Turn(1, shown, &area));
      EXPECT_EQ(shown.rgb, before.rgb);
      // A picture of another size starts anew.
      pc::RgbFrame other = RandomFrame(c.w / 2, c.h / 2, rng);
      blinks.Learn(0, other, shown);
      EXPECT_FALSE(blinks.Turn(1, other, &area));
      EXPECT_TRUE(blinks.Turn(0, other, &area));
      EXPECT_TRUE(area.empty());
    }
  }
}

// As the window uses them on a real machine's frames: at each frame the
// picture kept equals the frame rendered, through the blinks of a cursor and
// a blinking character, a change of the text, the cursor moved and turned
// off, and a palette change part-way down a frame (which shows whole only in
// the frame after).
class BlinkPicturesMachineTest : public appform_test::TextModeMachine {};

TEST_F(BlinkPicturesMachineTest, KeptPicturesAreTheRenderedFrames) {
  const unsigned cell = 4 * 80 + 10;
  auto put = [&](unsigned at, std::uint8_t ch, std::uint8_t attr) {
    pc::Poke8(0xB800, static_cast<std::uint16_t>(2 * at), ch);
    pc::Poke8(0xB800, static_cast<std::uint16_t>(2 * at + 1), attr);
  };
  auto cursor_to = [&](unsigned at) {
    appform_test::SetCrtc(0x0E, static_cast<std::uint8_t>(at >> 8));
    appform_test::SetCrtc(0x0F, static_cast<std::uint8_t>(at));
  };
  put(cell, 'W', 0x9E);
  put(cell + 200, 'x', 0x8F);
  cursor_to(cell + 1);

  host::BlinkPictures blinks;
  pc::RgbFrame shown, rendered;
  int turned = 0, learned = 0;
  m.SetFrameHook([&](pc::Machine& machine) {
    // What the window does at a frame whose picture is due.
    if (machine.last_frame_changed()) blinks.Forget();
    const int phase = host::BlinkPhase(machine);
    host::FrameArea area;
    const pc::RgbFrame before = shown;
    const bool turn = !machine.last_frame_changed() && blinks.Turn(phase, shown, &area);
    pc::RenderFrame(machine, rendered);
    SCOPED_TRACE(testing::Message() << "frame " << machine.frames_completed());
    if (turn) {
      ++turned;
      ASSERT_EQ(shown.rgb, rendered.rgb);
      ASSERT_TRUE(DifferencesWithin(before, shown, area));
    } else {
      ++learned;
      shown = rendered;
      if (machine.last_frame_changed()) {
        blinks.Forget();
      } else {
        blinks.Learn(phase, shown, before);
      }
      // Only patches are kept, none larger than the box around the
      // cursor's cell and the blinking character (two rows and 40 columns
      // apart), all of them together far less than a picture.
      ASSERT_LT(blinks.kept_bytes(), shown.rgb.size() / 4);
    }
  });
  RunFrames(130);
  put(cell + 1, 'o', 0x1F);  // typed under the cursor
  RunFrames(70);
  cursor_to(cell + 2);
  RunFrames(70);
  appform_test::SetCrtc(0x0A, 0x20);  // the cursor off
  RunFrames(70);
  RunToLine(200);
  appform_test::SetDac(1, 63, 0, 0);  // the blue of the first line's cell, half-way down
  RunFrames(70);
  m.SetFrameHook(nullptr);
  // Most frames were turns: each screen is rendered in its first frames and
  // once for each of its phases.
  EXPECT_GT(turned, 250);
  EXPECT_LT(learned, 60);
}

}  // namespace
