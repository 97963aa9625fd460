// The rendered picture, driven through the machine's own ports and memory.
#include "pc/render.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless/png.h"
#include "pc/font.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kBlue = {0, 0, 170};        // text colour 1
constexpr Rgb kYellow = {255, 255, 85};   // 14, DAC entry 62
constexpr Rgb kWhite = {255, 255, 255};   // 15

Rgb PixelAt(const pc::RgbFrame& frame, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                          static_cast<std::size_t>(x)) * 3;
  return {frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
}

using appform_test::SetCrtc;
using appform_test::SetDac;

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Bind(&machine_);
    pc::BiosSetVideoMode(3);
    // From here on the beam is in the vertical blanking after a frame, so
    // register changes show in the next frame.
    WaitFrame();
  }

  // Polls the status register until the frame in progress is complete.
  void WaitFrame() {
    const auto frames = machine_.frames_completed();
    while (machine_.frames_completed() == frames) pc::In8(0x3DA);
  }

  // The frame in colours; drawn as DAC entries and coloured after, it must
  // be the same picture, whatever the test draws.
  pc::RgbFrame Show() {
    WaitFrame();
    pc::RgbFrame frame;
    pc::RenderFrame(machine_, frame);
    pc::IndexedFrame entries;
    pc::RenderFrame(machine_, entries);
    EXPECT_EQ(entries.width, frame.width);
    EXPECT_EQ(entries.height, frame.height);
    EXPECT_EQ(entries.lines_per_row, frame.width == 320 ? 2 : 1);
    pc::RgbFrame coloured;
    pc::ColourFrame(entries, coloured);
    EXPECT_TRUE(coloured.rgb == frame.rgb) << "the frame as DAC entries shows other colours";
    return frame;
  }

  void PutCell(unsigned cell, std::uint8_t ch, std::uint8_t attr) {
    pc::Poke16(0xB800, static_cast<std::uint16_t>(2 * cell), static_cast<std::uint16_t>(attr << 8 | ch));
  }

  void HideCursor() { SetCrtc(0x0A, 0x20); }

  pc::Machine machine_;
};

TEST_F(RenderTest, EveryCharacterShowsItsGlyphWithTheNinthDotForLineGraphicsOnly) {
  HideCursor();
  for (unsigned ch = 0; ch < 256; ++ch) PutCell(ch, static_cast<std::uint8_t>(ch), 0x1E);
  const pc::RgbFrame frame = Show();
  ASSERT_EQ(frame.width, 720);
  ASSERT_EQ(frame.height, 400);

  int lit = 0;
  for (unsigned ch = 0; ch < 256; ++ch) {
    const int left = static_cast<int>(ch % 80) * 9;
    const int top = static_cast<int>(ch / 80) * 16;
    for (int row = 0; row < 16; ++row) {
      const unsigned bits = pc::kVgaFont[ch][row];
      for (int dot = 0; dot < 9; ++dot) {
        bool on = dot < 8 ? (bits & (0x80u >> dot)) != 0
                          : ch >= 0xC0 && ch <= 0xDF && (bits & 1u) != 0;
        lit += on;
        ASSERT_EQ(PixelAt(frame, left + dot, top + row), on ? kYellow : kBlue)
            << "character " << ch << " row " << row << " dot " << dot;
      }
    }
  }
  EXPECT_GT(lit, 256 * 16);  // the font is not blank

  // Spot checks that do not lean on the font table: the horizontal line runs
  // through the 9th dot, a letter's last column stays clear of it.
  const int c4_left = (0xC4 % 80) * 9, c4_top = (0xC4 / 80) * 16;
  int c4_line = -1;
  for (int row = 0; row < 16; ++row) {
    if (PixelAt(frame, c4_left + 4, c4_top + row) == kYellow) c4_line = row;
  }
  ASSERT_GE(c4_line, 0);
  EXPECT_EQ(PixelAt(frame, c4_left + 8, c4_top + c4_line), kYellow);
  const int a_left = (0x41 % 80) * 9, a_top = (0x41 / 80) * 16;
  for (int row = 0; row < 16; ++row) EXPECT_EQ(PixelAt(frame, a_left + 8, a_top + row), kBlue);
}

TEST_F(RenderTest, StartAddressAndRowScanMoveThePageUp) {
  HideCursor();
  // A solid block at row 26, column 1: just below the visible page.
  PutCell(25 * 80, 0xDB, 0x0F);
  struct Case {
    int rows;      // start address 80 * rows
    int row_scan;
  };
  for (const Case c : {Case{0, 0}, Case{0, 5}, Case{1, 0}, Case{1, 8}, Case{12, 15}, Case{25, 0}}) {
    SCOPED_TRACE(testing::Message() << "start row " << c.rows << " row scan " << c.row_scan);
    const int start = 80 * c.rows;
    SetCrtc(0x0C, static_cast<std::uint8_t>(start >> 8));
    SetCrtc(0x0D, static_cast<std::uint8_t>(start));
    SetCrtc(0x08, static_cast<std::uint8_t>(c.row_scan));
    const pc::RgbFrame frame = Show();
    const int top = 25 * 16 - 16 * c.rows - c.row_scan;
    for (int y = 0; y < 400; ++y) {
      const bool in_block = y >= top && y < top + 16;
      ASSERT_EQ(PixelAt(frame, 0, y), in_block ? kWhite : kBlack) << "line " << y;
      ASSERT_EQ(PixelAt(frame, 9, y), kBlack) << "line " << y;
    }
  }
}

TEST_F(RenderTest, TextMemoryWrapsAfter16384Cells) {
  HideCursor();
  PutCell(16383, 0xDB, 0x0F);  // last cell of the 32 KB window
  PutCell(0, 0xDB, 0x0E);
  const int start = 16384 - 80 + 79;  // the top row's first cell is 16383
  SetCrtc(0x0C, static_cast<std::uint8_t>(start >> 8));
  SetCrtc(0x0D, static_cast<std::uint8_t>(start & 0xFF));
  const pc::RgbFrame frame = Show();
  EXPECT_EQ(PixelAt(frame, 0, 0), kWhite);
  EXPECT_EQ(PixelAt(frame, 9, 0), kYellow);
  EXPECT_EQ(PixelAt(frame, 18, 0), kBlack);
}

TEST_F(RenderTest, DacChangeColoursLinesFromTheLineItReaches) {
  HideCursor();
  // Wait for the beam to reach the middle of the page, then turn the
  // background (DAC entry 0) red; later, dark green.
  while (machine_.beam_line() != 150 || machine_.beam_char() > 40) pc::In8(0x3DA);
  SetDac(0, 63, 0, 0);
  while (machine_.beam_line() != 300) pc::In8(0x3DA);
  SetDac(0, 0, 42, 0);
  const pc::RgbFrame frame = Show();

  const auto& changes = machine_.frame_palette().changes;
  ASSERT_EQ(changes.size(), 2u);
  const int red_from = changes[0].line, green_from = changes[1].line;
  EXPECT_GE(red_from, 150);
  EXPECT_LE(red_from, 151);
  EXPECT_GE(green_from, 300);
  EXPECT_LE(green_from, 301);
  for (int y = 0; y < 400; ++y) {
    const Rgb expected = y < red_from ? kBlack : y < green_from ? Rgb{255, 0, 0} : Rgb{0, 170, 0};
    ASSERT_EQ(PixelAt(frame, 0, y), expected) << "line " << y;
    ASSERT_EQ(PixelAt(frame, 719, y), expected) << "line " << y;
  }
  // The next frame starts with the last colour throughout.
  const pc::RgbFrame next = Show();
  EXPECT_EQ(PixelAt(next, 0, 0), (Rgb{0, 170, 0}));
}

TEST_F(RenderTest, CursorAndBlinkingTextFollowTheirPhases) {
  // Row 5, column 11: a blinking yellow 'W' on blue, with the cursor on it.
  const unsigned cell = 4 * 80 + 10;
  PutCell(cell, 'W', 0x9E);
  SetCrtc(0x0E, static_cast<std::uint8_t>(cell >> 8));
  SetCrtc(0x0F, static_cast<std::uint8_t>(cell));
  const int left = 10 * 9, top = 4 * 16;
  auto glyph_shown = [&](const pc::RgbFrame& frame) {
    for (int row = 0; row < 13; ++row) {
      for (int dot = 0; dot < 8; ++dot) {
        if (PixelAt(frame, left + dot, top + row) == kYellow) return true;
      }
    }
    return false;
  };
  auto cursor_shown = [&](const pc::RgbFrame& frame) {
    for (int row : {13, 14}) {
      for (int dot = 0; dot < 9; ++dot) {
        if (PixelAt(frame, left + dot, top + row) != kYellow) return false;
      }
    }
    // Only those two lines.
    return PixelAt(frame, left + 8, top + 12) == kBlue && PixelAt(frame, left + 8, top + 15) == kBlue;
  };

  int cursor_frames = 0, glyph_frames = 0;
  for (int i = 0; i < 64; ++i) {
    const pc::RgbFrame frame = Show();
    const std::uint64_t n = machine_.frames_completed();
    SCOPED_TRACE(testing::Message() << "frame " << n);
    ASSERT_EQ(cursor_shown(frame), (n & 16) == 0);
    ASSERT_EQ(glyph_shown(frame), (n & 32) == 0);
    cursor_frames += cursor_shown(frame);
    glyph_frames += glyph_shown(frame);
  }
  EXPECT_EQ(cursor_frames, 32);
  EXPECT_EQ(glyph_frames, 32);

  // The cursor moves with the page, and CR0A bit 5 hides it. (The 9th dot
  // of a 'W' is background, so only the cursor can light it.)
  auto show_in_cursor_phase = [&] {
    pc::RgbFrame frame = Show();
    while ((machine_.frames_completed() & 16) != 0) frame = Show();
    return frame;
  };
  SetCrtc(0x0C, 0);
  SetCrtc(0x0D, 80);
  SetCrtc(0x08, 4);
  pc::RgbFrame frame = show_in_cursor_phase();
  const int moved = top - 16 - 4;
  EXPECT_EQ(PixelAt(frame, left + 8, moved + 12), kBlue);
  EXPECT_EQ(PixelAt(frame, left + 8, moved + 13), kYellow);
  EXPECT_EQ(PixelAt(frame, left + 8, moved + 14), kYellow);
  EXPECT_EQ(PixelAt(frame, left + 8, moved + 15), kBlue);
  HideCursor();
  frame = show_in_cursor_phase();
  EXPECT_EQ(PixelAt(frame, left + 8, moved + 13), kBlue);
}

TEST_F(RenderTest, UnchainedGraphicsPixelsComeFromTheirPlanes) {
  pc::BiosSetVideoMode(0x13);
  WaitFrame();  // so that the colours below hold for the whole next frame
  // Unchained: chain-4 off, double-word off, byte mode.
  pc::Out16(0x3C4, 0x0604);
  SetCrtc(0x14, 0x00);
  SetCrtc(0x17, 0xE3);
  SetDac(1, 63, 0, 0);
  SetDac(2, 0, 63, 0);
  SetDac(3, 0, 0, 63);
  auto put = [](int x, int y, std::uint8_t colour, int page_offset = 0) {
    pc::Out16(0x3C4, static_cast<std::uint16_t>((1 << (x & 3)) << 8 | 0x02));
    pc::Poke8(0xA000, static_cast<std::uint16_t>(page_offset + 80 * y + x / 4), colour);
  };
  put(0, 0, 1);
  put(1, 0, 2);
  put(6, 0, 3);
  put(319, 199, 1);
  put(161, 100, 2);
  const pc::RgbFrame frame = Show();
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  EXPECT_EQ(PixelAt(frame, 0, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(frame, 1, 0), (Rgb{0, 255, 0}));
  EXPECT_EQ(PixelAt(frame, 2, 0), kBlack);
  EXPECT_EQ(PixelAt(frame, 6, 0), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(frame, 319, 199), (Rgb{255, 0, 0}));
  EXPECT_EQ(PixelAt(frame, 161, 100), (Rgb{0, 255, 0}));
  EXPECT_EQ(PixelAt(frame, 160, 100), kBlack);
  EXPECT_EQ(PixelAt(frame, 161, 99), kBlack);

  // The start address picks the page: 16000 bytes on is the second one.
  put(5, 3, 3, 16000);
  SetCrtc(0x0C, 16000 >> 8);
  SetCrtc(0x0D, 16000 & 0xFF);
  const pc::RgbFrame page = Show();
  EXPECT_EQ(PixelAt(page, 5, 3), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(page, 0, 0), kBlack);
}

TEST_F(RenderTest, GraphicsRowsTakeTheColoursOfTheirFirstScanLine) {
  pc::BiosSetVideoMode(0x13);
  WaitFrame();
  // Row 60 is scanned on lines 120 and 121; a change reaching line 121
  // first shows on row 61.
  while (machine_.beam_line() != 121 || machine_.beam_char() > 40) pc::In8(0x3DA);
  SetDac(0, 63, 63, 63);
  const pc::RgbFrame frame = Show();
  ASSERT_EQ(machine_.frame_palette().changes.size(), 1u);
  ASSERT_EQ(machine_.frame_palette().changes[0].line, 121);
  EXPECT_EQ(PixelAt(frame, 0, 60), kBlack);
  EXPECT_EQ(PixelAt(frame, 0, 61), kWhite);
}

TEST_F(RenderTest, ScreenshotsAreByteForByteRepeatable) {
  PutCell(0, 'A', 0x07);
  const pc::RgbFrame frame = Show();
  const auto dir = std::filesystem::temp_directory_path() / "appform_render_test";
  std::filesystem::create_directories(dir);
  auto write_and_read = [&](const std::string& name) {
    std::string error;
    EXPECT_TRUE(host::WritePng((dir / name).string(), frame, &error)) << error;
    std::ifstream in(dir / name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  };
  const auto first = write_and_read("a.png");
  const auto second = write_and_read("b.png");
  EXPECT_EQ(first, second);
  ASSERT_GT(first.size(), 24u);
  EXPECT_EQ(std::string(first.begin(), first.begin() + 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width 720, height 400, big-endian.
  EXPECT_EQ(std::string(first.begin() + 16, first.begin() + 24),
            std::string("\0\0\x02\xd0\0\0\x01\x90", 8));
  EXPECT_EQ(std::string(first.begin(), first.end()).find("tIME"), std::string::npos);

  std::string error;
  EXPECT_FALSE(host::WritePng((dir / "missing" / "c.png").string(), frame, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
