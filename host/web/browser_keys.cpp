/*
 * Decides whether a browser's keydown becomes a BIOS key word, is left to the browser, or is
 * swallowed. BrowserKeyDown first lets the browser's shortcuts go, then turns the physical key's
 * name into a PcKey and asks PcKeyDown, shared with other code, what the PC makes of it. Where the
 * answer is that the key types a character, the character the browser reported is looked up
 * instead. Nothing is kept between calls.
 */
#include "host/web/browser_keys.h"

#include <optional>

#include "host/common/keys.h"

namespace host {

namespace {

// KeyboardEvent.code's physical keys as the PC's.
struct CodeKey {
  std::string_view code;
  PcKey key;
};

// Searched from the top by exact name. Letters are absent because PcKeyOf recognises them by their
// form.
constexpr CodeKey kCodeKeys[] = {
    {"Escape", PcKey::kEscape},     {"Backspace", PcKey::kBackspace}, {"Tab", PcKey::kTab},
    {"Enter", PcKey::kEnter},       {"F1", PcKey::kF1},               {"F2", PcKey::kF2},
    {"F3", PcKey::kF3},             {"F4", PcKey::kF4},               {"F5", PcKey::kF5},
    {"F6", PcKey::kF6},             {"F7", PcKey::kF7},               {"F8", PcKey::kF8},
    {"F9", PcKey::kF9},             {"F10", PcKey::kF10},             {"F11", PcKey::kF11},
    {"F12", PcKey::kF12},           {"Insert", PcKey::kInsert},       {"Home", PcKey::kHome},
    {"PageUp", PcKey::kPageUp},     {"Delete", PcKey::kDelete},       {"End", PcKey::kEnd},
    {"PageDown", PcKey::kPageDown}, {"ArrowUp", PcKey::kUp},          {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight},  {"ArrowDown", PcKey::kDown},
    {"NumpadSubtract", PcKey::kKpMinus}, {"NumpadAdd", PcKey::kKpPlus},
    {"NumpadMultiply", PcKey::kKpMultiply}, {"NumpadDivide", PcKey::kKpDivide},
    {"NumpadEnter", PcKey::kKpEnter},
    {"Numpad7", PcKey::kKp7},       {"Numpad8", PcKey::kKp8},         {"Numpad9", PcKey::kKp9},
    {"Numpad4", PcKey::kKp4},       {"Numpad5", PcKey::kKp5},         {"Numpad6", PcKey::kKp6},
    {"Numpad1", PcKey::kKp1},       {"Numpad2", PcKey::kKp2},         {"Numpad3", PcKey::kKp3},
    {"Numpad0", PcKey::kKp0},       {"NumpadDecimal", PcKey::kKpDecimal},
    {"Digit1", PcKey::kDigit1},     {"Digit2", PcKey::kDigit2},       {"Digit3", PcKey::kDigit3},
    {"Digit4", PcKey::kDigit4},     {"Digit5", PcKey::kDigit5},       {"Digit6", PcKey::kDigit6},
    {"Digit7", PcKey::kDigit7},     {"Digit8", PcKey::kDigit8},       {"Digit9", PcKey::kDigit9},
    {"Digit0", PcKey::kDigit0},     {"Minus", PcKey::kMinus},         {"Equal", PcKey::kEqual},
    {"BracketLeft", PcKey::kBracketLeft}, {"BracketRight", PcKey::kBracketRight},
    {"Semicolon", PcKey::kSemicolon}, {"Quote", PcKey::kQuote},       {"Backquote", PcKey::kBackquote},
    {"Backslash", PcKey::kBackslash}, {"IntlBackslash", PcKey::kIntlBackslash},
    {"Comma", PcKey::kComma},       {"Period", PcKey::kPeriod},       {"Slash", PcKey::kSlash},
    {"Space", PcKey::kSpace},
};

// Every letter key gives the same kLetter, so the caller has to work out which letter it was. A
// name not in the table, such as ShiftLeft, gives kNone.
PcKey PcKeyOf(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') return PcKey::kLetter;
  for (const CodeKey& k : kCodeKeys) {
    if (k.code == code) return k.key;
  }
  return PcKey::kNone;
}

// The two failures differ: no character at all leaves the key to the browser, while a character
// without a key word is taken and dropped. The euro sign, which code page 437 lacks, is of the
// second kind.
BrowserKey Typed(char32_t key) {
  if (key == 0) return {};  // a modifier, a dead key, a key the PC lacks
  const std::optional<std::uint16_t> word = KeyWordForCharacter(key);
  return word ? BrowserKey{BrowserKey::Kind::kWord, *word} : BrowserKey{BrowserKey::Kind::kNone, 0};
}

}  // namespace

bool IsBrowserShortcut(std::string_view code, const BrowserModifiers& mods) {
  // These three are the browser's whatever modifiers are held.
  if (code == "F5" || code == "F11" || code == "F12") return true;
  if (!mods.ctrl || mods.alt) return false;
  // Shift is not looked at here, so Ctrl+Shift+T is left to the browser just as Ctrl+T is.
  for (std::string_view c : {"KeyR", "KeyW", "KeyT", "KeyN", "KeyQ", "KeyV", "Tab", "PageUp", "PageDown",
                             "Digit0", "Equal", "Minus", "NumpadAdd", "NumpadSubtract"}) {
    if (code == c) return true;
  }
  // The developer tools.
  return mods.shift && (code == "KeyI" || code == "KeyJ" || code == "KeyC");
}

BrowserKey BrowserKeyDown(std::string_view code, char32_t key, const BrowserModifiers& mods) {
  if (IsBrowserShortcut(code, mods)) return {};
  // For kNone, Ctrl and Alt must be both up or both down: AltGr can be reported as the two
  // together and still type a character, while one alone makes a combination. Values below 0x20
  // are not taken as typed.
  const PcKey pc_key = PcKeyOf(code);
  // Keys the PC lacks, and modifiers: whatever they type, if anything.
  if (pc_key == PcKey::kNone) return mods.ctrl == mods.alt && key >= 0x20 ? Typed(key) : BrowserKey{};
  char letter = 0;
  if (pc_key == PcKey::kLetter) {
    // The key's place gives the letter first, and a Latin letter in `key` then overrides it, in
    // lower case. On a French layout KeyQ with 'a' gives 'a', so combinations follow the layout;
    // on a Russian one the Cyrillic character changes nothing and 'q' stands.
    letter = static_cast<char>(code[3] - 'A' + 'a');
    if (key >= 'a' && key <= 'z') letter = static_cast<char>(key);
    if (key >= 'A' && key <= 'Z') letter = static_cast<char>(key - 'A' + 'a');
  }
  // PcKeyDown sees the modifiers and the lower-case letter but not the typed character, so for
  // kTyped the character's own case and layout come from `key`.
  const PcKeyPress press = PcKeyDown(pc_key, letter, mods);
  switch (press.kind) {
    case PcKeyPress::Kind::kWord:
      return {BrowserKey::Kind::kWord, press.word};
    case PcKeyPress::Kind::kTyped:
      return Typed(key);
    case PcKeyPress::Kind::kNone:
      break;
  }
  // The kind is spelled out because an empty BrowserKey means kBrowser, which would hand the
  // combination back to the browser.
  return {BrowserKey::Kind::kNone, 0};
}

}  // namespace host
