// The display as terminal cells: colours as the renderer gives them,
// averaged over what each cell covers.
#include "host/terminal/screen_picture.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/render.h"
#include "test_machine.h"

namespace {

using host::Rgb;
using host::TermPicture;

using appform_test::SetCrtc;
using appform_test::SetDac;

class TextPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Bind(&machine_);
    pc::BiosSetVideoMode(3);
    WaitFrame();
  }
  void TearDown() override { pc::Bind(nullptr); }

  void WaitFrame() {
    const auto frames = machine_.frames_completed();
    while (machine_.frames_completed() == frames) pc::In8(0x3DA);
  }
  void RunToLine(int line) {
    while (machine_.beam_line() != line) pc::In8(0x3DA);
  }
  void PutCell(unsigned cell, std::uint8_t ch, std::uint8_t attr) {
    pc::Poke16(0xB800, static_cast<std::uint16_t>(2 * cell), static_cast<std::uint16_t>(attr << 8 | ch));
  }

  pc::Machine machine_;
};

// The mean colour of the rendered cell at column x, row y.
Rgb RenderedMean(const pc::RgbFrame& frame, int x, int y) {
  unsigned sum[3] = {0, 0, 0};
  for (int line = 16 * y; line < 16 * y + 16; ++line) {
    for (int dot = 9 * x; dot < 9 * x + 9; ++dot) {
      const std::size_t at = (static_cast<std::size_t>(line) * 720 + static_cast<std::size_t>(dot)) * 3;
      for (int c = 0; c < 3; ++c) sum[c] += frame.rgb[at + static_cast<std::size_t>(c)];
    }
  }
  const auto mean = [&](int c) { return static_cast<std::uint8_t>((sum[c] + 72) / 144); };
  return Rgb{mean(0), mean(1), mean(2)};
}

TEST_F(TextPictureTest, ACellsColoursAreTheMeanOfItsScanLinesAsRendered) {
  SetCrtc(0x0A, 0x20);  // no cursor in the rendered cells
  // Column 0 a full block (all foreground), column 1 a space (all
  // background), on rows 2-4.
  for (unsigned row = 2; row <= 4; ++row) {
    PutCell(row * 80, 0xDB, 0x1F);
    PutCell(row * 80 + 1, ' ', 0x1F);
  }
  // A bar of colour down the screen as a raster effect makes it: white's
  // entry (63) and blue's (1) changed within row 3 and back within row 4.
  RunToLine(3 * 16 + 5);
  SetDac(63, 63, 0, 0);
  SetDac(1, 0, 40, 0);
  RunToLine(3 * 16 + 12);
  SetDac(63, 0, 63, 0);
  RunToLine(4 * 16 + 3);
  SetDac(63, 63, 63, 63);
  SetDac(1, 0, 0, 42);
  WaitFrame();

  TermPicture picture;
  host::TextPicture(machine_, picture);
  pc::RgbFrame frame;
  pc::RenderFrame(machine_, frame);
  for (int row = 2; row <= 4; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    EXPECT_EQ(picture.at(0, row).fg, RenderedMean(frame, 0, row));
    EXPECT_EQ(picture.at(1, row).bg, RenderedMean(frame, 1, row));
  }
  EXPECT_EQ(picture.at(0, 2).fg, (Rgb{255, 255, 255}));
  EXPECT_EQ(picture.at(1, 2).bg, (Rgb{0, 0, 170}));
  // A gradient, not a pick of one line.
  const Rgb mixed = picture.at(0, 3).fg;
  EXPECT_GT(mixed.r, 0);
  EXPECT_GT(mixed.g, 0);
  EXPECT_LT(mixed.r, 255);
  EXPECT_NE(picture.at(0, 4).fg, (Rgb{255, 255, 255}));
}

TEST_F(TextPictureTest, TheViewFollowsTheStartAddressByTheNearestWholeRow) {
  for (unsigned row = 0; row < 60; ++row) PutCell(row * 80, static_cast<std::uint8_t>('0' + row), 0x07);
  const struct {
    unsigned start;
    std::uint8_t row_scan;
    char first_row;
  } cases[] = {
      {0, 0, '0'},   {0, 7, '0'},   {0, 8, '1'},    {0, 15, '1'},
      {80, 0, '1'},  {80, 9, '2'},  {2000, 0, 'I'}, {2000, 6, 'I'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " row scan " << int{c.row_scan});
    SetCrtc(0x0C, static_cast<std::uint8_t>(c.start >> 8));
    SetCrtc(0x0D, static_cast<std::uint8_t>(c.start & 0xFF));
    SetCrtc(0x08, c.row_scan);
    WaitFrame();
    WaitFrame();
    TermPicture picture;
    host::TextPicture(machine_, picture);
    EXPECT_EQ(picture.at(0, 0).ch, c.first_row);
    EXPECT_EQ(picture.at(0, 24).ch, c.first_row + 24);
  }
}

TEST_F(TextPictureTest, TheHardwareCursorIsTheTerminalsWhenOnAndInView) {
  const auto place = [](unsigned cell) {
    SetCrtc(0x0E, static_cast<std::uint8_t>(cell >> 8));
    SetCrtc(0x0F, static_cast<std::uint8_t>(cell & 0xFF));
  };
  const auto picture = [&] {
    WaitFrame();
    WaitFrame();
    TermPicture p;
    host::TextPicture(machine_, p);
    return p;
  };
  place(2 * 80 + 5);
  TermPicture p = picture();
  EXPECT_TRUE(p.cursor_visible);
  EXPECT_EQ(p.cursor_x, 5);
  EXPECT_EQ(p.cursor_y, 2);

  SetCrtc(0x0D, 80);  // scrolled down a row
  p = picture();
  EXPECT_TRUE(p.cursor_visible);
  EXPECT_EQ(p.cursor_y, 1);

  place(30 * 80);  // below the view
  EXPECT_FALSE(picture().cursor_visible);
  place(3 * 80);
  SetCrtc(0x0A, 0x2D);  // turned off
  EXPECT_FALSE(picture().cursor_visible);
  SetCrtc(0x0A, 0x0F);  // starts below its end: none on VGA
  EXPECT_FALSE(picture().cursor_visible);
}

pc::RgbFrame Frame(Rgb (*colour)(int x, int y)) {
  pc::RgbFrame frame;
  frame.width = 320;
  frame.height = 200;
  frame.rgb.resize(320 * 200 * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb c = colour(x, y);
      const std::size_t at = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
      frame.rgb[at] = c.r;
      frame.rgb[at + 1] = c.g;
      frame.rgb[at + 2] = c.b;
    }
  }
  return frame;
}

TEST(GraphicsPictureTest, ThePictureFitsTheTerminalAtFourToThreeCentred) {
  const pc::RgbFrame frame = Frame([](int, int) { return Rgb{10, 20, 30}; });
  const struct {
    int columns, rows;
    int width, height, left, top;
  } cases[] = {
      {80, 25, 67, 25, 6, 0},    // rows limit it
      {100, 30, 80, 30, 10, 0},
      {80, 40, 80, 30, 0, 5},    // columns limit it
      {160, 150, 160, 60, 0, 45},
      {400, 120, 320, 120, 40, 0},  // larger than the picture itself
      // Huge terminals: a cell a pixel across at most, centred, so that
      // memory does not grow with the terminal.
      {321, 121, 320, 120, 0, 0},
      {8000, 4000, 320, 120, 3840, 1940},
      {20000, 10000, 320, 120, 9840, 4940},
      {65535, 65535, 320, 120, 32607, 32707},
      {100, 65535, 100, 38, 0, 32748},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    TermPicture p;
    host::GraphicsPicture(frame, c.columns, c.rows, p);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.left, c.left);
    EXPECT_EQ(p.top, c.top);
    EXPECT_FALSE(p.cursor_visible);
    for (const host::TermCell& cell : p.cells) {
      ASSERT_EQ(cell.ch, 0xDF);  // the upper half block
      ASSERT_EQ(cell.fg, (Rgb{10, 20, 30}));
      ASSERT_EQ(cell.bg, (Rgb{10, 20, 30}));
    }
  }
}

TEST(GraphicsPictureTest, ATerminalPixelIsTheMeanOfTheSourcePixelsItCoversByArea) {
  // 160x150 cells: 160x120 terminal pixels, each two source columns wide and
  // 5/3 source rows high.
  TermPicture p;
  host::GraphicsPicture(Frame([](int x, int) { return x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }),
                        160, 150, p);
  EXPECT_EQ(p.at(0, 0).fg, (Rgb{128, 128, 128}));
  EXPECT_EQ(p.at(159, 59).bg, (Rgb{128, 128, 128}));

  // Source row 0 alone white: the first terminal pixel covers all of it and
  // 2/3 of row 1, 3/5 of it white; the second covers none of it.
  host::GraphicsPicture(Frame([](int, int y) { return y == 0 ? Rgb{255, 0, 100} : Rgb{0, 0, 0}; }),
                        160, 150, p);
  EXPECT_EQ(p.at(7, 0).fg, (Rgb{153, 0, 60}));
  EXPECT_EQ(p.at(7, 0).bg, (Rgb{0, 0, 0}));
}

}  // namespace
