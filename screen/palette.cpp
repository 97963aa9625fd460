#include "screen/palette.h"

#include <cmath>
#include <cstring>

#include "app/keyboard.h"
#include "pc/pc.h"
#include "screen/display.h"
#include "screen/text_screen.h"

PaletteBuffer* TextPalette;
PaletteBuffer* FlashPalette;

namespace {

constexpr Word kBufferSize = sizeof(PaletteBuffer);
constexpr int kShownEntries = 64;  // entry 64 never reaches the DAC
constexpr int kAllEntries = 65;
constexpr Byte kMaxLevel = 63;

// DAC entry 63 is what text colour 15 shows, the only colour of the form
// while the sweep runs.
constexpr Byte kSweepEntry = 63;
constexpr Word kSweepBarLines = 63;
constexpr Word kLastSweepPosition = 400;
constexpr Word kLastLine = 399;

void SetSweepEntry(Byte grey) {
  pc::Out8(kDacWriteIndex, kSweepEntry);
  pc::Out8(kDacData, grey);
  pc::Out8(kDacData, grey);
  pc::Out8(kDacData, grey);
}

bool StatusBit(Byte bit) { return (pc::In8(kInputStatus1) & bit) != 0; }

}  // namespace

void NewPalette(PaletteBuffer*& buffer) {
  buffer = static_cast<PaletteBuffer*>(pc::GetMem(kBufferSize));
}

void DisposePalette(PaletteBuffer*& buffer) { pc::FreeMem(buffer, kBufferSize); }

void LoadPalette(const PaletteBuffer* buffer) {
  pc::Out8(kDacWriteIndex, 0);
  for (int i = 0; i < kShownEntries; ++i) {
    for (int c = 0; c < 3; ++c) pc::Out8(kDacData, buffer->Entry[i][c]);
  }
}

void ReadPalette(PaletteBuffer* buffer) {
  pc::Out8(kDacReadIndex, 0);
  for (int i = 0; i < kShownEntries; ++i) {
    for (int c = 0; c < 3; ++c) buffer->Entry[i][c] = pc::In8(kDacData);
  }
}

void FadeTo(Byte level, const PaletteBuffer* buffer) {
  PaletteBuffer* scaled;
  NewPalette(scaled);
  std::memcpy(scaled, buffer, kBufferSize);
  for (int i = 0; i < kAllEntries; ++i) {
    for (int c = 0; c < 3; ++c) {
      const Integer product = static_cast<Integer>(buffer->Entry[i][c] * level);
      scaled->Entry[i][c] = static_cast<Byte>(product / kMaxLevel);
    }
  }
  LoadPalette(scaled);
  DisposePalette(scaled);
}

// The blend is done in floating point and rounded to nearest with halves to
// even; every term is a multiple of 1/64 and so exact, and an exact half such
// as 31.5 goes to 32 while 2.5 goes to 2.
void CrossFade(const PaletteBuffer* from, const PaletteBuffer* to) {
  PaletteBuffer* blend;
  NewPalette(blend);
  for (int p = 0; p <= 64; ++p) {
    for (int i = 0; i < kAllEntries; ++i) {
      for (int c = 0; c < 3; ++c) {
        const double value = from->Entry[i][c] * ((64 - p) / 64.0) + (to->Entry[i][c] * p) / 64.0;
        blend->Entry[i][c] = static_cast<Byte>(std::nearbyint(value));
      }
    }
    LoadPalette(blend);
    WaitRetrace();
  }
  DisposePalette(blend);
}

// A raster effect on DAC entry 63: each frame, from scan line b + 1 on, the
// entry is dimmed by one step a line for 63 lines, and set white again during
// the frame's last line. Lines are counted with interrupts off, so that no
// keyboard or timer interrupt makes the count miss a line; the keyboard is
// looked at between frames only, in the moment interrupts are back on.
void LightSweep() {
  Word b = 0;
  Word j;
  Byte k;
  pc::DisableInterrupts();
  for (;;) {
    pc::EnableInterrupts();
    if (BiosKeyWaiting()) break;
    pc::DisableInterrupts();
    j = 0;
    k = 0;
    while (!StatusBit(kStatusRetrace)) {
    }
    b = static_cast<Word>(b + 2);
    if (b > kLastSweepPosition) break;
    for (;;) {
      ++j;
      if (j > kLastLine) {
        SetSweepEntry(kMaxLevel);
        break;
      }
      // Blanking, then the start of line j's display (the retrace's
      // blanking lets the first test through at once).
      while (!StatusBit(kStatusDisplayOff)) {
      }
      while (StatusBit(kStatusDisplayOff)) {
      }
      if (b < j && j <= static_cast<Word>(b + kSweepBarLines)) {
        SetSweepEntry(static_cast<Byte>(kMaxLevel - k));
        ++k;
      }
    }
  }
  pc::EnableInterrupts();
}

void PaletteClearState() {
  TextPalette = nullptr;
  FlashPalette = nullptr;
}
