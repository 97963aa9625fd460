// The questionnaire table as FillItems leaves it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "form/items.h"

namespace {

// Reads back the globals that FillItems writes: Items, ItemTemplate, ItemCount and CurrentItem.
// SetUp clears and refills them before each test, so a test may overwrite the table freely. The
// expected rows keep values that a kind has no use for, because they are part of the state being
// pinned. Item and Option both count from 1.
class FormItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemsClearState();
    FillItems();
  }
};

std::string Str(std::string_view s) { return std::string(s); }

TEST_F(FormItemsTest, EveryItemAsFilled) {
  // OptionCount and, for choice items, MaxLength are carried over from the
  // rows before: they have no effect for the item's kind.
  struct Row {
    char kind;
    const char* caption;
    // An example of the carry-over: Age expects 22, the limit of Real Name before it, and Job
    // expects 56 from References.
    int maxLength;
    int optionCount;
  };
  const Row rows[kMaxItems] = {
      {'I', "Handle:", 20, 0},
      {'I', "Real Name:", 22, 0},
      {'S', "Age:", 22, 3},
      {'S', "Sex:", 22, 2},
      {'I', "Years of BBSing:", 2, 2},
      {'I', "Years of tradeing:", 2, 2},
      {'I', "Other groups you are member of:", 36, 2},
      {'I', "References:", 56, 2},
      {'S', "Job:", 56, 6},
      {'I', "How much u courier a week  :", 39, 6},
      {'I', "Can u call 4 free          :", 39, 6},
      {'I', "Can u call LD              :", 39, 6},
      {'I', "Why do u want to join:", 45, 6},
      {'I', "                     :", 45, 6},
      {'I', "                     :", 45, 6},
  };
  EXPECT_EQ(ItemCount, 15);
  EXPECT_EQ(CurrentItem, 1);
  for (int k = 1; k <= kMaxItems; ++k) {
    SCOPED_TRACE("item " + std::to_string(k));
    const FormItem& item = Item(k);
    const Row& row = rows[k - 1];
    EXPECT_EQ(item.Kind, row.kind);
    EXPECT_EQ(Str(item.Caption.View()), row.caption);
    EXPECT_EQ(item.MaxLength, row.maxLength);
    EXPECT_EQ(item.OptionCount, row.optionCount);
    EXPECT_EQ(item.Selected, 1);
    EXPECT_EQ(item.Value.Length(), 0);
    EXPECT_EQ(item.CaptionX, 0);
    EXPECT_EQ(item.CaptionY, 0);
    EXPECT_EQ(item.InputX, 0);
    EXPECT_EQ(item.InputY, 0);
    // Goes over all the option slots, past OptionCount too, so a position left in an unused slot
    // is noticed.
    for (const OptionSlot& option : item.Options) {
      EXPECT_EQ(option.X, 0);
      EXPECT_EQ(option.Y, 0);
    }
  }
}

TEST_F(FormItemsTest, ChoiceTextsIncludingCarriedOverOnes) {
  struct Row {
    // Both ends are inclusive: these items share one set of choice texts.
    int first, last;
    const char* texts[6];
  };
  const Row rows[] = {
      {1, 2, {"", "", "", "", "", ""}},
      {3, 3, {"<18", "18-25", ">25", "", "", ""}},
      // Item 4 has two choices; ">25" is left over from item 3.
      {4, 8, {"Male", "Female", ">25", "", "", ""}},
      {9, 15, {"Courier", "Sysop", "Supplier", "Cracker", "Coder", "Artist"}},
  };
  for (const Row& row : rows) {
    for (int k = row.first; k <= row.last; ++k) {
      // Compares six slots whatever OptionCount says; stopping at the count of 2 for item 4 would
      // miss its third text.
      for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE("item " + std::to_string(k) + " choice " + std::to_string(i));
        EXPECT_EQ(Str(Option(Item(k), i).Text.View()), row.texts[i - 1]);
      }
    }
  }
}

// The template ends up equal to item 15, including the six choice texts last set for item 9,
// though item 15 is a text input.
TEST_F(FormItemsTest, TemplateKeepsTheLastItem) {
  const FormItem& last = Item(15);
  EXPECT_EQ(ItemTemplate.Kind, 'I');
  EXPECT_EQ(Str(ItemTemplate.Caption.View()), Str(last.Caption.View()));
  EXPECT_EQ(ItemTemplate.MaxLength, 45);
  EXPECT_EQ(ItemTemplate.Selected, 1);
  EXPECT_EQ(ItemTemplate.OptionCount, 6);
  EXPECT_EQ(Str(Option(ItemTemplate, 6).Text.View()), "Artist");
  EXPECT_EQ(ItemTemplate.Value.Length(), 0);
  EXPECT_EQ(ItemTemplate.InputX, 0);
  EXPECT_EQ(ItemTemplate.CaptionY, 0);
}

// A run that ends and starts again in the same process (tests, a front end's
// restart) must find the table as the first fill left it, with nothing of the
// answers, choices or focus before.
TEST_F(FormItemsTest, FillAfterClearingIsTheFirstFillWhateverCameBetween) {
  // Takes the raw bytes of the objects, so padding and characters behind a string's current length
  // count as well. A clear that only reset lengths would leave parts of "answer" behind and fail
  // the comparison.
  auto bytes = [] {
    std::string b(reinterpret_cast<const char*>(&Items), sizeof Items);
    b.append(reinterpret_cast<const char*>(&ItemTemplate), sizeof ItemTemplate);
    b.append(reinterpret_cast<const char*>(&ItemCount), sizeof ItemCount);
    b.append(reinterpret_cast<const char*>(&CurrentItem), sizeof CurrentItem);
    return b;
  };
  const std::string first = bytes();
  for (int k = 1; k <= kMaxItems; ++k) {
    Item(k).Value = "answer";
    Item(k).Selected = 3;
    Item(k).InputX = 77;
  }
  ItemTemplate.Value = "left over";
  CurrentItem = 12;
  // Shrinks the count too, so the refill has to bring back all 15 items and not just the first.
  ItemCount = 1;
  ItemsClearState();
  FillItems();
  EXPECT_EQ(bytes(), first);
}

}  // namespace
