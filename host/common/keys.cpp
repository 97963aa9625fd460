#include "host/common/keys.h"

#include "pc/cp437.h"

namespace host {

std::uint8_t UsScanCode(std::uint8_t c) {
  // Rows of the main block, each key listed unshifted then shifted.
  struct Key {
    char plain, shifted;
    std::uint8_t scan;
  };
  static constexpr Key kKeys[] = {
      {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
      {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
      {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
      {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13},
      {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
      {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
      {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
      {'g', 'G', 0x22}, {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25},
      {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
      {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
      {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32},
      {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
  };
  for (const Key& k : kKeys) {
    if (static_cast<unsigned char>(k.plain) == c || static_cast<unsigned char>(k.shifted) == c) {
      return k.scan;
    }
  }
  return 0;
}

std::optional<std::uint16_t> KeyWordForCharacter(char32_t code_point) {
  if (code_point == 0) return std::nullopt;  // no key types a NUL character
  const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(code_point);
  if (!byte) return std::nullopt;
  const std::uint8_t scan = code_point < 0x80 ? UsScanCode(*byte) : 0;
  return static_cast<std::uint16_t>((scan << 8) | *byte);
}

Utf8 DecodeUtf8(std::string_view text, std::size_t* pos, char32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*pos);
  std::size_t length;
  char32_t cp;
  if (lead < 0x80) {
    ++*pos;
    *code_point = lead;
    return Utf8::kCharacter;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07u;
  } else {
    ++*pos;  // cannot start a character
    return Utf8::kMalformed;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (*pos + k >= text.size()) return Utf8::kIncomplete;
    const unsigned char c = byte(*pos + k);
    if ((c & 0xC0) != 0x80) {
      *pos += k;
      return Utf8::kMalformed;
    }
    cp = (cp << 6) | (c & 0x3Fu);
  }
  *pos += length;
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Utf8::kMalformed;
  *code_point = cp;
  return Utf8::kCharacter;
}

}  // namespace host
