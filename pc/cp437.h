// Code page 437: the PC's character set, and its Unicode equivalents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pc {

// Unicode code point of each code page 437 byte as the VGA shows it (the
// control range 0x01-0x1F and 0x7F as their graphic symbols; 0x00 as U+0000).
extern const std::array<char32_t, 256> kCp437ToUnicode;

// The code page 437 byte for a code point, if there is one.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

// UTF-8 of the glyph of a byte; 0x00 comes out as a space.
std::string Cp437ToUtf8(std::uint8_t byte);

}  // namespace pc
