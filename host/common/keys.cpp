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

namespace {

// The key words of the PC/AT BIOS keyboard handler for keys that type no
// character of their own, by the state it looks at first: Alt, then Ctrl,
// then Shift. 0 where it stores nothing. The enhanced keyboard's grey keys
// carry 0xE0 in the character byte, its keypad Enter and / 0xE0 as the scan
// code (IBM PC AT Technical Reference, keyboard BIOS; the enhanced keys as
// the 101-key keyboard's BIOS extended them).
struct ControlKey {
  PcKey key;
  std::uint16_t normal, shift, ctrl, alt;
};

constexpr ControlKey kControlKeys[] = {
    {PcKey::kEscape, 0x011B, 0x011B, 0x011B, 0x0100},
    {PcKey::kBackspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {PcKey::kTab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {PcKey::kEnter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {PcKey::kF1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {PcKey::kF2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {PcKey::kF3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {PcKey::kF4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {PcKey::kF5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {PcKey::kF6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {PcKey::kF7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {PcKey::kF8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {PcKey::kF9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {PcKey::kF10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {PcKey::kF11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {PcKey::kF12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey block between the main keys and the keypad.
    {PcKey::kInsert, 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {PcKey::kHome, 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {PcKey::kPageUp, 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {PcKey::kDelete, 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {PcKey::kEnd, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {PcKey::kPageDown, 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {PcKey::kUp, 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {PcKey::kLeft, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {PcKey::kRight, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {PcKey::kDown, 0x50E0, 0x50E0, 0x91E0, 0xA000},
    // Keypad keys that Num Lock leaves alone.
    {PcKey::kKpMinus, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {PcKey::kKpPlus, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {PcKey::kKpMultiply, 0x372A, 0x372A, 0x9600, 0x3700},
    {PcKey::kKpDivide, 0xE02F, 0xE02F, 0x9500, 0xA400},
    {PcKey::kKpEnter, 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// Keypad keys that are cursor keys or digits by Num Lock (Shift inverts it).
// With Alt held the BIOS builds a character code from the digits; that is
// not modelled, so those give nothing.
struct KeypadKey {
  PcKey key;
  std::uint16_t cursor, digit, ctrl;
};

constexpr KeypadKey kKeypadKeys[] = {
    {PcKey::kKp7, 0x4700, 0x4737, 0x7700},
    {PcKey::kKp8, 0x4800, 0x4838, 0x8D00},
    {PcKey::kKp9, 0x4900, 0x4939, 0x8400},
    {PcKey::kKp4, 0x4B00, 0x4B34, 0x7300},
    // The centre key is no cursor key: nothing without Num Lock.
    {PcKey::kKp5, 0x0000, 0x4C35, 0x8F00},
    {PcKey::kKp6, 0x4D00, 0x4D36, 0x7400},
    {PcKey::kKp1, 0x4F00, 0x4F31, 0x7500},
    {PcKey::kKp2, 0x5000, 0x5032, 0x9100},
    {PcKey::kKp3, 0x5100, 0x5133, 0x7600},
    {PcKey::kKp0, 0x5200, 0x5230, 0x9200},
    {PcKey::kKpDecimal, 0x5300, 0x532E, 0x9300},
};

// Keys of the main block other than the letters that type characters, and
// the words Ctrl and Alt make of them (0 where the BIOS stores nothing).
// Their scan codes and control characters are those of the US layout's key
// in that place.
struct MainKey {
  PcKey key;
  std::uint16_t ctrl, alt;
};

constexpr MainKey kMainKeys[] = {
    {PcKey::kDigit1, 0, 0x7800},          {PcKey::kDigit2, 0x0300, 0x7900},
    {PcKey::kDigit3, 0, 0x7A00},          {PcKey::kDigit4, 0, 0x7B00},
    {PcKey::kDigit5, 0, 0x7C00},          {PcKey::kDigit6, 0x071E, 0x7D00},
    {PcKey::kDigit7, 0, 0x7E00},          {PcKey::kDigit8, 0, 0x7F00},
    {PcKey::kDigit9, 0, 0x8000},          {PcKey::kDigit0, 0, 0x8100},
    {PcKey::kMinus, 0x0C1F, 0x8200},      {PcKey::kEqual, 0, 0x8300},
    {PcKey::kBracketLeft, 0x1A1B, 0x1A00}, {PcKey::kBracketRight, 0x1B1D, 0x1B00},
    {PcKey::kSemicolon, 0, 0x2700},       {PcKey::kQuote, 0, 0x2800},
    {PcKey::kBackquote, 0, 0x2900},       {PcKey::kBackslash, 0x2B1C, 0x2B00},
    {PcKey::kIntlBackslash, 0, 0},        {PcKey::kComma, 0, 0x3300},
    {PcKey::kPeriod, 0, 0x3400},          {PcKey::kSlash, 0, 0x3500},
    {PcKey::kSpace, 0x3920, 0x3920},
};

PcKeyPress WordOrNone(std::uint16_t word) {
  if (word == 0) return {};
  return {PcKeyPress::Kind::kWord, word};
}

}  // namespace

PcKeyPress PcKeyDown(PcKey key, char letter, const PcModifiers& mods) {
  for (const ControlKey& k : kControlKeys) {
    if (k.key != key) continue;
    if (mods.alt) return WordOrNone(k.alt);
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.shift ? k.shift : k.normal);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.key != key) continue;
    if (mods.alt) return {};
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.num_lock != mods.shift ? k.digit : k.cursor);
  }
  const bool typing = mods.ctrl == mods.alt;
  if (key == PcKey::kLetter) {
    if (typing) return {PcKeyPress::Kind::kTyped};
    // The letter the layout puts on the key, on the key a US layout has it.
    const auto scan = static_cast<std::uint16_t>(UsScanCode(static_cast<std::uint8_t>(letter)) << 8);
    if (mods.alt) return {PcKeyPress::Kind::kWord, scan};
    return {PcKeyPress::Kind::kWord, static_cast<std::uint16_t>(scan | (letter - 'a' + 1))};
  }
  for (const MainKey& k : kMainKeys) {
    if (k.key != key) continue;
    if (typing) return {PcKeyPress::Kind::kTyped};
    return WordOrNone(mods.alt ? k.alt : k.ctrl);
  }
  // Modifiers and keys the PC keyboard lacks: whatever they type, if anything.
  return {PcKeyPress::Kind::kTyped};
}

namespace {
constexpr PcModifiers kPlain{};
constexpr PcModifiers kCtrl{false, true, false, false};
constexpr NamedKey kNamedKeys[] = {
    {"Esc", PcKey::kEscape, kPlain, 0},      {"Enter", PcKey::kEnter, kPlain, 0},
    {"KpEnter", PcKey::kKpEnter, kPlain, 0}, {"Up", PcKey::kKp8, kPlain, 0},
    {"Down", PcKey::kKp2, kPlain, 0},        {"Left", PcKey::kKp4, kPlain, 0},
    {"Right", PcKey::kKp6, kPlain, 0},       {"Backspace", PcKey::kBackspace, kPlain, 0},
    {"Tab", PcKey::kTab, kPlain, 0},         {"Space", PcKey::kSpace, kPlain, ' '},
    {"CtrlM", PcKey::kLetter, kCtrl, 'm'},   {"CtrlBracket", PcKey::kBracketLeft, kCtrl, 0},
};
}  // namespace

std::span<const NamedKey> NamedKeys() { return kNamedKeys; }

std::optional<std::uint16_t> NamedKeyWord(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name != name) continue;
    const PcKeyPress press = PcKeyDown(k.key, k.letter, k.mods);
    if (press.kind == PcKeyPress::Kind::kWord) return press.word;
    if (press.kind == PcKeyPress::Kind::kTyped) return KeyWordForCharacter(static_cast<unsigned char>(k.letter));
    return std::nullopt;
  }
  return std::nullopt;
}

std::string NamedKeyNames() {
  std::string names;
  for (const NamedKey& k : kNamedKeys) {
    if (!names.empty()) names += ' ';
    names += k.name;
  }
  return names;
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
