#include "form/keys.h"

#include "app/keyboard.h"
#include "form/drawing.h"
#include "form/items.h"
#include "screen/text_screen.h"

namespace {

Integer Add(Integer a, int b) { return static_cast<Integer>(a + b); }

// Answers are changed only at their end: a character is appended within the
// item's limit, Backspace takes the last one back.
void EditAnswer(FormItem& item, Byte c) {
  SetColor(11);
  String s = item.Value;
  if (c == kcBackspace && s.Length() > 0) {
    MoveTo(Add(item.InputX, s.Length() - 1), item.InputY);
    SetColor(3);
    WriteText(".");
    s.DeleteLast();
    MoveTo(Add(item.InputX, s.Length()), item.InputY);  // on the dot just written
  } else if (c != kcBackspace && s.Length() < item.MaxLength) {
    s.Append(c);
    MoveTo(Add(item.InputX, s.Length() - 1), item.InputY);
    String typed;
    typed.Append(c);
    WriteText(typed);
  } else {
    // Nothing to erase or no room left: only show where the answer ends.
    MoveTo(Add(item.InputX, s.Length()), item.InputY);
  }
  item.Value = s;
}

}  // namespace

void HandleKey() {
  const Word code = KeyEvent.KeyCode;

  if ((code == kbDown || code == kbEnter) && CurrentItem < ItemCount) {
    CurrentItem = Add(CurrentItem, 1);
    SelectOption(Item(CurrentItem), Item(CurrentItem).Selected);
    return;
  }
  if (code == kbEnter) return;  // Enter on the last item goes nowhere
  if (code == kbUp && CurrentItem > 1) {
    CurrentItem = Add(CurrentItem, -1);
    SelectOption(Item(CurrentItem), Item(CurrentItem).Selected);
    return;
  }

  if (CurrentItem < 1 || CurrentItem > kMaxItems) return;  // no table yet
  FormItem& item = Item(CurrentItem);
  if (code == kbLeft && item.Selected > 1 && item.Kind == 'S') {
    SelectOption(item, Add(item.Selected, -1));
    return;
  }
  if (code == kbRight && item.Selected < item.OptionCount && item.Kind == 'S') {
    SelectOption(item, Add(item.Selected, 1));
    return;
  }
  if (item.Kind != 'I') return;

  // Character 31 is the lowest that is typed; 8 is Backspace.
  const Byte c = KeyEvent.CharCode();
  if (c == 0 || (c <= 30 && c != kcBackspace)) return;
  EditAnswer(item, c);
}
