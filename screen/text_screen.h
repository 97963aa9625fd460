// Text screen primitives: direct writes to the text page, the hardware
// cursor, smooth scrolling and the retrace wait.
#pragma once

#include "screen/types.h"

extern Word CursorOffset;  // cell at which WriteText puts its next character
extern Byte TextColor;     // attribute WriteText writes
extern Byte FlashMode;     // not 0: SetColor gives 15 whatever is asked

void ClearScreen();
void PlaceCursor(Word cell);
void MoveTo(Integer column, Integer row);
void WriteText(String text);
void SetColor(Byte color);
void WaitRetrace();
void SetStartAddress(Word address);
void SetPresetRowScan(Byte value);
void ScrollTo(Word line);

void TextScreenClearState();
