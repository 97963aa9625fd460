#include "host/window/keymap.h"

#include "host/common/keys.h"

namespace host {

namespace {

// The key words of the PC/AT BIOS keyboard handler for keys that type no
// character of their own, by the state it looks at first: Alt, then Ctrl,
// then Shift. 0 where it stores nothing. The enhanced keyboard's grey keys
// carry 0xE0 in the character byte, its keypad Enter and / 0xE0 as the scan
// code (IBM PC AT Technical Reference, keyboard BIOS; the enhanced keys as
// the 101-key keyboard's BIOS extended them).
struct ControlKey {
  SDL_Scancode scancode;
  std::uint16_t normal, shift, ctrl, alt;
};

constexpr ControlKey kControlKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x011B, 0x011B, 0x011B, 0x0100},
    {SDL_SCANCODE_BACKSPACE, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {SDL_SCANCODE_TAB, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {SDL_SCANCODE_RETURN, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {SDL_SCANCODE_F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {SDL_SCANCODE_F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {SDL_SCANCODE_F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {SDL_SCANCODE_F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {SDL_SCANCODE_F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {SDL_SCANCODE_F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {SDL_SCANCODE_F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {SDL_SCANCODE_F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {SDL_SCANCODE_F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {SDL_SCANCODE_F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {SDL_SCANCODE_F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {SDL_SCANCODE_F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    // The grey block between the main keys and the keypad.
    {SDL_SCANCODE_INSERT, 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {SDL_SCANCODE_HOME, 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {SDL_SCANCODE_PAGEUP, 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {SDL_SCANCODE_DELETE, 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {SDL_SCANCODE_END, 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {SDL_SCANCODE_PAGEDOWN, 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {SDL_SCANCODE_UP, 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {SDL_SCANCODE_LEFT, 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {SDL_SCANCODE_RIGHT, 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {SDL_SCANCODE_DOWN, 0x50E0, 0x50E0, 0x91E0, 0xA000},
    // Keypad keys that Num Lock leaves alone.
    {SDL_SCANCODE_KP_MINUS, 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {SDL_SCANCODE_KP_PLUS, 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {SDL_SCANCODE_KP_MULTIPLY, 0x372A, 0x372A, 0x9600, 0x3700},
    {SDL_SCANCODE_KP_DIVIDE, 0xE02F, 0xE02F, 0x9500, 0xA400},
    {SDL_SCANCODE_KP_ENTER, 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// Keypad keys that are cursor keys or digits by Num Lock (Shift inverts it).
// With Alt held the BIOS builds a character code from the digits; that is
// not modelled, so those give nothing.
struct KeypadKey {
  SDL_Scancode scancode;
  std::uint16_t cursor, digit, ctrl;
};

constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_7, 0x4700, 0x4737, 0x7700},
    {SDL_SCANCODE_KP_8, 0x4800, 0x4838, 0x8D00},
    {SDL_SCANCODE_KP_9, 0x4900, 0x4939, 0x8400},
    {SDL_SCANCODE_KP_4, 0x4B00, 0x4B34, 0x7300},
    // The centre key is no cursor key: nothing without Num Lock.
    {SDL_SCANCODE_KP_5, 0x0000, 0x4C35, 0x8F00},
    {SDL_SCANCODE_KP_6, 0x4D00, 0x4D36, 0x7400},
    {SDL_SCANCODE_KP_1, 0x4F00, 0x4F31, 0x7500},
    {SDL_SCANCODE_KP_2, 0x5000, 0x5032, 0x9100},
    {SDL_SCANCODE_KP_3, 0x5100, 0x5133, 0x7600},
    {SDL_SCANCODE_KP_0, 0x5200, 0x5230, 0x9200},
    {SDL_SCANCODE_KP_PERIOD, 0x5300, 0x532E, 0x9300},
};

// Keys of the main block other than the letters that type characters, and
// the words Ctrl and Alt make of them (0 where the BIOS stores nothing).
// Their scan codes and control characters are those of the US layout's key
// in that place.
struct MainKey {
  SDL_Scancode scancode;
  std::uint16_t ctrl, alt;
};

constexpr MainKey kMainKeys[] = {
    {SDL_SCANCODE_1, 0, 0x7800},
    {SDL_SCANCODE_2, 0x0300, 0x7900},
    {SDL_SCANCODE_3, 0, 0x7A00},
    {SDL_SCANCODE_4, 0, 0x7B00},
    {SDL_SCANCODE_5, 0, 0x7C00},
    {SDL_SCANCODE_6, 0x071E, 0x7D00},
    {SDL_SCANCODE_7, 0, 0x7E00},
    {SDL_SCANCODE_8, 0, 0x7F00},
    {SDL_SCANCODE_9, 0, 0x8000},
    {SDL_SCANCODE_0, 0, 0x8100},
    {SDL_SCANCODE_MINUS, 0x0C1F, 0x8200},
    {SDL_SCANCODE_EQUALS, 0, 0x8300},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A1B, 0x1A00},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B1D, 0x1B00},
    {SDL_SCANCODE_SEMICOLON, 0, 0x2700},
    {SDL_SCANCODE_APOSTROPHE, 0, 0x2800},
    {SDL_SCANCODE_GRAVE, 0, 0x2900},
    {SDL_SCANCODE_BACKSLASH, 0x2B1C, 0x2B00},
    // ISO keyboards: the key beside Enter sits where the US backslash does;
    // the one beside left Shift has a scan code of its own.
    {SDL_SCANCODE_NONUSHASH, 0x2B1C, 0x2B00},
    {SDL_SCANCODE_NONUSBACKSLASH, 0, 0},
    {SDL_SCANCODE_COMMA, 0, 0x3300},
    {SDL_SCANCODE_PERIOD, 0, 0x3400},
    {SDL_SCANCODE_SLASH, 0, 0x3500},
    {SDL_SCANCODE_SPACE, 0x3920, 0x3920},
};

constexpr std::uint16_t Word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>((scan << 8) | ch);
}

KeyDownResult WordOrNone(std::uint16_t word) {
  if (word == 0) return {};
  return {KeyDownResult::Kind::kWord, word};
}

bool IsLetterKey(SDL_Scancode scancode) {
  return scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z;
}

}  // namespace

KeyModifiers ModifiersFromSdl(Uint16 mod) {
  KeyModifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.num_lock = (mod & KMOD_NUM) != 0;
  return m;
}

KeyDownResult KeyDownWord(SDL_Scancode scancode, SDL_Keycode sym, const KeyModifiers& mods) {
  for (const ControlKey& k : kControlKeys) {
    if (k.scancode != scancode) continue;
    if (mods.alt) return WordOrNone(k.alt);
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.shift ? k.shift : k.normal);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.scancode != scancode) continue;
    if (mods.alt) return {};
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.num_lock != mods.shift ? k.digit : k.cursor);
  }

  // Ctrl and Alt together are AltGr on some hosts: the layout's character.
  const bool typing = !mods.ctrl && !mods.alt;
  if (IsLetterKey(scancode)) {
    if (typing || (mods.ctrl && mods.alt)) return {KeyDownResult::Kind::kText};
    // The letter the layout puts on the key, on the key a US layout has it.
    char letter = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    if (sym >= 'a' && sym <= 'z') letter = static_cast<char>(sym);
    const std::uint8_t scan = UsScanCode(static_cast<std::uint8_t>(letter));
    if (mods.alt) return {KeyDownResult::Kind::kWord, Word(scan, 0)};
    return {KeyDownResult::Kind::kWord, Word(scan, static_cast<std::uint8_t>(letter - 'a' + 1))};
  }
  for (const MainKey& k : kMainKeys) {
    if (k.scancode != scancode) continue;
    if (typing || (mods.ctrl && mods.alt)) return {KeyDownResult::Kind::kText};
    return WordOrNone(mods.alt ? k.alt : k.ctrl);
  }
  // Modifiers and keys the PC keyboard lacks: whatever they type, if anything.
  return {KeyDownResult::Kind::kText};
}

std::vector<std::uint16_t> TextKeyWords(std::string_view utf8) {
  std::vector<std::uint16_t> words;
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    if (DecodeUtf8(utf8, &pos, &cp) != Utf8::kCharacter) break;
    if (const std::optional<std::uint16_t> word = KeyWordForCharacter(cp)) words.push_back(*word);
  }
  return words;
}

}  // namespace host
