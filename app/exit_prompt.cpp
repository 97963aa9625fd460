#include "app/exit_prompt.h"

#include "app/keyboard.h"
#include "app/program.h"
#include "form/drawing.h"
#include "form/items.h"
#include "form/keys.h"
#include "screen/text_screen.h"

// The prompt is no dialog of its own: it borrows slot 1 of the table for a
// choice item and lets the form's drawing and key handling run it, with the
// table cut down to that one item.
Byte AskMakeFile() {
  FormItem SavedItems[kMaxItems];
  for (int k = 0; k < kMaxItems; ++k) SavedItems[k] = Items[k];
  const Integer SavedCount = ItemCount;
  ItemCount = 1;
  const Integer SavedCurrent = CurrentItem;
  CurrentItem = 1;

  // Composed on top of whatever the template last held; a choice item of
  // three choices reads none of the other fields.
  Option(ItemTemplate, 1).Text = "Yes";
  Option(ItemTemplate, 2).Text = "No";
  Option(ItemTemplate, 3).Text = "Abort";
  ItemTemplate.Selected = 1;
  ItemTemplate.OptionCount = 3;
  ItemTemplate.Kind = 'S';
  ItemTemplate.Caption = "Make the app file:";
  Item(1) = ItemTemplate;

  // Row 37 is on the page below the form; it comes into view as the twelfth
  // screen row once the view has scrolled down to it.
  DrawItem(Item(1), 18, 37);
  SelectOption(Item(1), 1);

  for (Integer i = 1; i <= 200; ++i) {
    ScrollTo(static_cast<Word>(2 * i));
    PollKeyboard();
  }
  // Tested before each poll, so the last scroll step's key may end it at once.
  while (KeyEvent.CharCode() != kcEnter) {
    TakeKeyEvent();
    HandleKey();
  }
  const Byte Result = static_cast<Byte>(Item(1).Selected);

  for (int k = 0; k < kMaxItems; ++k) Items[k] = SavedItems[k];
  ItemCount = SavedCount;
  CurrentItem = SavedCurrent;
  // Puts the focused item's mark or answer, and the cursor, back on the form
  // page, out of view for now.
  SelectOption(Item(CurrentItem), Item(CurrentItem).Selected);
  return Result;
}
