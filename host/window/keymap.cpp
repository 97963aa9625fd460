/*
 * Turns SDL keyboard input into PC key words along two paths that share no state. A key press goes
 * through KeyDownWord, which finds the physical key in a table, works out a letter if it is one,
 * and leaves the choice of word to PcKeyDown. Typed text goes through TextKeyWords, one character
 * at a time. The result kind of KeyDownWord tells the caller which path a press belongs to, so
 * that a key is not entered twice.
 */
#include "host/window/keymap.h"

#include "host/common/keys.h"

namespace host {

namespace {

// SDL's physical keys as the PC's.
struct SdlKey {
  SDL_Scancode scancode;
  PcKey key;
};

// Searched from the top, one entry per scancode; two scancodes may share a PcKey, as the two
// backslash positions do. Letters are left out because PcKeyOf takes them by range.
constexpr SdlKey kSdlKeys[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::kEscape},       {SDL_SCANCODE_BACKSPACE, PcKey::kBackspace},
    {SDL_SCANCODE_TAB, PcKey::kTab},             {SDL_SCANCODE_RETURN, PcKey::kEnter},
    {SDL_SCANCODE_F1, PcKey::kF1},               {SDL_SCANCODE_F2, PcKey::kF2},
    {SDL_SCANCODE_F3, PcKey::kF3},               {SDL_SCANCODE_F4, PcKey::kF4},
    {SDL_SCANCODE_F5, PcKey::kF5},               {SDL_SCANCODE_F6, PcKey::kF6},
    {SDL_SCANCODE_F7, PcKey::kF7},               {SDL_SCANCODE_F8, PcKey::kF8},
    {SDL_SCANCODE_F9, PcKey::kF9},               {SDL_SCANCODE_F10, PcKey::kF10},
    {SDL_SCANCODE_F11, PcKey::kF11},             {SDL_SCANCODE_F12, PcKey::kF12},
    {SDL_SCANCODE_INSERT, PcKey::kInsert},       {SDL_SCANCODE_HOME, PcKey::kHome},
    {SDL_SCANCODE_PAGEUP, PcKey::kPageUp},       {SDL_SCANCODE_DELETE, PcKey::kDelete},
    {SDL_SCANCODE_END, PcKey::kEnd},             {SDL_SCANCODE_PAGEDOWN, PcKey::kPageDown},
    {SDL_SCANCODE_UP, PcKey::kUp},               {SDL_SCANCODE_LEFT, PcKey::kLeft},
    {SDL_SCANCODE_RIGHT, PcKey::kRight},         {SDL_SCANCODE_DOWN, PcKey::kDown},
    {SDL_SCANCODE_KP_MINUS, PcKey::kKpMinus},    {SDL_SCANCODE_KP_PLUS, PcKey::kKpPlus},
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::kKpMultiply}, {SDL_SCANCODE_KP_DIVIDE, PcKey::kKpDivide},
    {SDL_SCANCODE_KP_ENTER, PcKey::kKpEnter},
    {SDL_SCANCODE_KP_7, PcKey::kKp7},            {SDL_SCANCODE_KP_8, PcKey::kKp8},
    {SDL_SCANCODE_KP_9, PcKey::kKp9},            {SDL_SCANCODE_KP_4, PcKey::kKp4},
    {SDL_SCANCODE_KP_5, PcKey::kKp5},            {SDL_SCANCODE_KP_6, PcKey::kKp6},
    {SDL_SCANCODE_KP_1, PcKey::kKp1},            {SDL_SCANCODE_KP_2, PcKey::kKp2},
    {SDL_SCANCODE_KP_3, PcKey::kKp3},            {SDL_SCANCODE_KP_0, PcKey::kKp0},
    {SDL_SCANCODE_KP_PERIOD, PcKey::kKpDecimal},
    {SDL_SCANCODE_1, PcKey::kDigit1},            {SDL_SCANCODE_2, PcKey::kDigit2},
    {SDL_SCANCODE_3, PcKey::kDigit3},            {SDL_SCANCODE_4, PcKey::kDigit4},
    {SDL_SCANCODE_5, PcKey::kDigit5},            {SDL_SCANCODE_6, PcKey::kDigit6},
    {SDL_SCANCODE_7, PcKey::kDigit7},            {SDL_SCANCODE_8, PcKey::kDigit8},
    {SDL_SCANCODE_9, PcKey::kDigit9},            {SDL_SCANCODE_0, PcKey::kDigit0},
    {SDL_SCANCODE_MINUS, PcKey::kMinus},         {SDL_SCANCODE_EQUALS, PcKey::kEqual},
    {SDL_SCANCODE_LEFTBRACKET, PcKey::kBracketLeft}, {SDL_SCANCODE_RIGHTBRACKET, PcKey::kBracketRight},
    {SDL_SCANCODE_SEMICOLON, PcKey::kSemicolon}, {SDL_SCANCODE_APOSTROPHE, PcKey::kQuote},
    {SDL_SCANCODE_GRAVE, PcKey::kBackquote},     {SDL_SCANCODE_BACKSLASH, PcKey::kBackslash},
    // ISO keyboards: the key beside Enter sits where the US backslash does;
    // the one beside left Shift has a scan code of its own.
    {SDL_SCANCODE_NONUSHASH, PcKey::kBackslash}, {SDL_SCANCODE_NONUSBACKSLASH, PcKey::kIntlBackslash},
    {SDL_SCANCODE_COMMA, PcKey::kComma},         {SDL_SCANCODE_PERIOD, PcKey::kPeriod},
    {SDL_SCANCODE_SLASH, PcKey::kSlash},         {SDL_SCANCODE_SPACE, PcKey::kSpace},
};

// All 26 letters come back as the one value kLetter, so the caller has to get the letter itself
// from the scancode. The range test relies on SDL numbering A to Z without gaps.
PcKey PcKeyOf(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return PcKey::kLetter;
  for (const SdlKey& k : kSdlKeys) {
    if (k.scancode == scancode) return k.key;
  }
  return PcKey::kNone;
}

}  // namespace

// Each KMOD mask used here joins the left and right key, so either side sets the flag; for Num
// Lock it is the lock's state that counts.
KeyModifiers ModifiersFromSdl(Uint16 mod) {
  KeyModifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.num_lock = (mod & KMOD_NUM) != 0;
  return m;
}

KeyDownResult KeyDownWord(SDL_Scancode scancode, SDL_Keycode sym, const KeyModifiers& mods) {
  const PcKey key = PcKeyOf(scancode);
  char letter = 0;
  if (key == PcKey::kLetter) {
    // The letter at the US position is the fallback. With scancode Q this gives 'a' + 16 = 'q'; on
    // AZERTY sym is 'a' and replaces it, while a Cyrillic sym lies outside a to z and leaves 'q'.
    letter = static_cast<char>('a' + (scancode - SDL_SCANCODE_A));
    if (sym >= 'a' && sym <= 'z') letter = static_cast<char>(sym);
  }
  const PcKeyPress press = PcKeyDown(key, letter, mods);
  switch (press.kind) {
    case PcKeyPress::Kind::kWord:
      return {KeyDownResult::Kind::kWord, press.word};
    case PcKeyPress::Kind::kTyped:
      return {KeyDownResult::Kind::kText};  // its character comes as text input
    case PcKeyPress::Kind::kNone:
      break;
  }
  // The default result is kNone with word 0, which differs from kText: the caller is to drop text
  // from this press.
  return {};
}

std::vector<std::uint16_t> TextKeyWords(std::string_view utf8) {
  std::vector<std::uint16_t> words;
  // The loop has no step of its own: DecodeUtf8 moves pos past each character it reads, and any
  // other outcome ends the loop with the words gathered so far.
  for (std::size_t pos = 0; pos < utf8.size();) {
    char32_t cp = 0;
    if (DecodeUtf8(utf8, &pos, &cp) != Utf8::kCharacter) break;
    if (const std::optional<std::uint16_t> word = KeyWordForCharacter(cp)) words.push_back(*word);
  }
  return words;
}

}  // namespace host
