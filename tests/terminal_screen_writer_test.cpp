// Terminal output: only what changed, in as few bytes as it takes.
#include "host/terminal/screen_writer.h"
#include "host/terminal/terminfo.h"
#include "intro/intro.h"
#include "pc/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace {

using host::ColorMode;
using host::Rgb;
using host::ScreenWriter;
using host::TermCell;
using host::TermPicture;

// Feeds small hand-made pictures to a ScreenWriter and compares the exact escape bytes it appends.
// The writer remembers what it last sent, so within a test each expected string depends on the
// updates before it, and reordering them changes the results. The later tests call free functions
// instead: the choice of colour mode, the nearest index in each palette, the colour sequences, and
// the last screen written out as plain lines.
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGrey{170, 170, 170};
constexpr Rgb kBlue{0, 0, 170};

// Every cell is a grey space on black. `left` and `top` count from 0, while the terminal's
// positions count from 1, so cell (x, y) is expected at row top + y + 1, column left + x + 1.
TermPicture Blank(int width, int height, int left = 0, int top = 0) {
  TermPicture p;
  p.left = left;
  p.top = top;
  p.width = width;
  p.height = height;
  p.cells.assign(static_cast<std::size_t>(width * height), TermCell{' ', kGrey, kBlack});
  return p;
}

// A fresh string per call, so the result holds this update's bytes alone; what the writer
// remembers carries over from call to call.
std::string Update(ScreenWriter& writer, const TermPicture& picture) {
  std::string out;
  writer.Update(picture, out);
  return out;
}

TEST(ScreenWriterTest, TheFirstUpdateClearsAndDrawsEveryCell) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(3, 2, 10, 5);
  p.at(1, 0).ch = 0xC4;  // ─
  const std::string out = Update(writer, p);
  // Left 10 and top 5 give the first position 6;11. The colours are sent once, before the first
  // cell, and still hold in the second row, which needs only a move. The character 0xC4 goes out
  // as the three UTF-8 bytes of its line-drawing character.
  EXPECT_EQ(out,
            "\x1B[?2026h\x1B[0m\x1B[2J"
            "\x1B[6;11H\x1B[38;2;170;170;170;48;2;0;0;0m \xE2\x94\x80 "
            "\x1B[7;11H   "
            "\x1B[?25l\x1B[?2026l");
}

TEST(ScreenWriterTest, NothingChangedWritesNothing) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(80, 25);
  p.cursor_visible = true;
  p.cursor_x = 4;
  p.cursor_y = 2;
  Update(writer, p);
  EXPECT_EQ(Update(writer, p), "");
  EXPECT_EQ(Update(writer, p), "");
}

TEST(ScreenWriterTest, AChangedCellWritesOnlyItself) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(80, 25, 2, 1);
  Update(writer, p);

  // Column 40 + 2 + 1 = 43, row 12 + 1 + 1 = 14.
  p.at(40, 12).ch = 'Q';  // same colours as the writer left in force
  EXPECT_EQ(Update(writer, p), "\x1B[?2026h\x1B[14;43HQ\x1B[?2026l");

  // The Q left the terminal's cursor in column 44 already, yet a move is expected: an update that
  // writes cells starts with a position of its own.
  p.at(41, 12) = TermCell{'R', kBlue, kBlack};  // only the foreground is sent
  EXPECT_EQ(Update(writer, p), "\x1B[?2026h\x1B[14;44H\x1B[38;2;0;0;170mR\x1B[?2026l");

  // Two cells apart in one row: a move between them, the colours sent once.
  p.at(0, 0).bg = kBlue;
  // The unchanged cell between them is not rewritten. The foreground goes along with the
  // background because the R before left blue in force and these cells are grey.
  p.at(2, 0).bg = kBlue;
  EXPECT_EQ(Update(writer, p),
            "\x1B[?2026h\x1B[2;3H\x1B[38;2;170;170;170;48;2;0;0;170m \x1B[2;5H \x1B[?2026l");
}

TEST(ScreenWriterTest, TheCursorFollowsThePicture) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(80, 25, 10, 2);
  p.cursor_visible = true;
  p.cursor_x = 5;
  p.cursor_y = 3;
  // Cursor (5, 3) in a picture at (10, 2) is row 6, column 16. It is placed and shown after the
  // cells, since drawing them moves the terminal's cursor.
  const std::string first = Update(writer, p);
  EXPECT_TRUE(first.ends_with("\x1B[6;16H\x1B[?25h\x1B[?2026l")) << first;

  // A cursor move alone goes out without the synchronized-update brackets, and without showing the
  // cursor again.
  p.cursor_x = 6;
  EXPECT_EQ(Update(writer, p), "\x1B[6;17H");
  // After a cell is written the cursor is put back.
  p.at(0, 0).ch = 'x';
  EXPECT_EQ(Update(writer, p), "\x1B[?2026h\x1B[3;11Hx\x1B[6;17H\x1B[?2026l");
  p.cursor_visible = false;
  EXPECT_EQ(Update(writer, p), "\x1B[?25l");
  EXPECT_EQ(Update(writer, p), "");
}

TEST(ScreenWriterTest, AMovedOrResizedPictureAndInvalidateRedrawWhole) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(4, 2);
  Update(writer, p);
  // The cells are the same, but each now belongs one column further right, so nothing on the
  // terminal can be kept.
  p.left = 1;
  EXPECT_TRUE(Update(writer, p).starts_with("\x1B[?2026h\x1B[0m\x1B[2J"));
  writer.Invalidate();
  const std::string again = Update(writer, p);
  EXPECT_TRUE(again.starts_with("\x1B[?2026h\x1B[0m\x1B[2J"));
  EXPECT_NE(again.find("\x1B[?25l"), std::string::npos);  // the cursor state is sent again
  // Same position as the picture before, one column wider: the size alone must cause the redraw.
  TermPicture q = Blank(5, 2, 1, 0);
  EXPECT_TRUE(Update(writer, q).starts_with("\x1B[?2026h\x1B[0m\x1B[2J"));
}

TEST(ScreenWriterTest, AMessageReplacesThePictureUntilTheNextUpdate) {
  ScreenWriter writer(ColorMode::kTrueColor);
  TermPicture p = Blank(2, 1);
  Update(writer, p);
  std::string out;
  // Automatic wrapping is switched on just for the text, so that a message wider than the terminal
  // runs on to the next line, and off again after it.
  writer.ShowMessage("enlarge me", out);
  EXPECT_EQ(out, "\x1B[0m\x1B[2J\x1B[H\x1B[?7henlarge me\x1B[?7l\x1B[?25l");
  // The picture is the one already sent, but the message wiped it, so cells and colours go out
  // again. The cursor is not hidden a second time, as the message did that.
  EXPECT_EQ(Update(writer, p),
            "\x1B[?2026h\x1B[0m\x1B[2J\x1B[1;1H\x1B[38;2;170;170;170;48;2;0;0;0m  \x1B[?2026l");
}

// Indices 16 to 231 are a 6x6x6 cube with the levels 0, 95, 135, 175, 215 and 255; 232 to 255 are
// greys from 8 in steps of 10. So (95, 135, 175) is 16 + 36 * 1 + 6 * 2 + 3 = 67. The dark red
// (30, 0, 0) goes to the grey 8, at a squared distance of 612, rather than to black at 900.
TEST(ScreenWriterTest, NearestXterm256Colours) {
  const struct {
    Rgb colour;
    int index;
  } cases[] = {
      {{0, 0, 0}, 16},         {{255, 255, 255}, 231},  {{255, 0, 0}, 196},
      {{0, 0, 170}, 19},       {{95, 135, 175}, 67},    {{85, 255, 255}, 87},
      {{128, 128, 128}, 244},  {{10, 10, 10}, 232},     {{238, 238, 238}, 255},
      {{170, 85, 0}, 130},     {{40, 40, 40}, 235},     {{30, 0, 0}, 232},
  };
  for (const auto& c : cases) {
    // The conversion to int makes the components print as numbers; a byte would be printed as a
    // character.
    SCOPED_TRACE(testing::Message() << int{c.colour.r} << ',' << int{c.colour.g} << ','
                                    << int{c.colour.b});
    EXPECT_EQ(host::NearestXterm256(c.colour), c.index);
  }
}

TEST(ScreenWriterTest, In256ColoursAChangeTooSmallToShowWritesNothing) {
  ScreenWriter writer(ColorMode::k256);
  TermPicture p = Blank(2, 1);
  EXPECT_EQ(Update(writer, p), "\x1B[?2026h\x1B[0m\x1B[2J\x1B[1;1H\x1B[38;5;248;48;5;16m  \x1B[?25l\x1B[?2026l");
  // Still nearest to index 16, the black already shown: what counts as a change is the index sent,
  // not the 24-bit colour.
  p.at(0, 0).bg = Rgb{3, 2, 1};
  EXPECT_EQ(Update(writer, p), "");
  // This one becomes index 19, so the background is sent, and the foreground, still 248, is not.
  p.at(0, 0).bg = Rgb{0, 0, 170};
  EXPECT_EQ(Update(writer, p), "\x1B[?2026h\x1B[1;1H\x1B[48;5;19m \x1B[?2026l");
}

// The two announcing values win whatever the count, even -1. Otherwise the count is rounded down
// to a mode it can fill: 255 gives 88 colours, 87 gives 16, 15 gives 8, and 7 or less none. A
// count of 16777216 without the announcement stays at 256 colours.
TEST(ScreenWriterTest, TwentyFourBitColourOnlyWhenAnnouncedOtherwiseTerminfosCount) {
  const struct {
    const char* colorterm;
    int colors;  // from terminfo
    ColorMode mode;
  } cases[] = {
      {"truecolor", -1, ColorMode::kTrueColor}, {"24bit", 8, ColorMode::kTrueColor},
      {nullptr, 256, ColorMode::k256},          {"", 256, ColorMode::k256},
      {"yes", 256, ColorMode::k256},            {nullptr, 16777216, ColorMode::k256},
      {nullptr, 255, ColorMode::k88},           {nullptr, 88, ColorMode::k88},
      {nullptr, 87, ColorMode::k16},            {nullptr, 16, ColorMode::k16},
      {nullptr, 15, ColorMode::k8},             {nullptr, 8, ColorMode::k8},
      {nullptr, 7, ColorMode::kNone},           {nullptr, -1, ColorMode::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.colorterm ? c.colorterm : "(unset)") << ", " << c.colors);
    EXPECT_EQ(host::ColorModeFor(c.colorterm, c.colors), c.mode);
  }
}

TEST(ScreenWriterTest, TheColourCountComesFromTerminfo) {
  // Entries of Debian's ncurses-base.
  EXPECT_EQ(host::TerminfoColors("xterm-256color"), std::optional<int>(256));
  EXPECT_EQ(host::TerminfoColors("xterm"), std::optional<int>(8));
  // An entry without colours gives -1, which is different from no entry at all, given as nullopt
  // below.
  EXPECT_EQ(host::TerminfoColors("vt100"), std::optional<int>(-1));
  EXPECT_EQ(host::TerminfoColors("no-such-terminal-at-all"), std::nullopt);
  EXPECT_EQ(host::TerminfoColors(""), std::nullopt);
  EXPECT_EQ(host::TerminfoColors(nullptr), std::nullopt);
}

TEST(ScreenWriterTest, FewerColoursGiveTheNearestOfTheirPalette) {
  const struct {
    Rgb colour;
    // The 88 colours have a 4x4x4 cube from 16, with index 16 + 16 * red + 4 * green + blue, and
    // greys from 80. Brown (170, 85, 0) takes step 1 in red and green, hence 16 + 16 + 4.
    int xterm88, ansi16, ansi8;
  } cases[] = {
      {{0, 0, 0}, 16, 0, 0},
      {{255, 255, 255}, 79, 15, 7},
      {{170, 0, 0}, 16 + 16, 1, 1},       // VGA red: the cube's 139 level
      {{170, 85, 0}, 16 + 16 + 4, 3, 3},  // VGA brown is ANSI yellow
      {{60, 60, 255}, 16 + 3, 12, 4},     // bright blue, which 8 colours lack
      {{100, 100, 100}, 80 + 1, 8, 7},    // the 88 colours' greys
      {{0, 0, 170}, 16 + 1, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.colour.r} << "," << int{c.colour.g} << "," << int{c.colour.b});
    EXPECT_EQ(host::NearestXterm88(c.colour), c.xterm88);
    EXPECT_EQ(host::NearestAnsi(c.colour, 16), c.ansi16);
    // With only the dark half to choose from, white falls from 15 to 7 and bright blue from 12 to
    // 4.
    EXPECT_EQ(host::NearestAnsi(c.colour, 8), c.ansi8);
  }
  EXPECT_EQ(host::ColorSequence(ColorMode::k16, {255, 255, 85}, {0, 0, 170}), "\x1B[93;44m");
  // Bright yellow has no code of its own among eight colours, so it is dark yellow, 33, with bold
  // in front.
  EXPECT_EQ(host::ColorSequence(ColorMode::k8, {255, 255, 85}, {0, 0, 170}), "\x1B[1;33;44m");
  EXPECT_EQ(host::ColorSequence(ColorMode::k88, {0, 0, 0}, {255, 255, 255}), "\x1B[38;5;16;48;5;79m");
  EXPECT_EQ(host::ColorSequence(ColorMode::kNone, {0, 0, 0}, {255, 255, 255}), "");
}

// The sixteen text colours as each colour depth shows them: eight colours
// give the bright half as the dark colour in bold (dark grey as black in
// bold), as such terminals are meant to be used; sixteen have their own.
TEST(ScreenWriterTest, TheSixteenTextColoursAtEachDepth) {
  static constexpr Rgb kVga[16] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},     {170, 0, 170},
      {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},   {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  // The dark half starts with 22, bold off; otherwise a dark colour sent after a bright one would
  // stay bold. VGA and ANSI number red and blue the other way round: VGA colour 1, blue, is 34 and
  // colour 4, red, is 31.
  const char* k8[16] = {"22;30", "22;34", "22;32", "22;36", "22;31", "22;35", "22;33", "22;37",
                        "1;30",  "1;34",  "1;32",  "1;36",  "1;31",  "1;35",  "1;33",  "1;37"};
  const char* k16[16] = {"30", "34", "32", "36", "31", "35", "33", "37", "90", "94", "92", "96", "91", "95", "93", "97"};
  const int k256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(testing::Message() << "colour " << i);
    EXPECT_EQ(host::ColorSequence(ColorMode::k8, kVga[i], {}), std::string("\x1B[") + k8[i] + ";40m");
    EXPECT_EQ(host::ColorSequence(ColorMode::k16, kVga[i], {}), std::string("\x1B[") + k16[i] + ";40m");
    EXPECT_EQ(host::NearestXterm256(kVga[i]), k256[i]);
  }
}

// 256 colours: no colour of the intro's own palette that has a clear hue,
// at full brightness or on its way through a fade, turns grey.
TEST(ScreenWriterTest, In256ColoursTheIntrosColoursKeepTheirHue) {
  const unsigned char* table = PictureData + 54;  // after the file and info headers, blue green red 0
  int coloured = 0;
  for (int i = 0; i < 256; ++i) {
    for (int level : {63, 40, 20, 10}) {
      const auto fade = [&](int component) {
        // Works on the DAC's 6-bit scale: a component of 200 becomes 50, at level 20 it is 50 * 20
        // / 63 = 15, and Widen6 brings that back to 8 bits.
        return pc::Widen6(static_cast<std::uint8_t>((component >> 2) * level / 63));
      };
      const Rgb c{fade(table[4 * i + 2]), fade(table[4 * i + 1]), fade(table[4 * i])};
      // Less than 32 between the strongest and weakest component is no clear hue, and such a
      // colour may become grey.
      if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 32) continue;
      ++coloured;
      const int index = host::NearestXterm256(c);
      const int cube = index - 16;
      // Grey is either the ramp from 232 or a cube entry with equal steps: index 59 is cube 43,
      // steps 1, 1, 1.
      const bool grey = index >= 232 || (cube / 36 == cube / 6 % 6 && cube / 36 == cube % 6);
      EXPECT_FALSE(grey) << "entry " << i << " at level " << level << " (" << int{c.r} << "," << int{c.g} << ","
                         << int{c.b} << ") became " << index;
    }
  }
  // Without this the test would pass with nothing checked if the filter above skipped the whole
  // palette.
  EXPECT_GT(coloured, 300);
}

TEST(ScreenWriterTest, TheLastScreenAsLinesLeavesOutWhatShowsNothing) {
  TermPicture p = Blank(6, 5);
  // Black on black, so a space shows only where its background is changed below.
  for (TermCell& c : p.cells) c.fg = kBlack;
  p.at(1, 1) = TermCell{'H', kGrey, kBlack};
  p.at(2, 1) = TermCell{'i', kBlue, kBlack};
  p.at(0, 3).bg = kBlue;  // a coloured space shows
  std::string out;
  // Rows 0 and 4 show nothing and are dropped from the ends, while the empty row 2 stays as a line
  // to keep the distance between the others. Within a row the space before the H is kept and the
  // black cells after the i are cut.
  host::AppendScreenLines(p, ColorMode::kTrueColor, out);
  EXPECT_EQ(out,
            "\x1B[38;2;0;0;0;48;2;0;0;0m \x1B[38;2;170;170;170;48;2;0;0;0mH"
            "\x1B[38;2;0;0;170;48;2;0;0;0mi\x1B[0m\r\n"
            "\x1B[0m\r\n"
            "\x1B[38;2;0;0;0;48;2;0;0;170m \x1B[0m\r\n");
  std::string none;
  // Grey spaces on black show nothing either, so not even a line end comes out.
  host::AppendScreenLines(Blank(80, 25), ColorMode::kTrueColor, none);
  EXPECT_EQ(none, "");
}

TEST(ScreenWriterTest, ScreenLinesWithoutColourAreTextAlone) {
  TermPicture p = Blank(4, 2);
  p.at(1, 0) = TermCell{'H', Rgb{170, 170, 170}, Rgb{}};
  // The green background is dropped along with the foreground, and no reset ends the line.
  p.at(2, 1) = TermCell{'i', Rgb{0, 0, 170}, Rgb{0, 170, 0}};
  std::string out;
  host::AppendScreenLines(p, ColorMode::kNone, out);
  EXPECT_EQ(out, " H\r\n  i\r\n");
}

}  // namespace
