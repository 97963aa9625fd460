#include "screen/text_screen.h"

#include "pc/pc.h"
#include "screen/display.h"

Word CursorOffset;
Byte TextColor;
Byte FlashMode;

namespace {

constexpr Word kCellsPerRow = 80;
constexpr Word kScanLinesPerRow = 16;
// Rows 1-200: the form page, the prompt page and everything below them that
// a start address could ever bring into view.
constexpr Word kClearedBytes = 32000;

constexpr Byte kCrtcPresetRowScan = 0x08;
constexpr Byte kCrtcStartHigh = 0x0C;
constexpr Byte kCrtcStartLow = 0x0D;
constexpr Byte kCrtcCursorHigh = 0x0E;
constexpr Byte kCrtcCursorLow = 0x0F;

Byte HighByte(Word value) { return static_cast<Byte>(value >> 8); }
Byte LowByte(Word value) { return static_cast<Byte>(value & 0xFF); }

void WriteCrtc(Byte index, Byte value) {
  pc::Out8(kCrtcIndex, index);
  pc::Out8(kCrtcData, value);
}

}  // namespace

void ClearScreen() {
  for (Word i = 0; i < kClearedBytes; ++i) pc::Poke8(kTextSegment, i, 0);
}

void PlaceCursor(Word cell) {
  WriteCrtc(kCrtcCursorHigh, HighByte(cell));
  WriteCrtc(kCrtcCursorLow, LowByte(cell));
}

void MoveTo(Integer column, Integer row) {
  CursorOffset = static_cast<Word>((row - 1) * 80 + column - 1);
  PlaceCursor(CursorOffset);
}

void WriteText(String text) {
  for (Integer i = 1; i <= text.Length(); ++i) {
    const Word at = static_cast<Word>(CursorOffset * 2);
    pc::Poke8(kTextSegment, static_cast<Word>(at + 1), TextColor);
    pc::Poke8(kTextSegment, at, text[i]);
    ++CursorOffset;
  }
  PlaceCursor(CursorOffset);
}

void SetColor(Byte color) { TextColor = FlashMode != 0 ? Byte{15} : color; }

// Returns as the retrace ends, so whatever the caller does next lands at the
// top of a fresh frame.
void WaitRetrace() {
  while ((pc::In8(kInputStatus1) & kStatusRetrace) == 0) {
  }
  while ((pc::In8(kInputStatus1) & kStatusRetrace) != 0) {
  }
}

void SetStartAddress(Word address) {
  pc::Out16(kCrtcIndex, static_cast<Word>(kCrtcStartHigh | HighByte(address) << 8));
  pc::Out16(kCrtcIndex, static_cast<Word>(kCrtcStartLow | LowByte(address) << 8));
}

// The whole register is written: byte panning (bits 5-6) is never used.
void SetPresetRowScan(Byte value) { WriteCrtc(kCrtcPresetRowScan, value); }

// The CRTC latches both values at the next frame's start, so they are written
// straight away and the wait after them makes each step exactly one frame.
void ScrollTo(Word line) {
  SetStartAddress(static_cast<Word>(line / kScanLinesPerRow * kCellsPerRow));
  SetPresetRowScan(static_cast<Byte>(line % kScanLinesPerRow));
  WaitRetrace();
}

void TextScreenClearState() {
  CursorOffset = 0;
  TextColor = 0;
  FlashMode = 0;
}
