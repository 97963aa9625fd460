// One key event at a time applied to the drawn form.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "form/drawing.h"
#include "form/items.h"
#include "form/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "test_machine.h"

namespace {

// Sends key events to HandleKey and checks what each does to the item table, the text page and the
// cursor. Press fills the shared KeyEvent and calls HandleKey; Type and the tests build on it,
// while Focus sets the current item directly. Tests of ignored keys save the page or cursor
// beforehand and expect it unchanged. Columns and rows count from 1. The constant is the character
// that marks the selected choice.
constexpr std::uint8_t kMark = 0xFB;

class FormKeysTest : public appform_test::TextModeMachine {
 protected:
  // The table is filled before DrawForm, since the form shows its captions, and the tests rely on
  // the positions of the drawn form.
  void SetUp() override {
    TextModeMachine::SetUp();
    ItemsClearState();
    ClearScreen();
    FillItems();
    DrawFrame();
    DrawForm();
  }

  void Press(Word code) {
    // Code 0 stands for a poll that found no key, so What is 0 as well. Otherwise the low byte of
    // the code is the character and the high byte the scan code: 0x1E61 is 'a' from key 0x1E.
    KeyEvent.What = code != 0 ? 0x10 : 0;
    KeyEvent.KeyCode = code;
    HandleKey();
  }
  void Type(const std::string& text) {
    // The cast to Byte keeps a negative char from being sign-extended, which would put 0xFF into
    // the scan code half.
    for (char c : text) Press(static_cast<Byte>(c));
  }
  // Puts the focus on item k the way the keys would, cursor included.
  void Focus(int k) {
    CurrentItem = static_cast<Integer>(k);
    SelectOption(Item(k), Item(k).Selected);
  }

  std::string Value(int k) { return std::string(Item(k).Value.View()); }

};

TEST_F(FormKeysTest, FocusMoves) {
  struct Case {
    int from;
    Word key;
    int to;
    int col, row;  // cursor afterwards; 0 when it must not move
  };
  // Enter is told by the whole word, not by its character. An empty answer puts the cursor on the
  // first cell after "[": item 1 has its bracket in column 14, so the cursor goes to 15.
  const Case cases[] = {
      {1, kbDown, 2, 53, 5},    // behind the empty answer
      {1, kbEnter, 2, 53, 5},
      {2, kbUp, 1, 15, 5},
      {2, kbDown, 3, 12, 7},    // onto the check mark
      {8, kbDown, 9, 12, 15},
      {10, kbUp, 9, 12, 15},
      {15, kbDown, 15, 0, 0},   // no wrapping at either end
      {15, kbEnter, 15, 0, 0},
      {1, kbUp, 1, 0, 0},
      {1, 0x320D, 1, 0, 0},     // Ctrl+M: character 13, but not the Enter key
      {1, 0xE00D, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " key " + std::to_string(c.key));
    Focus(c.from);
    // Taken after Focus, so only what the key itself does can make a difference.
    const std::uint16_t cursor = m.cursor_location();
    const auto page = Page();
    Press(c.key);
    EXPECT_EQ(CurrentItem, c.to);
    // Column 0 cannot be a real position, as columns start at 1, so it can serve as the sign for
    // "must not move".
    if (c.col == 0) {
      EXPECT_EQ(m.cursor_location(), cursor);
      EXPECT_EQ(Page(), page);
    } else {
      EXPECT_EQ(CursorCol(), c.col);
      EXPECT_EQ(CursorRow(), c.row);
    }
  }
}

TEST_F(FormKeysTest, LeftAndRightOnChoices) {
  struct Case {
    int item, selected;
    Word key;
    int expected;
    int markCol, markRow;
  };
  // The choices of item 3 have their marks at columns 12, 20 and 30. Right on the last and Left on
  // the first stay where they are.
  const Case cases[] = {
      {3, 1, kbRight, 2, 20, 7}, {3, 3, kbRight, 3, 30, 7}, {3, 1, kbLeft, 1, 12, 7},
      {3, 2, kbLeft, 1, 12, 7},  {4, 2, kbLeft, 1, 47, 7},  {4, 2, kbRight, 2, 56, 7},
      {9, 6, kbRight, 6, 69, 15}, {9, 2, kbLeft, 1, 12, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("item " + std::to_string(c.item) + " from " + std::to_string(c.selected));
    CurrentItem = static_cast<Integer>(c.item);
    SelectOption(Item(c.item), static_cast<Integer>(c.selected));
    Press(c.key);
    EXPECT_EQ(Item(c.item).Selected, c.expected);
    EXPECT_EQ(Char(c.markCol, c.markRow), kMark);
    EXPECT_EQ(CursorCol(), c.markCol);
    EXPECT_EQ(CursorRow(), c.markRow);
    // Counts the marks over all choices of the item: a move has to erase the old mark as well as
    // draw the new one.
    int marks = 0;
    for (int i = 1; i <= Item(c.item).OptionCount; ++i) {
      const OptionSlot& option = Option(Item(c.item), i);
      if (Char(option.X, option.Y) == kMark) ++marks;
    }
    EXPECT_EQ(marks, 1);
  }
}

TEST_F(FormKeysTest, JobChangeRewritesQuestionsAndKeepsAnswers) {
  // Items 10 and 12 get answers and 11 stays empty, so the rewrite is checked against both filled
  // and empty fields.
  Focus(10);
  Type("often");
  Focus(12);
  Type("no");
  Focus(9);
  Press(kbRight);
  EXPECT_EQ(Item(9).Selected, 2);
  // Each caption is padded to 28 characters, the width read back from the screen below.
  const char* const sysop[3] = {"Board / site name          :", "Board number / IP addr     :",
                                "Number of nodes/users/gigs :"};
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(std::string(Item(9 + r).Caption.View()), sysop[r - 1]);
    EXPECT_EQ(Text(5, 16 + r, 28), sysop[r - 1]);
  }
  EXPECT_EQ(Value(10), "often");
  EXPECT_EQ(Value(11), "");
  EXPECT_EQ(Value(12), "no");
  // Seven cells: the bracket, the five letters, and the first dot of the unused rest, so the
  // answer is still on the screen beside its new question.
  EXPECT_EQ(Text(35, 17, 7), "[often.");
  EXPECT_EQ(Char(24, 15), kMark);
  // Though three other rows were rewritten, the cursor has to end on the mark of the newly chosen
  // job.
  EXPECT_EQ(CursorCol(), 24);
  EXPECT_EQ(CursorRow(), 15);
}

TEST_F(FormKeysTest, AnswerStopsAtItsLimit) {
  Focus(5);
  Type("123");
  EXPECT_EQ(Value(5), "12");
  // The limit is 2, so the "3" is dropped. The bracket is in column 23 and the digits in 24 and
  // 25, which leaves the cursor on the "]" in 26.
  EXPECT_EQ(Text(23, 9, 4), "[12]");
  EXPECT_EQ(CursorCol(), 26);
  EXPECT_EQ(CursorRow(), 9);
}

TEST_F(FormKeysTest, BackspaceOnEmptyAnswerOnlyMovesTheCursor) {
  Focus(2);
  // Moves the cursor away first, so that its return to column 53 can only come from Backspace.
  PlaceCursor(0);
  const auto page = Page();
  Press(0x0E08);
  EXPECT_EQ(Value(2), "");
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(CursorCol(), 53);
  EXPECT_EQ(CursorRow(), 5);
}

TEST_F(FormKeysTest, BackspaceLeavesACyanDot) {
  Type("ab");
  Press(0x0E08);
  EXPECT_EQ(Value(1), "a");
  EXPECT_EQ(Char(15, 5), 'a');
  EXPECT_EQ(Attr(15, 5), 11);
  EXPECT_EQ(Char(16, 5), '.');
  EXPECT_EQ(Attr(16, 5), 3);
  EXPECT_EQ(CursorCol(), 16);
  EXPECT_EQ(CursorRow(), 5);
  Press(0x0E08);
  // The second press removes the "a"; the third meets an empty answer and must not take the length
  // below zero.
  Press(0x0E08);
  EXPECT_EQ(Value(1), "");
  EXPECT_EQ(Text(14, 5, 3), "[..");
  EXPECT_EQ(CursorCol(), 15);
}

TEST_F(FormKeysTest, WhichKeysType) {
  struct Case {
    Word key;
    int typed;  // the character stored, or -1 for none
  };
  // Characters from 31 up are typed and 30 is not. The character decides before the scan code
  // does: 0x4B34 types '4', while 0x4B00, with the same scan code and no character, is the Left
  // key.
  const Case cases[] = {
      {0x001F, 31},   {0x001E, -1},   {0x3920, ' '},  {0x1E61, 'a'},  {0x0000, -1},
      {0x0F09, -1},   {0x011B, -1},   {0x320D, -1},   {0x1C0A, -1},   {0x4838, '8'},  // keypad 8, Num Lock on
      {0x4B34, '4'},  {0x4B00, -1},   {0x4D00, -1},   {0x0E7F, 127},  {0x00FF, 255},
      {0x00E0, 0xE0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    Item(1).Value = "";
    Focus(1);
    // Whatever an earlier case left on the screen is part of this snapshot, so it does not count
    // as a change.
    const auto page = Page();
    Press(c.key);
    EXPECT_EQ(CurrentItem, 1);
    if (c.typed < 0) {
      EXPECT_EQ(Value(1), "");
      EXPECT_EQ(Page(), page);
    } else {
      ASSERT_EQ(Item(1).Value.Length(), 1);
      EXPECT_EQ(Item(1).Value[1], c.typed);
      EXPECT_EQ(Char(15, 5), c.typed);
      EXPECT_EQ(Attr(15, 5), 11);
      EXPECT_EQ(CursorCol(), 16);
    }
  }
}

TEST_F(FormKeysTest, HighCharactersAreStoredUnchanged) {
  Focus(8);
  // Fills the 56 cells exactly with 127 to 182; items 13 and 14 below take 183 to 227 and 228 to
  // 255, so each code from 127 up is stored once.
  for (int c = 127; c < 127 + 56; ++c) Press(static_cast<Word>(c));
  ASSERT_EQ(Item(8).Value.Length(), 56);
  for (int i = 1; i <= 56; ++i) {
    EXPECT_EQ(Item(8).Value[i], 126 + i);
    EXPECT_EQ(Char(18 + i, 13), 126 + i);
  }
  EXPECT_EQ(CursorCol(), 75);  // on the "]"
  Focus(13);
  for (int c = 183; c <= 227; ++c) Press(static_cast<Word>(c));
  Focus(14);
  for (int c = 228; c <= 255; ++c) Press(static_cast<Word>(c));
  EXPECT_EQ(Item(13).Value[45], 227);
  ASSERT_EQ(Item(14).Value.Length(), 28);
  EXPECT_EQ(Item(14).Value[28], 255);
}

TEST_F(FormKeysTest, TypingIntoAChoiceDoesNothing) {
  Focus(3);
  const auto page = Page();
  const std::uint16_t cursor = m.cursor_location();
  for (Word key : {Word{'a'}, Word{0x0E08}, Word{0x001F}}) Press(key);
  EXPECT_EQ(Item(3).Selected, 1);
  EXPECT_EQ(Item(3).Value.Length(), 0);
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(m.cursor_location(), cursor);
}

TEST_F(FormKeysTest, SingleItemTableMovesOnlyBetweenChoices) {
  // The table as the exit prompt lends it: one choice item.
  ItemCount = 1;
  CurrentItem = 1;
  FormItem& prompt = Item(1);
  Option(prompt, 1).Text = "Yes";
  Option(prompt, 2).Text = "No";
  Option(prompt, 3).Text = "Abort";
  prompt.Selected = 1;
  prompt.OptionCount = 3;
  prompt.Kind = 'S';
  prompt.Caption = "Make the app file:";
  // Drawn before selecting, because the mark and the cursor go to the positions of the choices on
  // the screen.
  DrawItem(Item(1), 18, 37);
  SelectOption(Item(1), 1);

  struct Step {
    Word key;
    int selected;
  };
  // With a count of 1 the item is both first and last, so Up, Down and Enter have nowhere to go.
  // The last Left goes from choice 3 back to 2.
  const Step steps[] = {{kbDown, 1}, {kbEnter, 1}, {kbUp, 1}, {kbLeft, 1}, {kbRight, 2},
                        {kbDown, 2}, {'x', 2},     {kbRight, 3}, {kbRight, 3}, {kbLeft, 2}};
  for (const Step& s : steps) {
    Press(s.key);
    EXPECT_EQ(CurrentItem, 1) << s.key;
    EXPECT_EQ(Item(1).Selected, s.selected) << s.key;
  }
  // The cursor location is a cell offset from 0 on an 80-column screen: row 37 begins at 36 * 80 =
  // 2880, and column X adds X - 1.
  EXPECT_EQ(m.cursor_location(), Option(Item(1), 2).X - 1 + 36 * 80);
}

TEST_F(FormKeysTest, EmptyPollChangesNothing) {
  // Gives the form an answer first, so a poll that repeated or erased the last key would show.
  Type("q");
  const auto page = Page();
  const std::uint16_t cursor = m.cursor_location();
  Press(0);
  EXPECT_EQ(Value(1), "q");
  EXPECT_EQ(Page(), page);
  EXPECT_EQ(m.cursor_location(), cursor);
}

}  // namespace
