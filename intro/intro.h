// The intro picture and its display in planar 256-colour mode.
#pragma once

#include <cstddef>

#include "screen/types.h"

// Entries are red, green, blue, each 0 to 63: OpenPicture drops the low two bits of the file's 8,
// and LoadPalette256 sends them on unchanged.
struct Palette256 {
  Byte Entry[256][3];
};

struct PictureInfo {
  // Points into the bytes given to OpenPicture, which must outlive it.
  const Byte* Pixels;
  Word Width;
  Word Height;
  Palette256* Palette;
};

extern const unsigned char PictureData[];
extern const std::size_t PictureDataSize;

void ShowIntro();
void SetPlanarMode();
PictureInfo* OpenPicture(const Byte* picture);
void DrawPicture(const Byte* pixels, Byte page);
void LoadPalette256(const Palette256* palette);
void FadeTo256(Byte level, const Palette256* palette);
void NewPalette256(Palette256*& palette);
void DisposePalette256(Palette256*& palette);
