// The text-mode font: 256 glyphs of 8x16 dots in code page 437 order.
#pragma once

#include <cstdint>

namespace pc {

// Row r of character c is kVgaFont[c][r]; bit 7 is the leftmost dot. The build
// generates it from the VGA-style console fonts of console-setup-linux
// (tools/fontgen.cpp).
extern const std::uint8_t kVgaFont[256][16];

}  // namespace pc
