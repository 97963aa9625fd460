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

// The frame the machine has just completed (call from the frame hook, or after
// IdleFrame): 720x400 in text mode, 320x200 in mode 0x13. Each scan line is
// coloured with the DAC as it stood for that line.
void RenderFrame(const Machine& machine, RgbFrame& out);

}  // namespace pc
