#include "host/common/browser_keys.h"

#include <optional>

#include "host/common/keys.h"

namespace host {

namespace {

// The key words of the PC/AT BIOS keyboard handler for keys that type no
// character of their own, by the state it looks at first: Alt, then Ctrl,
// then Shift; 0 where it stores nothing. Grey keys carry 0xE0 in the
// character byte, keypad Enter and / 0xE0 as the scan code.
struct ControlKey {
  std::string_view code;
  std::uint16_t normal, shift, ctrl, alt;
};

constexpr ControlKey kControlKeys[] = {
    {"Escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"F1", 0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3", 0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5", 0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7", 0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9", 0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
    {"Insert", 0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Home", 0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"PageUp", 0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"Delete", 0x53E0, 0x53E0, 0x93E0, 0xA300},
    {"End", 0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"PageDown", 0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"ArrowUp", 0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"ArrowLeft", 0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"ArrowRight", 0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"ArrowDown", 0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"NumpadSubtract", 0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"NumpadAdd", 0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"NumpadMultiply", 0x372A, 0x372A, 0x9600, 0x3700},
    {"NumpadDivide", 0xE02F, 0xE02F, 0x9500, 0xA400},
    {"NumpadEnter", 0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// Keypad keys that are cursor keys or digits by Num Lock (Shift inverts it);
// Alt with the digits (a character by its code) is not modelled.
struct KeypadKey {
  std::string_view code;
  std::uint16_t cursor, digit, ctrl;
};

constexpr KeypadKey kKeypadKeys[] = {
    {"Numpad7", 0x4700, 0x4737, 0x7700}, {"Numpad8", 0x4800, 0x4838, 0x8D00},
    {"Numpad9", 0x4900, 0x4939, 0x8400}, {"Numpad4", 0x4B00, 0x4B34, 0x7300},
    {"Numpad5", 0x0000, 0x4C35, 0x8F00}, {"Numpad6", 0x4D00, 0x4D36, 0x7400},
    {"Numpad1", 0x4F00, 0x4F31, 0x7500}, {"Numpad2", 0x5000, 0x5032, 0x9100},
    {"Numpad3", 0x5100, 0x5133, 0x7600}, {"Numpad0", 0x5200, 0x5230, 0x9200},
    {"NumpadDecimal", 0x5300, 0x532E, 0x9300},
};

// Keys of the main block other than the letters, with the words Ctrl and
// Alt make of them (0: nothing), as the US layout's key in that place.
struct MainKey {
  std::string_view code;
  std::uint16_t ctrl, alt;
};

constexpr MainKey kMainKeys[] = {
    {"Digit1", 0, 0x7800},          {"Digit2", 0x0300, 0x7900},       {"Digit3", 0, 0x7A00},
    {"Digit4", 0, 0x7B00},          {"Digit5", 0, 0x7C00},            {"Digit6", 0x071E, 0x7D00},
    {"Digit7", 0, 0x7E00},          {"Digit8", 0, 0x7F00},            {"Digit9", 0, 0x8000},
    {"Digit0", 0, 0x8100},          {"Minus", 0x0C1F, 0x8200},        {"Equal", 0, 0x8300},
    {"BracketLeft", 0x1A1B, 0x1A00}, {"BracketRight", 0x1B1D, 0x1B00}, {"Semicolon", 0, 0x2700},
    {"Quote", 0, 0x2800},           {"Backquote", 0, 0x2900},         {"Backslash", 0x2B1C, 0x2B00},
    {"IntlBackslash", 0, 0},        {"Comma", 0, 0x3300},             {"Period", 0, 0x3400},
    {"Slash", 0, 0x3500},           {"Space", 0x3920, 0x3920},
};

BrowserKey WordOrNone(std::uint16_t word) {
  if (word == 0) return {BrowserKey::Kind::kNone, 0};
  return {BrowserKey::Kind::kWord, word};
}

BrowserKey Typed(char32_t key) {
  if (key == 0) return {};  // a modifier, a dead key, a key the PC lacks
  const std::optional<std::uint16_t> word = KeyWordForCharacter(key);
  return word ? BrowserKey{BrowserKey::Kind::kWord, *word} : BrowserKey{BrowserKey::Kind::kNone, 0};
}

}  // namespace

bool IsBrowserShortcut(std::string_view code, const BrowserModifiers& mods) {
  if (code == "F5" || code == "F11" || code == "F12") return true;
  if (!mods.ctrl || mods.alt) return false;
  for (std::string_view c : {"KeyR", "KeyW", "KeyT", "KeyN", "KeyQ", "KeyV", "Tab", "PageUp", "PageDown",
                             "Digit0", "Equal", "Minus", "NumpadAdd", "NumpadSubtract"}) {
    if (code == c) return true;
  }
  // The developer tools.
  return mods.shift && (code == "KeyI" || code == "KeyJ" || code == "KeyC");
}

BrowserKey BrowserKeyDown(std::string_view code, char32_t key, const BrowserModifiers& mods) {
  if (IsBrowserShortcut(code, mods)) return {};
  for (const ControlKey& k : kControlKeys) {
    if (k.code != code) continue;
    if (mods.alt) return WordOrNone(k.alt);
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.shift ? k.shift : k.normal);
  }
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.code != code) continue;
    if (mods.alt) return {BrowserKey::Kind::kNone, 0};
    if (mods.ctrl) return WordOrNone(k.ctrl);
    return WordOrNone(mods.num_lock != mods.shift ? k.digit : k.cursor);
  }
  // Ctrl and Alt together are AltGr on some systems: the layout's character.
  const bool typing = mods.ctrl == mods.alt;
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    if (typing) return Typed(key);
    // The letter the layout puts on the key, on the key a US layout has it.
    char letter = static_cast<char>(code[3] - 'A' + 'a');
    if (key >= 'a' && key <= 'z') letter = static_cast<char>(key);
    if (key >= 'A' && key <= 'Z') letter = static_cast<char>(key - 'A' + 'a');
    const auto scan = static_cast<std::uint16_t>(UsScanCode(static_cast<std::uint8_t>(letter)) << 8);
    if (mods.alt) return {BrowserKey::Kind::kWord, scan};
    return {BrowserKey::Kind::kWord, static_cast<std::uint16_t>(scan | (letter - 'a' + 1))};
  }
  for (const MainKey& k : kMainKeys) {
    if (k.code != code) continue;
    if (typing) return Typed(key);
    return WordOrNone(mods.alt ? k.alt : k.ctrl);
  }
  // Keys the PC lacks, and modifiers: whatever they type, if anything.
  if (typing && key >= 0x20) return Typed(key);
  return {};
}

}  // namespace host
