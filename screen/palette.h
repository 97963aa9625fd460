// Palette effects on DAC entries 0-63, the colours text mode shows.
#pragma once

#include "screen/types.h"

// 65 entries of red, green, blue (6-bit); entries 0-63 stand for DAC 0-63,
// entry 64 for none.
struct PaletteBuffer {
  Byte Entry[65][3];
};
static_assert(sizeof(PaletteBuffer) == 195);

extern PaletteBuffer* TextPalette;
extern PaletteBuffer* FlashPalette;

void NewPalette(PaletteBuffer*& buffer);
void DisposePalette(PaletteBuffer*& buffer);
void LoadPalette(const PaletteBuffer* buffer);
void ReadPalette(PaletteBuffer* buffer);
void FadeTo(Byte level, const PaletteBuffer* buffer);
void CrossFade(const PaletteBuffer* from, const PaletteBuffer* to);
void LightSweep();

void PaletteClearState();
