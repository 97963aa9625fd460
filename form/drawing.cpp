#include "form/drawing.h"

#include "screen/text_screen.h"

namespace {

// Code page 437 line and mark characters.
constexpr Byte kTopLeft = 0xDA;
constexpr Byte kTopRight = 0xBF;
constexpr Byte kBottomLeft = 0xC0;
constexpr Byte kBottomRight = 0xD9;
constexpr Byte kHorizontal = 0xC4;
constexpr Byte kVertical = 0xB3;
constexpr Byte kTeeDown = 0xC2;
constexpr Byte kCheckMark = 0xFB;

// Where DrawForm puts each item: column and row given to DrawItem.
struct ItemPlace {
  Integer Column;
  Integer Row;
};
constexpr ItemPlace kLayout[kMaxItems] = {
    {5, 5},  {40, 5}, {5, 7},  {40, 7},  {5, 9},  {40, 9},  {5, 11}, {5, 13},
    {5, 15}, {5, 17}, {5, 18}, {5, 19}, {5, 21}, {5, 22}, {5, 23},
};

// Lines and marks go out one character per text.
void WriteChar(Byte ch) {
  String text;
  text.Append(ch);
  WriteText(text);
}

Integer Add(Integer a, int b) { return static_cast<Integer>(a + b); }

// Choices exist only in slots 1 to 6 and jobs only as columns 1 to 6 of the
// question table; no caller hands over anything else, so a number outside
// them is simply not acted on.
bool InSlots(Integer n) { return n >= 1 && n <= 6; }

}  // namespace

void DrawFrame() {
  SetColor(8);
  MoveTo(1, 1);
  WriteChar(kTopLeft);
  for (int i = 1; i <= 78; ++i) WriteChar(kHorizontal);
  WriteChar(kTopRight);

  MoveTo(1, 25);
  WriteChar(kBottomLeft);
  for (int i = 1; i <= 78; ++i) WriteChar(kHorizontal);
  WriteChar(kBottomRight);

  for (Integer row = 2; row <= 24; ++row) {
    MoveTo(1, row);
    WriteChar(kVertical);
    MoveTo(80, row);
    WriteChar(kVertical);
  }

  MoveTo(25, 2);
  WriteChar(kVertical);
  SetColor(14);
  WriteText(".: vANTORiX Member Applyment! :.");
  SetColor(8);
  WriteChar(kVertical);

  MoveTo(25, 1);
  WriteChar(kTeeDown);
  MoveTo(25, 3);
  WriteChar(kBottomLeft);
  MoveTo(58, 1);
  WriteChar(kTeeDown);
  MoveTo(58, 3);
  WriteChar(kBottomRight);

  MoveTo(26, 3);
  for (int i = 1; i <= 32; ++i) WriteChar(kHorizontal);

  // The help line sits in the bottom border, over the line drawn there.
  SetColor(12);
  MoveTo(10, 25);
  WriteText("Use Up, Down, Left, Right key to select, press ESC to continiue");
}

void DrawItem(FormItem& item, Integer column, Integer row) {
  SetColor(10);
  MoveTo(column, row);
  WriteText(item.Caption);
  item.CaptionX = column;
  item.CaptionY = row;

  Integer c = Add(column, item.Caption.Length() + 2);
  SetColor(3);
  if (item.Kind == 'S') {
    for (Integer i = 1; i <= item.OptionCount; ++i) {
      OptionSlot& option = Option(item, i);
      MoveTo(c, row);
      SetColor(3);
      WriteText("[ ]");
      option.X = Add(c, 1);
      option.Y = row;
      SetColor(15);
      WriteText(option.Text);
      c = Add(c, option.Text.Length() + 5);
    }
  } else {
    MoveTo(c, row);
    item.InputX = Add(c, 1);
    item.InputY = row;
    SetColor(3);
    WriteText("[");
    for (Integer i = 1; i <= item.MaxLength; ++i) WriteText(".");
    WriteText("]");
  }
}

void SelectOption(FormItem& item, Integer n) {
  // The job questions follow the job item only while it has the focus.
  if (CurrentItem == 9 && InSlots(n)) {
    SetColor(10);
    for (int r = 1; r <= 3; ++r) {
      FormItem& question = Item(9 + r);
      question.Caption = JobQuestions[r - 1][n - 1];
      MoveTo(question.CaptionX, question.CaptionY);
      WriteText(question.Caption);
    }
  }

  if (item.Kind == 'S') {
    if (InSlots(item.Selected)) {
      const OptionSlot& old = Option(item, item.Selected);
      SetColor(0);
      MoveTo(old.X, old.Y);
      WriteText(" ");
    }
    if (InSlots(n)) {
      const OptionSlot& chosen = Option(item, n);
      SetColor(11);
      MoveTo(chosen.X, chosen.Y);
      WriteChar(kCheckMark);
      MoveTo(chosen.X, chosen.Y);  // the cursor rests on the mark
      item.Selected = n;
    }
  } else if (item.Kind == 'I') {
    SetColor(11);
    MoveTo(item.InputX, item.InputY);
    WriteText(item.Value);
  }
}

void DrawForm() {
  for (int k = 1; k <= kMaxItems; ++k) DrawItem(Item(k), kLayout[k - 1].Column, kLayout[k - 1].Row);
  for (int k = 1; k <= kMaxItems; ++k) SelectOption(Item(k), Item(k).Selected);
  // Showing the focused item once more leaves the cursor on it.
  if (CurrentItem >= 1 && CurrentItem <= kMaxItems) {
    SelectOption(Item(CurrentItem), Item(CurrentItem).Selected);
  }
}
