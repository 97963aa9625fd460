// What the display shows: the one renderer behind every front end and every
// screenshot.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace pc {

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct RgbFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// A 6-bit DAC component widened to 8 bits: 0 -> 0, 63 -> 255.
constexpr std::uint8_t Widen6(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// A picture as the DAC entries its dots show, a byte a dot, rows top to
// bottom, and the DAC line by line: what the VGA itself holds of a frame.
struct IndexedFrame {
  int width = 0;
  int height = 0;
  // Display lines a row is scanned on: 1 in text mode, 2 in mode 0x13.
  // Row y is coloured with the DAC as it stood for line y * lines_per_row.
  int lines_per_row = 1;
  std::vector<std::uint8_t> entries;
  FramePalette palette;
};

// The frame the machine has just completed (call from the frame hook, or after
// IdleFrame): 720x400 in text mode, 320x200 in mode 0x13. Each scan line is
// coloured with the DAC as it stood for that line.
void RenderFrame(const Machine& machine, RgbFrame& out);
// The same frame as DAC entries: drawn by the same code, so that coloured
// (ColourFrame) it is the picture above, byte for byte.
void RenderFrame(const Machine& machine, IndexedFrame& out);

// The colours of an indexed frame, 8-bit RGB as RenderFrame gives them.
void ColourFrame(const IndexedFrame& frame, RgbFrame& out);

}  // namespace pc
