// The questionnaire table: fifteen items, each a caption with a typed answer
// or with a choice.
#pragma once

#include "screen/types.h"

struct OptionSlot {
  Integer X;        // column of the mark cell between "[" and "]"
  Integer Y;        // row of the mark cell
  PString<20> Text;
};

struct FormItem {
  OptionSlot Options[6];  // the program indexes them 1 to 6: Options[i - 1]
  Integer OptionCount;
  Integer Selected;
  PString<40> Caption;
  PString<60> Value;
  Integer MaxLength;
  Integer InputY;
  Integer InputX;
  Integer CaptionX;
  Integer CaptionY;
  char Kind;  // 'I' input, 'S' choice
};

inline constexpr int kMaxItems = 15;

extern FormItem Items[kMaxItems];  // item k is Items[k - 1]
extern FormItem ItemTemplate;
extern Integer ItemCount;
extern Integer CurrentItem;

// JobQuestions[r - 1][j - 1]: caption of item 9 + r for job j.
extern const PString<35> JobQuestions[3][6];

// 1-based access, as the program counts items and choices.
inline FormItem& Item(int k) { return Items[k - 1]; }
inline OptionSlot& Option(FormItem& item, int i) { return item.Options[i - 1]; }

void FillItems();
void ItemsClearState();
