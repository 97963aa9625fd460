#include "intro/intro.h"

#include <cstring>

#include "app/keyboard.h"
#include "pc/pc.h"
#include "screen/display.h"
#include "screen/text_screen.h"

namespace {

constexpr Word kPaletteSize = sizeof(Palette256);
constexpr Byte kMaxLevel = 63;

constexpr Byte kSeqMapMask = 0x02;
constexpr Byte kSeqMemoryMode = 0x04;
constexpr Byte kCrtcUnderline = 0x14;
constexpr Byte kCrtcModeControl = 0x17;

// Bitmap header fields the intro takes; all little-endian.
constexpr std::size_t kPixelDataOffsetField = 10;
constexpr std::size_t kInfoHeaderSizeField = 14;
constexpr std::size_t kWidthField = 18;
constexpr std::size_t kHeightField = 22;
constexpr std::size_t kFileHeaderSize = 14;

constexpr Word kPictureColumns = 320;
constexpr Word kPictureRows = 196;
constexpr Word kPlaneBytesPerRow = 80;
constexpr Word kPageBytes = 16000;

Word Read16(const Byte* at) { return static_cast<Word>(at[0] | at[1] << 8); }

std::uint32_t Read32(const Byte* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Read-modify-write of an indexed register: the index stays selected for the
// read and the write back.
void ChangeRegister(Word index_port, Byte index, Byte keep, Byte set) {
  pc::Out8(index_port, index);
  const Word data_port = static_cast<Word>(index_port + 1);
  const Byte value = pc::In8(data_port);
  pc::Out8(data_port, static_cast<Byte>((value & keep) | set));
}

}  // namespace

void ShowIntro() {
  SetPlanarMode();
  PictureInfo* info = OpenPicture(PictureData);
  FadeTo256(0, info->Palette);
  WaitRetrace();
  // Drawn on the page in view, which is safe while every colour is black.
  DrawPicture(info->Pixels, 0);
  for (int level = 0; level <= kMaxLevel; ++level) FadeTo256(static_cast<Byte>(level), info->Palette);
  while (!KeyAvailable()) {
  }
  ReadKeyChar();
  for (int level = kMaxLevel; level >= 0; --level) FadeTo256(static_cast<Byte>(level), info->Palette);
}

// Mode 0x13 unchained: four planes addressed separately, 80 bytes a row in
// each, so that one map-mask write serves a whole column of the picture.
void SetPlanarMode() {
  SetVideoMode(0x13);
  // Chain-4 off (bit 3), odd/even off (bit 2 on); bits 4 and 5 cleared too.
  ChangeRegister(kSeqIndex, kSeqMemoryMode, 0xC7, 0x04);
  pc::Out8(kSeqIndex, kSeqMapMask);
  pc::Out8(kSeqData, 0x0F);
  // With all four planes enabled, 64 KB of stores clear all 256 KB.
  for (Word i = 0; i < 16384; ++i) pc::Poke32(kGraphicsSegment, static_cast<Word>(i * 4), 0);
  // Double-word addressing off, byte addressing on.
  ChangeRegister(kCrtcIndex, kCrtcUnderline, 0xBF, 0x00);
  ChangeRegister(kCrtcIndex, kCrtcModeControl, 0xFF, 0x40);
}

// The headers are taken on trust: the carried file is known to be 320 x 196
// in 8 bits with a full colour table.
PictureInfo* OpenPicture(const Byte* picture) {
  auto* info = static_cast<PictureInfo*>(pc::GetMem(static_cast<Word>(sizeof(PictureInfo))));
  info->Pixels = picture + Read32(picture + kPixelDataOffsetField);
  info->Width = Read16(picture + kWidthField);
  info->Height = Read16(picture + kHeightField);
  const Byte* table = picture + kFileHeaderSize + Read32(picture + kInfoHeaderSizeField);
  info->Palette = static_cast<Palette256*>(pc::GetMem(kPaletteSize));
  // Table entries are blue, green, red, unused, 8 bits each; the DAC takes
  // red, green, blue in 6.
  for (int i = 0; i < 256; ++i) {
    info->Palette->Entry[i][0] = static_cast<Byte>(table[4 * i + 2] >> 2);
    info->Palette->Entry[i][1] = static_cast<Byte>(table[4 * i + 1] >> 2);
    info->Palette->Entry[i][2] = static_cast<Byte>(table[4 * i] >> 2);
  }
  return info;
}

// Column by column, so that the plane changes only once a column. Rows are
// copied in stored order: the carried picture is stored top row first.
void DrawPicture(const Byte* pixels, Byte page) {
  const Word base = static_cast<Word>(kPageBytes * page);
  for (Word x = 0; x < kPictureColumns; ++x) {
    const Word mask = static_cast<Word>(1 << (x % 4));
    pc::Out16(kSeqIndex, static_cast<Word>(kSeqMapMask | mask << 8));
    const Byte* source = pixels + x;
    Word dest = static_cast<Word>(base + x / 4);
    for (Word y = 0; y < kPictureRows; ++y) {
      pc::Poke8(kGraphicsSegment, dest, *source);
      source += kPictureColumns;
      dest = static_cast<Word>(dest + kPlaneBytesPerRow);
    }
  }
}

void LoadPalette256(const Palette256* palette) {
  pc::Out8(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) pc::Out8(kDacData, palette->Entry[i][c]);
  }
}

void FadeTo256(Byte level, const Palette256* palette) {
  Palette256* scaled;
  NewPalette256(scaled);
  std::memcpy(scaled, palette, kPaletteSize);
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      const Integer product = static_cast<Integer>(palette->Entry[i][c] * level);
      scaled->Entry[i][c] = static_cast<Byte>(product / kMaxLevel);
    }
  }
  LoadPalette256(scaled);
  DisposePalette256(scaled);
  WaitRetrace();
}

void NewPalette256(Palette256*& palette) { palette = static_cast<Palette256*>(pc::GetMem(kPaletteSize)); }

void DisposePalette256(Palette256*& palette) { pc::FreeMem(palette, kPaletteSize); }
