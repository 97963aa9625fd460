// The frame and the form on the text page, read back from the machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "form/drawing.h"
#include "form/items.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "test_machine.h"

namespace {

// Checks the drawing code by calling it on an emulated text-mode machine and reading characters,
// colours and the cursor back from the page. The fixture gives each test a cleared page and a
// freshly filled item table, and the tests then draw the frame, the whole form or one item, and
// some go on to change a choice. The drawing code also stores the positions it used in the shared
// item table, so many checks compare the page with the table. CurrentItem and FlashMode are
// globals that change what the drawing calls do, so tests set them just before the calls that
// depend on them.
constexpr std::uint8_t kMark = 0xFB;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;

class FormDrawingTest : public appform_test::TextModeMachine {
 protected:
  // The page is cleared and nothing is drawn here, so a cell no drawing call has touched reads as
  // character 0 with attribute 0. Several tests need this to tell an unwritten cell from a written
  // blank, which reads as ' '.
  void SetUp() override {
    TextModeMachine::SetUp();
    ItemsClearState();
    ClearScreen();
    FillItems();
  }


};

TEST_F(FormDrawingTest, FrameCells) {
  DrawFrame();
  struct CellCase {
    int col, row;
    std::uint8_t ch, attr;
  };
  // Columns and rows count from 1. The entries sit on both sides of each corner, junction and text
  // end, so a line one cell too long or too short shows up.
  const CellCase cells[] = {
      {1, 1, 0xDA, 8},  {2, 1, kHorizontal, 8},   {24, 1, kHorizontal, 8}, {25, 1, 0xC2, 8},
      {26, 1, kHorizontal, 8}, {57, 1, kHorizontal, 8}, {58, 1, 0xC2, 8}, {59, 1, kHorizontal, 8},
      {79, 1, kHorizontal, 8}, {80, 1, 0xBF, 8},
      {1, 2, kVertical, 8},   {25, 2, kVertical, 8}, {26, 2, '.', 14},   {57, 2, '.', 14},
      {58, 2, kVertical, 8},  {80, 2, kVertical, 8},
      {1, 3, kVertical, 8},   {25, 3, 0xC0, 8},      {26, 3, kHorizontal, 8}, {57, 3, kHorizontal, 8},
      {58, 3, 0xD9, 8},       {80, 3, kVertical, 8},
      {1, 24, kVertical, 8},  {80, 24, kVertical, 8},
      {1, 25, 0xC0, 8},       {2, 25, kHorizontal, 8}, {9, 25, kHorizontal, 8}, {10, 25, 'U', 12},
      {72, 25, 'e', 12},      {73, 25, kHorizontal, 8}, {79, 25, kHorizontal, 8}, {80, 25, 0xD9, 8},
      // Inside the frame nothing is written.
      {2, 2, 0, 0},           {24, 2, 0, 0},         {59, 2, 0, 0},        {2, 4, 0, 0},
      {79, 24, 0, 0},         {24, 3, 0, 0},         {59, 3, 0, 0},
  };
  for (const CellCase& c : cells) {
    EXPECT_EQ(Char(c.col, c.row), c.ch) << "col " << c.col << " row " << c.row;
    EXPECT_EQ(Attr(c.col, c.row), c.attr) << "col " << c.col << " row " << c.row;
  }
  // Rows 2, 3 and 24 are in the table above; this covers the side lines between them.
  for (int row = 4; row <= 23; ++row) {
    EXPECT_EQ(Char(1, row), kVertical) << row;
    EXPECT_EQ(Char(80, row), kVertical) << row;
  }
  // The title has 32 characters, so from column 26 it ends at column 57, right against the box's
  // side line at 58.
  EXPECT_EQ(Text(26, 2, 32), ".: vANTORiX Member Applyment! :.");
  EXPECT_EQ(Text(10, 25, 63), "Use Up, Down, Left, Right key to select, press ESC to continiue");
  // The cursor rests just behind the help text: 63 characters from column 10 end at column 72, so
  // it stands at 73.
  EXPECT_EQ(CursorRow(), 25);
  EXPECT_EQ(CursorCol(), 73);
}

TEST_F(FormDrawingTest, FreshFormShowsMarksOnFirstChoicesAndDotsOnly) {
  DrawFrame();
  DrawForm();
  struct MarkCase {
    int col, row;
    bool marked;
  };
  // The columns are those of the mark cell itself, between the brackets. In a fresh table the
  // first choice of items 3, 4 and 9 is the selected one.
  const MarkCase marks[] = {
      {12, 7, true},   {20, 7, false},  {30, 7, false},                                    // item 3
      {47, 7, true},   {56, 7, false},                                                     // item 4
      {12, 15, true},  {24, 15, false}, {34, 15, false}, {47, 15, false}, {59, 15, false},  // item 9
      {69, 15, false},
  };
  for (const MarkCase& c : marks) {
    EXPECT_EQ(Char(c.col, c.row), c.marked ? kMark : ' ') << "col " << c.col << " row " << c.row;
    // An unmarked cell is still the blank of "[ ]" in cyan.
    EXPECT_EQ(Attr(c.col, c.row), c.marked ? 11 : 3) << "col " << c.col << " row " << c.row;
    EXPECT_EQ(Char(c.col - 1, c.row), '[');
    EXPECT_EQ(Char(c.col + 1, c.row), ']');
  }

  // Every answer area: "[", MaxLength dots, "]", all cyan.
  struct AreaCase {
    // Here col is the column of the opening bracket and cells the number of dots, so the area
    // takes cells + 2 columns. Item 1 opens at 14, has its dots in 15 to 34 and closes at 35.
    int item, col, row, cells;
  };
  const AreaCase areas[] = {
      {1, 14, 5, 20},  {2, 52, 5, 22},  {5, 23, 9, 2},   {6, 60, 9, 2},   {7, 38, 11, 36},
      {8, 18, 13, 56}, {10, 35, 17, 39}, {11, 35, 18, 39}, {12, 35, 19, 39}, {13, 29, 21, 45},
      {14, 29, 22, 45}, {15, 29, 23, 45},
  };
  for (const AreaCase& a : areas) {
    SCOPED_TRACE("item " + std::to_string(a.item));
    // Built by append: "[" + std::string(...) draws g++ 12's false -Wrestrict
    // at -O2.
    EXPECT_EQ(Text(a.col, a.row, a.cells + 2),
              std::string("[").append(static_cast<std::size_t>(a.cells), '.').append("]"));
    for (int i = 0; i < a.cells + 2; ++i) EXPECT_EQ(Attr(a.col + i, a.row), 3);
    // InputX is the first answer cell, one to the right of the bracket.
    EXPECT_EQ(Item(a.item).InputX, a.col + 1);
    EXPECT_EQ(Item(a.item).InputY, a.row);
  }
  // Drawing the form leaves the cursor in item 1's first answer cell: bracket at 14, so column 15.
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorCol(), 15);
}

TEST_F(FormDrawingTest, CaptionsAndChoicePositions) {
  DrawForm();
  struct CaptionCase {
    int item, col, row;
  };
  const CaptionCase captions[] = {{1, 5, 5},   {2, 40, 5},  {3, 5, 7},   {4, 40, 7},  {5, 5, 9},
                                  {6, 40, 9},  {7, 5, 11},  {8, 5, 13},  {9, 5, 15},  {10, 5, 17},
                                  {11, 5, 18}, {12, 5, 19}, {13, 5, 21}, {14, 5, 22}, {15, 5, 23}};
  for (const CaptionCase& c : captions) {
    SCOPED_TRACE("item " + std::to_string(c.item));
    const FormItem& item = Item(c.item);
    EXPECT_EQ(item.CaptionX, c.col);
    EXPECT_EQ(item.CaptionY, c.row);
    EXPECT_EQ(Text(c.col, c.row, item.Caption.Length()), std::string(item.Caption.View()));
    EXPECT_EQ(Attr(c.col, c.row), 10);
  }

  // Job choices: mark cells and the texts right behind each "]", white.
  const int jobMarks[6] = {12, 24, 34, 47, 59, 69};
  for (int i = 1; i <= 6; ++i) {
    // Option counts choices from 1. X is the mark cell, so the bracket closes at X + 1 and the
    // text starts at X + 2.
    const OptionSlot& option = Option(Item(9), i);
    EXPECT_EQ(option.X, jobMarks[i - 1]);
    EXPECT_EQ(option.Y, 15);
    EXPECT_EQ(Text(option.X + 2, 15, option.Text.Length()), std::string(option.Text.View()));
    EXPECT_EQ(Attr(option.X + 2, 15), 15);
  }
  EXPECT_EQ(Option(Item(3), 3).X, 30);
  EXPECT_EQ(Option(Item(4), 2).X, 56);
}

TEST_F(FormDrawingTest, ChoiceTextFollowsItsBracketsDirectly) {
  // Only this item is drawn, without frame or form, so the cells between its parts can be checked
  // for being left at 0. The next choice's mark follows from the text: 47 + 2 for the text, 4 for
  // "Male", 2 blank columns and 1 for the bracket give 56.
  DrawItem(Item(4), 40, 7);
  EXPECT_EQ(Text(40, 7, 4), "Sex:");
  EXPECT_EQ(Text(46, 7, 7), "[ ]Male");
  const int attrs[7] = {3, 3, 3, 15, 15, 15, 15};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Attr(46 + i, 7), attrs[i]) << 46 + i;
  // The two blank columns between the parts are not written.
  for (int col : {44, 45, 53, 54}) EXPECT_EQ(Char(col, 7), 0) << col;
  EXPECT_EQ(Text(55, 7, 9), "[ ]Female");
  EXPECT_EQ(Option(Item(4), 1).X, 47);
  EXPECT_EQ(Option(Item(4), 1).Y, 7);
  EXPECT_EQ(Option(Item(4), 3).X, 0);  // the unused third slot keeps no position
}

TEST_F(FormDrawingTest, JobChangeRewritesTheThreeQuestions) {
  DrawForm();
  // The questions are rewritten only while the focus is on item 9, so this has to come before
  // SelectOption.
  CurrentItem = 9;
  SelectOption(Item(9), 5);
  const char* const coder[3] = {"What language do u code in :", "What do u code (demos,appz):",
                                "Your expiriences (years...):"};
  // Question r belongs to item 9 + r on row 16 + r, and both the page and the table must carry the
  // new text.
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(Text(5, 16 + r, 28), coder[r - 1]);
    EXPECT_EQ(Attr(5, 16 + r), 10);
    EXPECT_EQ(std::string(Item(9 + r).Caption.View()), coder[r - 1]);
  }
  // The old mark is erased with a blank of attribute 0, unlike a cell that was never marked, which
  // keeps the cyan 3 of its brackets.
  EXPECT_EQ(Char(12, 15), ' ');
  EXPECT_EQ(Attr(12, 15), 0);
  EXPECT_EQ(Char(59, 15), kMark);
  EXPECT_EQ(Attr(59, 15), 11);
  EXPECT_EQ(Item(9).Selected, 5);
  EXPECT_EQ(CursorRow(), 15);
  EXPECT_EQ(CursorCol(), 59);
}

TEST_F(FormDrawingTest, JobRefreshFollowsTheFocusNotTheItemGiven) {
  struct Case {
    int current, item, n;
    bool rewritten;
  };
  // With the focus on the job item any item given brings job n's questions;
  // with the focus elsewhere even the job item does not.
  const Case cases[] = {{9, 3, 2, true}, {1, 9, 2, false}, {8, 9, 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("current " + std::to_string(c.current) + " item " + std::to_string(c.item));
    // Refilling the table undoes the previous case, which may have replaced item 10's caption; the
    // cases without a rewrite expect job 1's question.
    ItemsClearState();
    FillItems();
    DrawForm();
    CurrentItem = static_cast<Integer>(c.current);
    SelectOption(Item(c.item), static_cast<Integer>(c.n));
    // JobQuestions is indexed by question first and job second, both from 0: job 2's first
    // question is [0][1].
    const std::string expected = c.rewritten ? std::string(JobQuestions[0][c.n - 1].View())
                                             : "How much u courier a week  :";
    EXPECT_EQ(std::string(Item(10).Caption.View()), expected);
    EXPECT_EQ(Text(5, 17, 28), expected);
  }
}

// Each job brings its own three questions to rows 17 to 19, padded so that
// their colons and the answer fields after them line up.
TEST_F(FormDrawingTest, EachJobShowsItsQuestionsWithTheColonsInOneColumn) {
  // Indexed by job and then question, the reverse of JobQuestions.
  const char* const expected[6][3] = {
      {"How much u courier a week  :", "Can u call 4 free          :", "Can u call LD              :"},
      {"Board / site name          :", "Board number / IP addr     :", "Number of nodes/users/gigs :"},
      {"What can u supply          :", "How much can u supply      :", "How do u supply            :"},
      {"How good are u             :", "How fast are u             :", "Your expiriences (years...):"},
      {"What language do u code in :", "What do u code (demos,appz):", "Your expiriences (years...):"},
      {"What type of art (VGA,ANSi):", "How many arts a week       :", "Your expiriences (years...):"},
  };
  DrawForm();
  CurrentItem = 9;
  for (int job = 1; job <= 6; ++job) {
    SelectOption(Item(9), static_cast<Integer>(job));
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE("job " + std::to_string(job) + " question " + std::to_string(r + 1));
      // Each question is 28 characters wide from column 5, so its colon falls in column 32 and the
      // field's bracket stays at 35 whatever the job.
      EXPECT_EQ(Text(5, 17 + r, 28), expected[job - 1][r]);
      EXPECT_EQ(std::string(Item(10 + r).Caption.View()), expected[job - 1][r]);
      EXPECT_EQ(Char(35, 17 + r), '[');
    }
  }
}

TEST_F(FormDrawingTest, SameChoiceKeepsItsMark) {
  DrawForm();
  // Choice 1 is already selected, so the old and the new mark are the same cell; erasing it after
  // drawing would leave a blank.
  SelectOption(Item(4), 1);
  EXPECT_EQ(Char(47, 7), kMark);
  EXPECT_EQ(Attr(47, 7), 11);
  EXPECT_EQ(Item(4).Selected, 1);
  EXPECT_EQ(CursorRow(), 7);
  EXPECT_EQ(CursorCol(), 47);
}

TEST_F(FormDrawingTest, InputItemShowsItsAnswer) {
  DrawForm();
  const auto before = Page();
  SelectOption(Item(2), 1);
  EXPECT_EQ(Page(), before) << "an empty answer writes nothing";
  EXPECT_EQ(CursorRow(), 5);
  EXPECT_EQ(CursorCol(), 53);

  Item(2).Value = "Quill";
  // For an input item the call redraws the answer and puts the cursor behind it: 53 + 5 letters
  // gives column 58, whose dot keeps its cyan.
  SelectOption(Item(2), 1);
  EXPECT_EQ(Text(52, 5, 24), "[Quill.................]");
  EXPECT_EQ(Attr(53, 5), 11);
  EXPECT_EQ(Attr(57, 5), 11);
  EXPECT_EQ(Attr(58, 5), 3);
  EXPECT_EQ(CursorCol(), 58);
  EXPECT_EQ(Item(2).Selected, 1);
}

TEST_F(FormDrawingTest, FlashModeDrawsEverythingWhite) {
  FlashMode = 1;
  DrawFrame();
  DrawForm();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Cells still at 0 were never written and have no colour to check.
      if (Char(col, row) != 0) {
        EXPECT_EQ(Attr(col, row), 15) << "col " << col << " row " << row;
      }
    }
  }
  // Even the blank that erases a mark.
  SelectOption(Item(3), 2);
  // Outside flash mode this erasing blank would have attribute 0.
  EXPECT_EQ(Char(12, 7), ' ');
  EXPECT_EQ(Attr(12, 7), 15);
}

// The table's geometry, for every job (whose questions change three
// captions): every caption, answer field and choice lies inside the frame
// below the title, on a row of its own item, and no two of them share a cell.
// A caption changed so that it runs into its field, or a choice added that
// runs into the next, fails here however the table is written.
TEST_F(FormDrawingTest, EveryPartOfTheFormHasCellsOfItsOwn) {
  DrawFrame();
  DrawForm();
  for (int job = 1; job <= Item(9).OptionCount; ++job) {
    SCOPED_TRACE("job " + std::to_string(job));
    // Only the captions are swapped and nothing is redrawn: the check works on the positions
    // DrawForm stored and the lengths in the table, not on the page.
    for (int r = 1; r <= 3; ++r) Item(9 + r).Caption = JobQuestions[r - 1][job - 1];
    // One entry per screen cell, naming the part that holds it; an empty string means free. It
    // starts afresh for each job.
    std::vector<std::string> owner(80 * 25);
    // Claims a run of cells for one part. A failed ASSERT returns from the lambda only, so the
    // remaining parts are still checked. Parts may touch but not overlap.
    auto claim = [&](int col, int row, int length, const std::string& what) {
      for (int c = col; c < col + length; ++c) {
        ASSERT_TRUE(c >= 2 && c <= 79 && row >= 4 && row <= 24) << what << " at column " << c << " row " << row;
        std::string& cell = owner[static_cast<std::size_t>((row - 1) * 80 + (c - 1))];
        ASSERT_EQ(cell, "") << what << " and " << cell << " share column " << c << " row " << row;
        cell = what;
      }
    };
    for (int k = 1; k <= kMaxItems; ++k) {
      const FormItem& item = Item(k);
      const std::string name = "item " + std::to_string(k);
      claim(item.CaptionX, item.CaptionY, item.Caption.Length(), name + "'s caption");
      if (item.Kind == 'I') {
        EXPECT_EQ(item.InputY, item.CaptionY) << name;
        // The field includes both brackets: item 1 has InputX 15 and MaxLength 20, so it claims 14
        // to 35, short of item 2's caption at 40.
        claim(item.InputX - 1, item.InputY, item.MaxLength + 2, name + "'s field");
      } else {
        for (int i = 1; i <= item.OptionCount; ++i) {
          const OptionSlot& o = item.Options[i - 1];
          EXPECT_EQ(o.Y, item.CaptionY) << name;
          // The 3 stands for the brackets and the mark: "[ ]Male" with its mark at 47 claims 46 to
          // 52.
          claim(o.X - 1, o.Y, 3 + o.Text.Length(), name + "'s choice " + std::to_string(i));
        }
      }
    }
  }
}

}  // namespace
