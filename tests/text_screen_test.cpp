// The text page, the hardware cursor, scrolling and the retrace wait, read
// back from the machine's memory and CRT controller.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/text_screen.h"
#include "test_machine.h"

namespace {

using appform_test::TextModeMachine;

// Calls the text screen's procedures and reads the outcome back from three places: the module
// variables, the text memory and the CRT controller. Most tests first fill memory with a marker
// value, so that a write outside the expected cells shows up. The scrolling and retrace tests
// bring the beam to a known line first, because how long these calls wait depends on where it
// stands.
class TextScreenTest : public TextModeMachine {
 protected:
  // Takes a cell counted from 0 and hides the base fixture's version, which takes a column and row
  // counted from 1.
  std::uint8_t Char(int cell) const { return m.text_memory()[2 * cell]; }
  std::uint8_t Attr(int cell) const { return m.text_memory()[2 * cell + 1]; }
  // Fills characters and attributes alike, over the whole text memory and not just the visible
  // page.
  void FillPage(std::uint8_t value) {
    for (std::uint32_t i = 0; i < pc::Machine::kTextMemoryBytes; ++i) {
      pc::Poke8(0xB800, static_cast<std::uint16_t>(i), value);
    }
  }
};

TEST_F(TextScreenTest, MoveToGivesTheCellAndPlacesTheHardwareCursor) {
  struct Case {
    Integer column, row;
    Word cell;
  };
  // The cell is (row - 1) * 80 + column - 1: column 18, row 37 gives 36 * 80 + 17 = 2897. Rows
  // past 25 are valid and lie below the visible page.
  const Case cases[] = {{1, 1, 0}, {80, 25, 1999}, {1, 26, 2000}, {18, 37, 2897}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "MoveTo(" << c.column << ", " << c.row << ")");
    MoveTo(c.column, c.row);
    EXPECT_EQ(CursorOffset, c.cell);
    EXPECT_EQ(m.cursor_location(), c.cell);
  }
}

TEST_F(TextScreenTest, WriteTextFillsCellsInItsColourAndRunsOnPastColumn80) {
  FillPage(0xAA);
  MoveTo(78, 3);
  SetColor(12);
  WriteText("ABCDE");
  const int first = 2 * 80 + 77;  // row 3, column 78
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Char(first + i), 'A' + i) << i;
    EXPECT_EQ(Attr(first + i), 12) << i;
  }
  // The character before the text and the attribute after it still hold the marker, so exactly
  // five cells were written.
  EXPECT_EQ(Char(first - 1), 0xAA);
  EXPECT_EQ(Attr(first + 5), 0xAA);
  EXPECT_EQ(CursorOffset, 242);  // row 4, column 3
  EXPECT_EQ(m.cursor_location(), 242);

  // A second text goes on behind the first, in the colour set since.
  SetColor(3);
  WriteText("xy");
  EXPECT_EQ(Char(242), 'x');
  EXPECT_EQ(Attr(243), 3);
  EXPECT_EQ(m.cursor_location(), 244);
}

TEST_F(TextScreenTest, EmptyTextWritesNothingButPlacesTheCursor) {
  FillPage(0x55);
  MoveTo(5, 5);
  CursorOffset = 1234;  // as a write left it, without the cursor following yet
  // MoveTo had put the hardware cursor at cell 324; with no characters to write, the call still
  // has to bring it to CursorOffset.
  WriteText("");
  EXPECT_EQ(m.cursor_location(), 1234);
  EXPECT_EQ(CursorOffset, 1234);
  for (std::uint32_t i = 0; i < pc::Machine::kTextMemoryBytes; ++i) {
    ASSERT_EQ(m.text_memory()[i], 0x55) << i;
  }
}

TEST_F(TextScreenTest, FlashModeForcesWhiteOnlyThroughSetColor) {
  FlashMode = 1;
  SetColor(12);
  EXPECT_EQ(TextColor, 15);
  MoveTo(1, 1);
  WriteText("W");

  FlashMode = 0;
  EXPECT_EQ(TextColor, 15);  // the flag applies at the next SetColor
  WriteText("w");
  SetColor(12);
  EXPECT_EQ(TextColor, 12);
  WriteText("r");
  EXPECT_EQ(Attr(0), 15);
  EXPECT_EQ(Attr(1), 15);
  EXPECT_EQ(Attr(2), 12);
}

TEST_F(TextScreenTest, ClearScreenZeroesRows1To200OnlyAndKeepsTheCursor) {
  FillPage(0xAA);
  MoveTo(10, 7);
  SetColor(9);
  const Word offset = CursorOffset;
  ClearScreen();
  // 200 rows of 160 bytes are 32000. Both bytes of a cell become 0, not a space in the current
  // colour.
  for (int i = 0; i < 32000; ++i) ASSERT_EQ(m.text_memory()[i], 0) << i;
  for (std::uint32_t i = 32000; i < pc::Machine::kTextMemoryBytes; ++i) {
    ASSERT_EQ(m.text_memory()[i], 0xAA) << i;
  }
  EXPECT_EQ(CursorOffset, offset);
  EXPECT_EQ(TextColor, 9);
  EXPECT_EQ(m.cursor_location(), offset);
}

TEST_F(TextScreenTest, ScrollToSetsStartAddressAndRowScanAndCostsOneFrame) {
  struct Case {
    Word line;
    Word start;
    Byte row_scan;
  };
  const Case cases[] = {{0, 0, 0}, {2, 0, 2}, {17, 80, 1}, {400, 2000, 0}, {398, 1920, 14}, {0, 0, 0}};
  // Byte panning bits set beforehand are cleared: the register is written whole.
  pc::Out8(0x3D4, 0x08);
  pc::Out8(0x3D5, 0x65);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ScrollTo(" << c.line << ")");
    // From the middle of the display exactly one frame completes before the next retrace ends.
    RunToLine(200);
    const std::uint64_t before = m.frames_completed();
    ScrollTo(c.line);
    EXPECT_EQ(m.frames_completed(), before + 1);
    EXPECT_EQ(m.crtc(0x0C) << 8 | m.crtc(0x0D), c.start);
    EXPECT_EQ(m.crtc(0x08), c.row_scan);
    // Returned as the retrace ended: the next frame is the first to show it.
    EXPECT_EQ(m.beam_line(), 414);
    // The registers are written already, but the values shown are checked after a frame has run
    // with them.
    RunFrames(1);
    EXPECT_EQ(m.shown_start_address(), c.start);
    EXPECT_EQ(m.shown_row_scan(), c.row_scan);
  }
}

TEST_F(TextScreenTest, WaitRetraceReturnsAtTheEndOfTheCurrentOrNextRetrace) {
  struct Case {
    const char* when;
    int start_line;
    std::uint64_t frames;  // completions while waiting
    int lines_waited;
  };
  const Case cases[] = {
      {"first retrace line", 412, 0, 2},
      {"last retrace line", 413, 0, 1},
      {"blanking before the retrace", 405, 0, 9},
      {"display", 100, 1, 314},
      {"just after a retrace", 414, 1, 449},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    RunToLine(c.start_line);
    const std::uint64_t frames = m.frames_completed();
    const std::int64_t start = m.now_ns();
    WaitRetrace();
    EXPECT_EQ(m.beam_line(), 414);
    EXPECT_EQ(m.frames_completed(), frames + c.frames);
    // The slack of 2000 ns allows for polling, which notices a change of line only at its next
    // read.
    EXPECT_NEAR(static_cast<double>(m.now_ns() - start),
                static_cast<double>(c.lines_waited * pc::kLineNs), 2000.0);
  }
}

}  // namespace
