#include "host/terminal/console_keys.h"

#include <optional>

#include "host/common/keys.h"

namespace host {

namespace {

// The PC's keys by their set-1 scan code; the grey keys of the enhanced
// keyboard share their codes with the keypad's, told apart by its marker.
struct ScanKey {
  std::uint16_t scan;
  PcKey key;
  PcKey enhanced;  // with kConsoleEnhancedKey
};

constexpr ScanKey kScanKeys[] = {
    {0x01, PcKey::kEscape, PcKey::kEscape},       {0x0E, PcKey::kBackspace, PcKey::kBackspace},
    {0x0F, PcKey::kTab, PcKey::kTab},             {0x1C, PcKey::kEnter, PcKey::kKpEnter},
    {0x3B, PcKey::kF1, PcKey::kF1},               {0x3C, PcKey::kF2, PcKey::kF2},
    {0x3D, PcKey::kF3, PcKey::kF3},               {0x3E, PcKey::kF4, PcKey::kF4},
    {0x3F, PcKey::kF5, PcKey::kF5},               {0x40, PcKey::kF6, PcKey::kF6},
    {0x41, PcKey::kF7, PcKey::kF7},               {0x42, PcKey::kF8, PcKey::kF8},
    {0x43, PcKey::kF9, PcKey::kF9},               {0x44, PcKey::kF10, PcKey::kF10},
    {0x57, PcKey::kF11, PcKey::kF11},             {0x58, PcKey::kF12, PcKey::kF12},
    {0x47, PcKey::kKp7, PcKey::kHome},            {0x48, PcKey::kKp8, PcKey::kUp},
    {0x49, PcKey::kKp9, PcKey::kPageUp},          {0x4B, PcKey::kKp4, PcKey::kLeft},
    {0x4C, PcKey::kKp5, PcKey::kKp5},             {0x4D, PcKey::kKp6, PcKey::kRight},
    {0x4F, PcKey::kKp1, PcKey::kEnd},             {0x50, PcKey::kKp2, PcKey::kDown},
    {0x51, PcKey::kKp3, PcKey::kPageDown},        {0x52, PcKey::kKp0, PcKey::kInsert},
    {0x53, PcKey::kKpDecimal, PcKey::kDelete},    {0x4A, PcKey::kKpMinus, PcKey::kKpMinus},
    {0x4E, PcKey::kKpPlus, PcKey::kKpPlus},       {0x37, PcKey::kKpMultiply, PcKey::kKpMultiply},
    {0x35, PcKey::kSlash, PcKey::kKpDivide},
    {0x02, PcKey::kDigit1, PcKey::kDigit1},       {0x03, PcKey::kDigit2, PcKey::kDigit2},
    {0x04, PcKey::kDigit3, PcKey::kDigit3},       {0x05, PcKey::kDigit4, PcKey::kDigit4},
    {0x06, PcKey::kDigit5, PcKey::kDigit5},       {0x07, PcKey::kDigit6, PcKey::kDigit6},
    {0x08, PcKey::kDigit7, PcKey::kDigit7},       {0x09, PcKey::kDigit8, PcKey::kDigit8},
    {0x0A, PcKey::kDigit9, PcKey::kDigit9},       {0x0B, PcKey::kDigit0, PcKey::kDigit0},
    {0x0C, PcKey::kMinus, PcKey::kMinus},         {0x0D, PcKey::kEqual, PcKey::kEqual},
    {0x1A, PcKey::kBracketLeft, PcKey::kBracketLeft}, {0x1B, PcKey::kBracketRight, PcKey::kBracketRight},
    {0x27, PcKey::kSemicolon, PcKey::kSemicolon}, {0x28, PcKey::kQuote, PcKey::kQuote},
    {0x29, PcKey::kBackquote, PcKey::kBackquote}, {0x2B, PcKey::kBackslash, PcKey::kBackslash},
    {0x56, PcKey::kIntlBackslash, PcKey::kIntlBackslash},
    {0x33, PcKey::kComma, PcKey::kComma},         {0x34, PcKey::kPeriod, PcKey::kPeriod},
    {0x39, PcKey::kSpace, PcKey::kSpace},
};

// The letters' keys, a row at a time: the US layout's letters on each, by
// scan code from the row's first.
struct LetterRow {
  std::uint16_t first_scan;
  const char* letters;
};
constexpr LetterRow kLetterRows[] = {{0x10, "qwertyuiop"}, {0x1E, "asdfghjkl"}, {0x2C, "zxcvbnm"}};

// The US letter on the key of `scan`, or 0.
char UsLetter(std::uint16_t scan) {
  for (const LetterRow& row : kLetterRows) {
    for (int i = 0; row.letters[i] != 0; ++i) {
      if (scan == row.first_scan + i) return row.letters[i];
    }
  }
  return 0;
}

PcKey KeyOf(std::uint16_t scan, bool enhanced) {
  if (UsLetter(scan) != 0) return PcKey::kLetter;
  for (const ScanKey& k : kScanKeys) {
    if (k.scan == scan) return enhanced ? k.enhanced : k.key;
  }
  return PcKey::kNone;
}

}  // namespace

std::vector<std::uint16_t> ConsoleKeyWords(const ConsoleKeyEvent& event) {
  if (!event.key_down) return {};
  const std::uint32_t state = event.control_state;
  PcModifiers mods;
  mods.shift = (state & kConsoleShift) != 0;
  mods.ctrl = (state & (kConsoleLeftCtrl | kConsoleRightCtrl)) != 0;
  mods.alt = (state & (kConsoleLeftAlt | kConsoleRightAlt)) != 0;
  mods.num_lock = (state & kConsoleNumLock) != 0;
  const PcKey key = KeyOf(event.scan_code, (state & kConsoleEnhancedKey) != 0);
  char letter = 0;
  if (key == PcKey::kLetter) {
    // The layout's letter on the key, which Ctrl and Alt combine with.
    letter = UsLetter(event.scan_code);
    if (event.virtual_key >= 'A' && event.virtual_key <= 'Z') {
      letter = static_cast<char>(event.virtual_key - 'A' + 'a');
    }
  }
  std::optional<std::uint16_t> word;
  const PcKeyPress press = PcKeyDown(key, letter, mods);
  if (press.kind == PcKeyPress::Kind::kWord) {
    word = press.word;
  } else if (press.kind == PcKeyPress::Kind::kTyped) {
    // What the layout types; a half of a surrogate pair names nothing that
    // code page 437 has.
    const char16_t c = event.character;
    if (c != 0 && (c < 0xD800 || c > 0xDFFF)) word = KeyWordForCharacter(static_cast<char32_t>(c));
  }
  if (!word) return {};
  return std::vector<std::uint16_t>(event.repeat_count == 0 ? 1 : event.repeat_count, *word);
}

}  // namespace host
