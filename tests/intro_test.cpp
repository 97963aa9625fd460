// The intro: planar mode, the picture's headers and colour table, its
// placement in the planes, the 256-colour fades and ShowIntro's frames and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/keyboard.h"
#include "intro/intro.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using appform_test::Grey;
using appform_test::TextModeMachine;
using pc::DacColor;
using Dac = std::array<DacColor, 256>;

std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
}

void Put32(std::vector<Byte>& file, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<Byte>(v >> (8 * i));
}

// A picture in the carried layout, with its fields moved about so that only
// the fields the intro reads can place its parts.
std::vector<Byte> MakePicture(std::uint32_t pixel_offset, std::uint32_t info_size) {
  std::vector<Byte> file(pixel_offset + 320 * 196, 0);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 10, pixel_offset);
  Put32(file, 14, info_size);
  Put32(file, 18, 0x00020140);  // 320 in the low half
  Put32(file, 22, 0x000300C4);  // 196 in the low half
  const std::size_t table = 14 + info_size;
  for (int i = 0; i < 256; ++i) {
    const auto at = table + 4 * static_cast<std::size_t>(i);
    file[at] = static_cast<Byte>(i);            // blue
    file[at + 1] = static_cast<Byte>(255 - i);  // green
    file[at + 2] = static_cast<Byte>(i ^ 0x55); // red
    file[at + 3] = 0xFF;
  }
  const auto seven = table + 4 * 7;
  file[seven] = 255;
  file[seven + 1] = 3;
  file[seven + 2] = 128;
  for (int y = 0; y < 196; ++y) {
    for (int x = 0; x < 320; ++x) {
      file[pixel_offset + static_cast<std::size_t>(320 * y + x)] = static_cast<Byte>((x + 3 * y) % 255 + 1);
    }
  }
  return file;
}

Dac Scaled(const Palette256& palette, int level) {
  Dac dac;
  for (std::size_t i = 0; i < 256; ++i) {
    dac[i] = {static_cast<std::uint8_t>(palette.Entry[i][0] * level / 63),
              static_cast<std::uint8_t>(palette.Entry[i][1] * level / 63),
              static_cast<std::uint8_t>(palette.Entry[i][2] * level / 63)};
  }
  return dac;
}

class IntroTest : public TextModeMachine {
 protected:
  Byte PlaneByte(int plane, int offset) const {
    return m.plane(plane)[static_cast<std::size_t>(offset)];
  }
  // Pixel (x, y) of page n as the planar mode lays it out.
  Byte Pixel(int x, int y, int page = 0) const { return PlaneByte(x % 4, 16000 * page + 80 * y + x / 4); }
};

TEST_F(IntroTest, SetPlanarModeUnchainsMode13) {
  SetPlanarMode();
  EXPECT_EQ(m.video_mode(), 0x13);
  EXPECT_EQ(m.sequencer(4), 0x06);  // 0x0E with chain-4 off, odd/even off
  EXPECT_EQ(m.sequencer(2), 0x0F);
  EXPECT_EQ(m.crtc(0x14), 0x00);    // 0x40 with double-word off
  EXPECT_EQ(m.crtc(0x17), 0xE3);    // 0xA3 with byte mode on
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 0x10000; ++i) ASSERT_EQ(PlaneByte(p, i), 0) << p << ":" << i;
  }
}

TEST_F(IntroTest, OpenPictureFollowsTheHeaderOffsetsAndCutsColoursTo6Bits) {
  const std::vector<Byte> file = MakePicture(1200, 52);
  const std::size_t heap = m.heap_in_use();
  PictureInfo* info = OpenPicture(file.data());
  EXPECT_EQ(info->Pixels, file.data() + 1200);
  EXPECT_EQ(info->Width, 320);
  EXPECT_EQ(info->Height, 196);
  EXPECT_EQ(m.heap_in_use(), heap + (sizeof(PictureInfo) + 7) / 8 * 8 + 768);
  struct Case {
    int entry;
    Byte r, g, b;
  };
  const Case cases[] = {
      {7, 32, 0, 63},                              // blue 255, green 3, red 128
      {0, 0x55 >> 2, 63, 0},
      {255, (255 ^ 0x55) >> 2, 0, 63},
      {100, (100 ^ 0x55) >> 2, 155 >> 2, 100 >> 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(info->Palette->Entry[c.entry][0], c.r);
    EXPECT_EQ(info->Palette->Entry[c.entry][1], c.g);
    EXPECT_EQ(info->Palette->Entry[c.entry][2], c.b);
  }
}

TEST_F(IntroTest, DrawPicturePutsEachColumnInItsPlane) {
  const std::vector<Byte> file = MakePicture(1078, 40);
  const Byte* pixels = file.data() + 1078;
  SetPlanarMode();
  DrawPicture(pixels, 0);
  struct Case {
    int x, y, plane, offset;
  };
  const Case cases[] = {{0, 0, 0, 0}, {5, 1, 1, 81}, {319, 1, 3, 159}, {318, 195, 2, 15679}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "pixel " << c.x << " of row " << c.y);
    EXPECT_EQ(PlaneByte(c.plane, c.offset), pixels[320 * c.y + c.x]);
  }
  for (int y = 0; y < 196; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), pixels[320 * y + x]) << x << "," << y;
  }
  for (int p = 0; p < 4; ++p) {
    for (int i = 80 * 196; i < 0x10000; ++i) ASSERT_EQ(PlaneByte(p, i), 0) << p << ":" << i;
  }
  EXPECT_EQ(m.sequencer(2), 0x08);  // the last column's plane
}

TEST_F(IntroTest, DrawPictureOnPage1StartsAtByte16000) {
  const std::vector<Byte> file = MakePicture(1078, 40);
  const Byte* pixels = file.data() + 1078;
  SetPlanarMode();
  DrawPicture(pixels, 1);
  for (int y = 0; y < 196; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y, 1), pixels[320 * y + x]) << x << "," << y;
  }
  for (int p = 0; p < 4; ++p) {
    for (int i = 0; i < 16000; ++i) ASSERT_EQ(PlaneByte(p, i), 0) << p << ":" << i;
  }
}

TEST_F(IntroTest, FadeTo256ScalesAll256EntriesAndEndsAtTheEndOfARetrace) {
  struct Case {
    Byte level, component, shown;
  };
  const Case cases[] = {{63, 40, 40}, {0, 63, 0}, {32, 63, 32}, {32, 40, 20},
                        {32, 1, 0},   {62, 40, 39}, {1, 63, 1}, {1, 62, 0}};
  Palette256* palette = nullptr;
  NewPalette256(palette);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int{c.level} << " of " << int{c.component});
    for (auto& entry : palette->Entry) entry[0] = entry[1] = entry[2] = c.component;
    RunToLine(100);
    const std::uint64_t frames = m.frames_completed();
    const std::size_t heap = m.heap_in_use();
    FadeTo256(c.level, palette);
    for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(m.dac()[i], Grey(c.shown)) << i;
    EXPECT_EQ(palette->Entry[200][1], c.component);
    EXPECT_EQ(m.heap_in_use(), heap);
    EXPECT_EQ(m.frames_completed(), frames + 1);
    EXPECT_EQ(m.beam_line(), 414);
  }
  DisposePalette256(palette);
}

// ShowIntro on the carried picture, with keys struck at a given frame.
class ShowIntroTest : public IntroTest {
 protected:
  struct Frame {
    Dac dac;               // at the frame's completion
    std::uint32_t writes;  // DAC data writes since the frame before
  };
  // Runs ShowIntro, striking `keys` at the completion of frame `strike_at`
  // (0 = the first frame completed during the call).
  void RunIntro(int strike_at, std::vector<std::uint16_t> keys) {
    m.SetFrameHook([this, strike_at, keys](pc::Machine& mm) {
      frames.push_back({mm.dac(), mm.last_frame_dac_writes()});
      if (static_cast<int>(frames.size()) - 1 == strike_at) {
        for (std::uint16_t k : keys) mm.PressKey(k);
      }
    });
    const pc::RunResult result = m.Run(ShowIntro);
    m.SetFrameHook(nullptr);
    EXPECT_EQ(result.kind, pc::RunResult::Kind::kExited);
    EXPECT_EQ(result.exit_code, 0);
  }
  // The frames in which a palette was loaded.
  std::vector<int> LoadFrames() const {
    std::vector<int> loads;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      EXPECT_TRUE(frames[f].writes == 0 || frames[f].writes == 768) << f << ": " << frames[f].writes;
      if (frames[f].writes == 768) loads.push_back(static_cast<int>(f));
    }
    return loads;
  }
  static Palette256 CarriedPalette() {
    Palette256 palette;
    const unsigned char* table = PictureData + 14 + Le32(PictureData + 14);
    for (int i = 0; i < 256; ++i) {
      palette.Entry[i][0] = static_cast<Byte>(table[4 * i + 2] >> 2);
      palette.Entry[i][1] = static_cast<Byte>(table[4 * i + 1] >> 2);
      palette.Entry[i][2] = static_cast<Byte>(table[4 * i] >> 2);
    }
    return palette;
  }

  std::vector<Frame> frames;
};

TEST_F(ShowIntroTest, FadesInWaitsForAKeyAndFadesOut) {
  struct Case {
    const char* when;
    int strike_at;
  };
  const Case cases[] = {{"during the fade-in", 10}, {"after the fade-in", 100}};
  std::vector<int> levels = {0};
  for (int l = 0; l <= 63; ++l) levels.push_back(l);
  for (int l = 63; l >= 0; --l) levels.push_back(l);
  const Palette256 palette = CarriedPalette();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    frames.clear();
    RunIntro(c.strike_at, {0x1E61});
    const std::vector<int> loads = LoadFrames();
    ASSERT_EQ(loads.size(), levels.size());
    for (std::size_t n = 0; n < loads.size(); ++n) {
      ASSERT_EQ(frames[static_cast<std::size_t>(loads[n])].dac, Scaled(palette, levels[n])) << "load " << n;
    }
    // One frame a step, but for the retrace wait before the picture is drawn.
    EXPECT_EQ(loads[1], loads[0] + 2);
    for (std::size_t n = 2; n <= 64; ++n) EXPECT_EQ(loads[n], loads[n - 1] + 1) << n;
    for (std::size_t n = 66; n < loads.size(); ++n) EXPECT_EQ(loads[n], loads[n - 1] + 1) << n;
    // The fade-out begins in the frame after the key, or right after a
    // fade-in that the key did not shorten.
    const int fade_in_end = loads[64];
    EXPECT_EQ(loads[65], std::max(fade_in_end, c.strike_at) + 1);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(m.dac()[i], DacColor{}) << i;
    EXPECT_EQ(m.bios_queue_length(), 0);
  }
}

TEST_F(ShowIntroTest, LeavesThePictureUprightInPlanarModeAndASecondKeyQueued) {
  RunIntro(80, {0x1E61, 0x3062});
  EXPECT_EQ(m.video_mode(), 0x13);
  EXPECT_EQ(m.sequencer(4) & 0x08, 0);
  const unsigned char* pixels = PictureData + Le32(PictureData + 10);
  for (int y = 0; y < 196; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), pixels[320 * y + x]) << x << "," << y;
  }
  for (int y = 196; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(x, y), 0) << x << "," << y;
  }
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(m.dac()[i], DacColor{}) << i;
  // The descriptor and the picture's palette stay taken; every fade's own
  // palette was given back.
  EXPECT_EQ(m.heap_in_use(), (sizeof(PictureInfo) + 7) / 8 * 8 + 768);
  EXPECT_EQ(m.bios_queue_length(), 1);
  TakeKeyEvent();
  EXPECT_EQ(KeyEvent.KeyCode, 0x3062);
}

}  // namespace
