#include "form/application.h"

#include "form/items.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"

namespace {

// One write statement of the run-time library's text files, checked at once:
// a failed write ends the program there.
template <int N>
void Write(pc::TextFile& file, const PString<N>& text) {
  pc::IoCheck(pc::FileWrite(file, text.Ch, text.Len));
}

// A write whose text ends the line.
template <int N>
void WriteLine(pc::TextFile& file, const PString<N>& text) {
  String line = text;
  line.Append('\r');
  line.Append('\n');
  Write(file, line);
}

void WriteItemLine(pc::TextFile& file, FormItem& item) {
  if (item.Kind == 'I') {
    Write(file, item.Caption);
    Write(file, PString<1>(" "));
    WriteLine(file, item.Value);
  } else if (item.Kind == 'S') {
    // The choice follows the caption with no blank between them.
    Write(file, item.Caption);
    if (item.Selected >= 1 && item.Selected <= 6) {
      WriteLine(file, Option(item, item.Selected).Text);
    } else {
      WriteLine(file, PString<1>());
    }
  }
}

}  // namespace

void WriteApplication(String fileName) {
  pc::TextFile file;
  pc::IoCheck(pc::FileCreate(file, reinterpret_cast<const char*>(fileName.Ch), fileName.Len));
  for (Integer i = 1; i <= ItemCount && i <= kMaxItems; ++i) WriteItemLine(file, Item(i));
  WriteLine(file, PString<1>());
  pc::IoCheck(pc::FileClose(file));

  // The prompt page fades out where it is; the closing screen is put up
  // while everything is black and then shown at once.
  for (Integer level = 63; level >= 0; --level) {
    FadeTo(static_cast<Byte>(level), TextPalette);
    WaitRetrace();
  }
  ScrollTo(0);
  ClearScreen();
  MoveTo(11, 23);
  SetColor(11);
  WriteText("File created succesefuly, send it to one of the members!");
  SetColor(12);
  MoveTo(31, 24);
  WriteText("Coded by Kelvor");
  FadeTo(63, TextPalette);

  // Leave DOS's console in its usual grey; its one character lands where the
  // console cursor was left by the mode set, the top-left corner.
  pc::ConsoleSetTextColor(7);
  pc::ConsoleWriteChar(' ');
}
