// The questionnaire table as FillItems leaves it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "form/items.h"

namespace {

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
    for (const OptionSlot& option : item.Options) {
      EXPECT_EQ(option.X, 0);
      EXPECT_EQ(option.Y, 0);
    }
  }
}

TEST_F(FormItemsTest, ChoiceTextsIncludingCarriedOverOnes) {
  struct Row {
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
      for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE("item " + std::to_string(k) + " choice " + std::to_string(i));
        EXPECT_EQ(Str(Option(Item(k), i).Text.View()), row.texts[i - 1]);
      }
    }
  }
}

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

TEST(JobQuestionsTest, EveryEntryHas28CharactersWithTheColonLast) {
  // Spaces between question and colon, row 1 to 3, as the table pads them.
  const int spaces[6][3] = {{2, 10, 14}, {10, 5, 1}, {10, 6, 12}, {13, 13, 0}, {1, 0, 0}, {0, 7, 0}};
  for (int r = 1; r <= 3; ++r) {
    for (int j = 1; j <= 6; ++j) {
      SCOPED_TRACE("row " + std::to_string(r) + " job " + std::to_string(j));
      const std::string entry = Str(JobQuestions[r - 1][j - 1].View());
      ASSERT_EQ(entry.size(), 28u);
      EXPECT_EQ(entry.back(), ':');
      const std::size_t question = entry.find_last_not_of(" :") + 1;
      EXPECT_EQ(static_cast<int>(27 - question), spaces[j - 1][r - 1]);
      EXPECT_NE(entry[0], ' ');
    }
  }
}

TEST(JobQuestionsTest, QuestionsOfEachJob) {
  const char* const expected[6][3] = {
      {"How much u courier a week  :", "Can u call 4 free          :", "Can u call LD              :"},
      {"Board / site name          :", "Board number / IP addr     :", "Number of nodes/users/gigs :"},
      {"What can u supply          :", "How much can u supply      :", "How do u supply            :"},
      {"How good are u             :", "How fast are u             :", "Your expiriences (years...):"},
      {"What language do u code in :", "What do u code (demos,appz):", "Your expiriences (years...):"},
      {"What type of art (VGA,ANSi):", "How many arts a week       :", "Your expiriences (years...):"},
  };
  for (int j = 1; j <= 6; ++j) {
    for (int r = 1; r <= 3; ++r) {
      EXPECT_EQ(Str(JobQuestions[r - 1][j - 1].View()), expected[j - 1][r - 1]) << "row " << r << " job " << j;
    }
  }
}

TEST_F(FormItemsTest, ClearStateZeroesTheTable) {
  ItemsClearState();
  EXPECT_EQ(ItemCount, 0);
  EXPECT_EQ(CurrentItem, 0);
  for (FormItem* item : {&Item(1), &Item(9), &Item(15), &ItemTemplate}) {
    EXPECT_EQ(item->Kind, 0);
    EXPECT_EQ(item->Caption.Length(), 0);
    EXPECT_EQ(item->MaxLength, 0);
    EXPECT_EQ(item->OptionCount, 0);
    EXPECT_EQ(item->Selected, 0);
    EXPECT_EQ(Option(*item, 1).Text.Length(), 0);
  }
}

}  // namespace
