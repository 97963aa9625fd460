// Keys as the PC's BIOS stores them, from what hosts are given: typed
// characters (in UTF-8 or as code points) and the US layout's scan codes.
// The script language, the terminal, the window, the page and the fuzzers all
// turn their input into key words here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// The set-1 scan code of the US-layout key that types the ASCII character
// `c` (shifted or not); 0 when there is none.
std::uint8_t UsScanCode(std::uint8_t c);

// A typed character: its code page 437 byte with the US-layout scan code of
// the key that gives it (0 where no key of that layout does). None for NUL
// and for characters code page 437 lacks.
std::optional<std::uint16_t> KeyWordForCharacter(char32_t code_point);

enum class Utf8 {
  kCharacter,   // *code_point is set; *pos is past the sequence
  kMalformed,   // *pos is past the bytes that cannot be part of a character
  kIncomplete,  // the text ends inside a sequence; *pos is where it starts
};
// Decodes the UTF-8 sequence at text[*pos] (pos < text.size()). Overlong
// forms, surrogates and values past U+10FFFF are malformed; a sequence broken
// off by a byte that cannot continue it is dropped up to that byte, which is
// decoded anew.
Utf8 DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* code_point);

}  // namespace host
