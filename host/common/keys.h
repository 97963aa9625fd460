// Keys as the PC's BIOS stores them, from what hosts are given: physical
// keys with their modifiers, typed characters (in UTF-8 or as code points)
// and the US layout's scan codes. The script language, the terminal, the
// window, the page and the fuzzers all turn their input into key words here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The set-1 scan code of the US-layout key that types the ASCII character
// `c` (shifted or not); 0 when there is none.
std::uint8_t UsScanCode(std::uint8_t c);

// A typed character: its code page 437 byte with the US-layout scan code of
// the key that gives it (0 where no key of that layout does). None for NUL
// and for characters code page 437 lacks.
std::optional<std::uint16_t> KeyWordForCharacter(char32_t code_point);

// The physical keys of a PC's enhanced keyboard, as a host names them by
// its own key codes (an SDL scancode, a KeyboardEvent.code).
enum class PcKey : std::uint8_t {
  kNone,  // a key the PC lacks, or a modifier
  // Keys that type no character of their own.
  kEscape, kBackspace, kTab, kEnter,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kInsert, kHome, kPageUp, kDelete, kEnd, kPageDown, kUp, kLeft, kRight, kDown,
  kKpMinus, kKpPlus, kKpMultiply, kKpDivide, kKpEnter,
  // Keypad keys that are cursor keys or digits by Num Lock.
  kKp7, kKp8, kKp9, kKp4, kKp5, kKp6, kKp1, kKp2, kKp3, kKp0, kKpDecimal,
  // The main block's keys other than the letters, as the US layout has them.
  kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9, kDigit0,
  kMinus, kEqual, kBracketLeft, kBracketRight, kSemicolon, kQuote, kBackquote, kBackslash,
  kIntlBackslash,  // the ISO key beside left Shift
  kComma, kPeriod, kSlash, kSpace,
  kLetter,  // A to Z
};

// Modifier state of a key press, as the PC's keyboard handler weighs it.
struct PcModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // Alt, not AltGr
  bool num_lock = false;
};

// What a key press gives the machine.
struct PcKeyPress {
  enum class Kind {
    kWord,   // `word` goes to the keyboard
    kTyped,  // the key types a character: the host's layout says which
    kNone,   // a PC key in a combination the BIOS stores nothing for
  };
  Kind kind = Kind::kNone;
  std::uint16_t word = 0;
};

// The word the PC/AT BIOS keyboard handler stores for `key` pressed with
// `mods`. `letter` ('a' to 'z') is the letter a kLetter key has in the
// host's layout, which Ctrl and Alt combine with. Ctrl and Alt together are
// AltGr on some hosts: the layout's character.
PcKeyPress PcKeyDown(PcKey key, char letter, const PcModifiers& mods);

// The keys a key script names, each a key of the PC's keyboard pressed: the
// script's names, its messages and the usage text all come from this table.
// The arrows are the keypad's (Num Lock off), as the keyboard handler stores
// them without the enhanced keyboard's marker.
struct NamedKey {
  std::string_view name;
  PcKey key;
  PcModifiers mods;
  char letter;  // kLetter's letter; for a key that types, the character
};
std::span<const NamedKey> NamedKeys();
// The word a named key gives; none for a name not in the table.
std::optional<std::uint16_t> NamedKeyWord(std::string_view name);
// The names, in the table's order, a space between two.
std::string NamedKeyNames();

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
