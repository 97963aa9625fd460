#include "host/terminal/input_decoder.h"

#include <utility>

#include "host/common/keys.h"

namespace host {
namespace {

constexpr char kEscByte = '\x1B';

// Key words as the keyboard handler of an enhanced keyboard stores them,
// from the one table of the PC's keys.
std::uint16_t Word(PcKey key, const PcModifiers& mods = {}, char letter = 0) {
  return PcKeyDown(key, letter, mods).word;
}
constexpr PcModifiers kShift{true, false, false, false};
constexpr PcModifiers kCtrl{false, true, false, false};
constexpr PcModifiers kNumLock{false, false, false, true};
const std::uint16_t kEsc = Word(PcKey::kEscape);
const std::uint16_t kEnter = Word(PcKey::kEnter);
const std::uint16_t kBackspace = Word(PcKey::kBackspace);
const std::uint16_t kTab = Word(PcKey::kTab);

std::uint16_t FunctionKey(int n) {  // F1-F10
  return Word(static_cast<PcKey>(static_cast<int>(PcKey::kF1) + n - 1));
}

// The end of a bracketed paste.
constexpr std::string_view kPasteEnd = "\x1B[201~";

// A control byte as the key that sends it. Ctrl+H and DEL are both what
// terminals send for Backspace; Ctrl+I and Ctrl+M are Tab and Enter.
std::optional<std::uint16_t> ControlKey(unsigned char b) {
  switch (b) {
    case 0x00: return Word(PcKey::kDigit2, kCtrl);  // Ctrl+@ (Ctrl+2 on a PC)
    case 0x08: return kBackspace;
    case 0x09: return kTab;
    case 0x0D: return kEnter;
    case 0x1C: return Word(PcKey::kBackslash, kCtrl);
    case 0x1D: return Word(PcKey::kBracketRight, kCtrl);
    case 0x1E: return Word(PcKey::kDigit6, kCtrl);  // Ctrl+^
    case 0x1F: return Word(PcKey::kMinus, kCtrl);   // Ctrl+_
    case 0x7F: return kBackspace;
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) return Word(PcKey::kLetter, kCtrl, static_cast<char>('a' + b - 1));
  return std::nullopt;
}

// The keys of `ESC [ n ~`.
std::optional<std::uint16_t> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return Word(PcKey::kHome);
    case 2: return Word(PcKey::kInsert);
    case 3: return Word(PcKey::kDelete);
    case 4: case 8: return Word(PcKey::kEnd);
    case 5: return Word(PcKey::kPageUp);
    case 6: return Word(PcKey::kPageDown);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    default: return std::nullopt;
  }
}

// The final byte shared by `ESC [` and `ESC O` forms (arrows, Home, End and
// F1-F4, the last with modifiers as `ESC [ 1 ; 2 P`).
std::optional<std::uint16_t> CursorBlockKey(char final) {
  switch (final) {
    case 'A': return Word(PcKey::kUp);
    case 'B': return Word(PcKey::kDown);
    case 'C': return Word(PcKey::kRight);
    case 'D': return Word(PcKey::kLeft);
    case 'H': return Word(PcKey::kHome);
    case 'F': return Word(PcKey::kEnd);
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final - 'P' + 1);
    default: return std::nullopt;
  }
}

// `ESC O x` from the keypad in application mode: its keys with Num Lock on.
std::optional<std::uint16_t> KeypadKey(char final) {
  static constexpr PcKey kDigits[10] = {PcKey::kKp0, PcKey::kKp1, PcKey::kKp2, PcKey::kKp3, PcKey::kKp4,
                                        PcKey::kKp5, PcKey::kKp6, PcKey::kKp7, PcKey::kKp8, PcKey::kKp9};
  if (final >= 'p' && final <= 'y') return Word(kDigits[final - 'p'], kNumLock);
  switch (final) {
    case 'M': return Word(PcKey::kKpEnter);
    case 'j': return Word(PcKey::kKpMultiply);
    case 'k': return Word(PcKey::kKpPlus);
    case 'l': return KeyWordForCharacter(U',');  // no such key on a PC keypad: the main block's
    case 'm': return Word(PcKey::kKpMinus);
    case 'n': return Word(PcKey::kKpDecimal, kNumLock);
    case 'o': return Word(PcKey::kKpDivide);
    default: return std::nullopt;
  }
}

// The parameters of a control sequence: fields split by ';', each of
// sub-fields split by ':' (the Kitty keyboard protocol's form). Only the
// first few of each are kept, and values saturate: nothing we know is that
// long.
struct Parameters {
  static constexpr int kFields = 4;
  static constexpr int kSubFields = 4;
  static constexpr int kMost = 10'000'000;
  int values[kFields][kSubFields];  // -1 where absent or empty
  int fields = 0;                   // how many fields there are, empty ones included

  int Get(int field, int sub, int otherwise) const {
    const int v = field < kFields && sub < kSubFields ? values[field][sub] : -1;
    return v < 0 ? otherwise : v;
  }
};

Parameters ParseParameters(std::string_view params) {
  Parameters p;
  for (auto& field : p.values) {
    for (int& v : field) v = -1;
  }
  p.fields = params.empty() ? 0 : 1;
  int field = 0, sub = 0;
  for (char c : params) {
    if (c == ';') {
      ++field;
      sub = 0;
      p.fields = field + 1;
    } else if (c == ':') {
      ++sub;
    } else if (c >= '0' && c <= '9' && field < Parameters::kFields && sub < Parameters::kSubFields) {
      int& v = p.values[field][sub];
      v = v < 0 ? 0 : v;
      if (v < Parameters::kMost) v = v * 10 + (c - '0');
    }
  }
  return p;
}

// The keys of the US layout's main block that type a character, each with
// what it types unshifted and shifted.
struct MainBlockKey {
  char plain, shifted;
  PcKey key;
};
constexpr MainBlockKey kMainBlock[] = {
    {'1', '!', PcKey::kDigit1},      {'2', '@', PcKey::kDigit2},       {'3', '#', PcKey::kDigit3},
    {'4', '$', PcKey::kDigit4},      {'5', '%', PcKey::kDigit5},       {'6', '^', PcKey::kDigit6},
    {'7', '&', PcKey::kDigit7},      {'8', '*', PcKey::kDigit8},       {'9', '(', PcKey::kDigit9},
    {'0', ')', PcKey::kDigit0},      {'-', '_', PcKey::kMinus},        {'=', '+', PcKey::kEqual},
    {'[', '{', PcKey::kBracketLeft}, {']', '}', PcKey::kBracketRight}, {';', ':', PcKey::kSemicolon},
    {'\'', '"', PcKey::kQuote},      {'`', '~', PcKey::kBackquote},    {'\\', '|', PcKey::kBackslash},
    {',', '<', PcKey::kComma},       {'.', '>', PcKey::kPeriod},       {'/', '?', PcKey::kSlash},
    {' ', ' ', PcKey::kSpace},
};

// Kitty's numbers for the keypad's keys, in Unicode's private use area:
// KP_0 to KP_9, the operators and KP_ENTER with Num Lock on, then
// KP_LEFT to KP_BEGIN, the same keys with it off.
struct KittyKeypadKey {
  int code;
  PcKey key;
  bool num_lock;
};
constexpr KittyKeypadKey kKittyKeypad[] = {
    {57399, PcKey::kKp0, true},        {57400, PcKey::kKp1, true},       {57401, PcKey::kKp2, true},
    {57402, PcKey::kKp3, true},        {57403, PcKey::kKp4, true},       {57404, PcKey::kKp5, true},
    {57405, PcKey::kKp6, true},        {57406, PcKey::kKp7, true},       {57407, PcKey::kKp8, true},
    {57408, PcKey::kKp9, true},        {57409, PcKey::kKpDecimal, true}, {57410, PcKey::kKpDivide, true},
    {57411, PcKey::kKpMultiply, true}, {57412, PcKey::kKpMinus, true},   {57413, PcKey::kKpPlus, true},
    {57414, PcKey::kKpEnter, true},    {57417, PcKey::kKp4, false},      {57418, PcKey::kKp6, false},
    {57419, PcKey::kKp8, false},       {57420, PcKey::kKp2, false},      {57421, PcKey::kKp9, false},
    {57422, PcKey::kKp3, false},       {57423, PcKey::kKp7, false},      {57424, PcKey::kKp1, false},
    {57425, PcKey::kKp0, false},       {57426, PcKey::kKpDecimal, false}, {57427, PcKey::kKp5, false},
};

// The PC key a reported key code names (`letter` set for kLetter,
// `num_lock` for a keypad key that tells it); kNone for a key the PC lacks,
// which may still type a character.
PcKey KeyOfCode(int code, char* letter, bool* num_lock) {
  switch (code) {
    case 27: return PcKey::kEscape;
    case 13: return PcKey::kEnter;
    case 9: return PcKey::kTab;
    case 8: case 127: return PcKey::kBackspace;
    default: break;
  }
  if ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')) {
    *letter = static_cast<char>(code | 0x20);
    return PcKey::kLetter;
  }
  for (const MainBlockKey& k : kMainBlock) {
    if (code == k.plain || code == k.shifted) return k.key;
  }
  for (const KittyKeypadKey& k : kKittyKeypad) {
    if (code == k.code) {
      *num_lock = k.num_lock;
      return k.key;
    }
  }
  return PcKey::kNone;
}

// What Shift makes of an unshifted character on a US layout.
char32_t UsShifted(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  for (const MainBlockKey& k : kMainBlock) {
    if (c == static_cast<unsigned char>(k.plain)) return static_cast<unsigned char>(k.shifted);
  }
  return c;
}

// A key as the Kitty keyboard protocol (CSI code[:shifted] ; modifiers[:event]
// ; text u) and xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~) report
// it: the PC's word for the key with its Shift, Ctrl and Alt, or what it
// types. Releases give nothing; a repeat is a press.
void ReportedKey(int code, int shifted, const Parameters& p, int text_field, std::vector<std::uint16_t>& keys) {
  if (p.Get(1, 1, 1) == 3) return;  // a release
  const int bits = p.Get(1, 0, 1) - 1;
  if (bits < 0) return;
  PcModifiers mods;
  mods.shift = (bits & 1) != 0;
  mods.alt = (bits & 2) != 0;
  mods.ctrl = (bits & 4) != 0;
  const bool caps_lock = (bits & 64) != 0;
  mods.num_lock = (bits & 128) != 0;
  char letter = 0;
  const PcKey key = KeyOfCode(code, &letter, &mods.num_lock);
  const PcKeyPress press = PcKeyDown(key, letter, mods);
  if (press.kind == PcKeyPress::Kind::kWord) {
    keys.push_back(press.word);
    return;
  }
  if (press.kind == PcKeyPress::Kind::kNone) return;
  // The text the terminal says the key typed, when it says it.
  if (text_field >= 0 && p.Get(text_field, 0, 0) > 0) {
    for (int sub = 0; sub < Parameters::kSubFields; ++sub) {
      const int cp = p.Get(text_field, sub, 0);
      if (cp <= 0) break;
      if (const auto word = KeyWordForCharacter(static_cast<char32_t>(cp))) keys.push_back(*word);
    }
    return;
  }
  char32_t cp = static_cast<char32_t>(code);
  if (mods.shift) cp = shifted > 0 ? static_cast<char32_t>(shifted) : UsShifted(cp);
  if (caps_lock && key == PcKey::kLetter) cp ^= 0x20;
  if (const auto word = KeyWordForCharacter(cp)) keys.push_back(*word);
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The second bytes of the 7-bit forms of the control strings' introducers.
// Their 8-bit forms (0x90, 0x98, 0x9D-0x9F) are not looked for: input is
// UTF-8, where those bytes continue a character.
bool IsStringIntroducer(unsigned char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

constexpr std::size_t kMouseReportBytes = 3;
constexpr char kBel = '\x07';

}  // namespace

InputDecoder::InputDecoder(Clock clock) : clock_(std::move(clock)) {}

void InputDecoder::Feed(std::string_view bytes, std::vector<std::uint16_t>& keys) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  pending_since_ = clock_();
  Parse(keys);
}

void InputDecoder::Parse(std::vector<std::uint16_t>& keys) {
  std::size_t pos = 0;
  while (pos < pending_.size()) {
    std::size_t at = pos;
    if (ParseOne(at, keys) == Step::kNeedMore) break;
    pos = at;
  }
  pending_.erase(0, pos);
}

void InputDecoder::Expire(std::vector<std::uint16_t>& keys) {
  const std::optional<Ns> due = deadline();
  if (!due.has_value() || clock_() < *due) return;
  if (in_paste_) {
    // The end marker is not coming: what is held of it (or of a character)
    // goes, and keys are keys again.
    in_paste_ = false;
    pending_.clear();
    return;
  }
  skipping_ = false;
  if (in_string_) {
    // A control string whose terminator did not come: dropped, with the
    // ESC that may have begun its ST.
    in_string_ = false;
  } else if (!pending_.empty() && pending_[0] == kEscByte) {
    if (pending_.size() == 1) {
      keys.push_back(kEsc);
    } else if (pending_.size() == 2) {
      // Not a sequence: a meta key sends ESC first. Alt+letter, Alt+[; or
      // Esc, then the character.
      const auto second = static_cast<unsigned char>(pending_[1]);
      if (IsLetter(second)) {
        keys.push_back(static_cast<std::uint16_t>(UsScanCode(second) << 8));
      } else if (second == '[') {
        keys.push_back(0x1A00);
      } else {
        keys.push_back(kEsc);
        if (const auto key = KeyWordForCharacter(second)) keys.push_back(*key);
      }
    }
    // Anything longer is a sequence cut short: dropped.
  }
  // A UTF-8 character cut short is dropped too.
  pending_.clear();
}

std::optional<Ns> InputDecoder::deadline() const {
  if (in_paste_) return pending_since_ + kPasteQuietNs;
  if (pending_.empty() && !skipping_ && !in_string_) return std::nullopt;
  return pending_since_ + kEscTimeoutNs;
}

InputDecoder::Step InputDecoder::ParseOne(std::size_t& pos, std::vector<std::uint16_t>& keys) {
  if (in_paste_ && paste_bytes_ >= kMaxPasteBytes) in_paste_ = false;
  if (in_paste_) {
    const std::size_t from = pos;
    const Step step = ParsePasted(pos, keys);
    paste_bytes_ += pos - from;
    return step;
  }
  if (in_string_) return ParseString(pos);
  const auto b = static_cast<unsigned char>(pending_[pos]);
  if (skipping_) {
    // Parameter and intermediate bytes go on; the final byte ends it,
    // anything else ends it and counts on its own.
    if (b >= 0x20 && b <= 0x3F) {
      ++pos;
      return Step::kDone;
    }
    skipping_ = false;
    if (b >= 0x40 && b <= 0x7E) {
      ++pos;
      return Step::kDone;
    }
  }
  if (b == kEscByte) return ParseEscape(pos, keys);
  if (b < 0x20 || b == 0x7F) {
    if (const auto key = ControlKey(b)) keys.push_back(*key);
    ++pos;
    return Step::kDone;
  }
  if (b < 0x80) {
    if (const auto key = KeyWordForCharacter(b)) keys.push_back(*key);
    ++pos;
    return Step::kDone;
  }
  return ParseUtf8(pos, keys);
}

InputDecoder::Step InputDecoder::ParseEscape(std::size_t& pos, std::vector<std::uint16_t>& keys) {
  const std::string_view b = pending_;
  const std::size_t n = b.size();
  if (pos + 1 >= n) return Step::kNeedMore;
  const auto next = static_cast<unsigned char>(b[pos + 1]);

  if (next == '[') {
    std::size_t i = pos + 2;
    if (i >= n) return Step::kNeedMore;
    if (b[i] == '[') {  // the Linux console's F1-F5: ESC [ [ A ... E
      if (i + 1 >= n) return Step::kNeedMore;
      const char f = b[i + 1];
      if (f >= 'A' && f <= 'E') keys.push_back(FunctionKey(f - 'A' + 1));
      pos = i + 2;
      return Step::kDone;
    }
    const std::size_t params_start = i;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    const std::string_view params = b.substr(params_start, i - params_start);
    const std::size_t intermediates_start = i;
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i >= n) return TooLongToWaitFor(pos, n);
    const char final = b[i];
    if (final < 0x40 || final > 0x7E) {
      // Not a sequence after all: drop its start, keep what broke it.
      pos = i;
      return Step::kDone;
    }
    if (final == 'M' && params.empty() && i == intermediates_start) {
      // An X10 mouse report: three bytes of button and cell follow, any
      // values at all.
      if (n - (i + 1) < kMouseReportBytes) return Step::kNeedMore;
      pos = i + 1 + kMouseReportBytes;
      return Step::kDone;
    }
    pos = i + 1;
    // Private forms (SGR mouse reports, replies to queries) were not asked
    // for.
    if (!params.empty() && params[0] >= '<') return Step::kDone;
    const Parameters p = ParseParameters(params);
    if (p.Get(1, 1, 1) == 3) return Step::kDone;  // a key's release, reported as Kitty does
    if (final == '~') {
      const int first = p.Get(0, 0, 0);
      if (first == 200) {
        in_paste_ = true;
        paste_after_cr_ = false;
        paste_bytes_ = 0;
      } else if (first == 27 && p.fields >= 3) {
        ReportedKey(p.Get(2, 0, 0), -1, p, -1, keys);  // modifyOtherKeys
      } else if (const auto key = TildeKey(first)) {
        keys.push_back(*key);
      }
    } else if (final == 'u') {
      ReportedKey(p.Get(0, 0, 0), p.Get(0, 1, -1), p, 2, keys);  // the Kitty keyboard protocol
    } else if (final == 'Z') {
      keys.push_back(Word(PcKey::kTab, kShift));
    } else if (const auto key = CursorBlockKey(final); key && p.Get(0, 0, 1) == 1) {
      // Modifiers (ESC [ 1 ; 5 A) are not told apart: the plain key. Another
      // first parameter is a report: ESC [ row ; column R tells where the
      // cursor is. (The urxvt mouse report, ESC [ 32 ; 10 ; 5 M, is none.)
      keys.push_back(*key);
    }
    return Step::kDone;
  }

  if (next == 'O') {
    std::size_t i = pos + 2;
    while (i < n && b[i] >= 0x30 && b[i] <= 0x3F) ++i;  // some send ESC O 5 P
    if (i >= n) return TooLongToWaitFor(pos, n);
    const char final = b[i];
    if (final < 0x40 || final > 0x7E) {
      pos = i;
      return Step::kDone;
    }
    pos = i + 1;
    if (const auto key = CursorBlockKey(final)) {
      keys.push_back(*key);
    } else if (const auto keypad = KeypadKey(final)) {
      keys.push_back(*keypad);
    }
    return Step::kDone;
  }

  if (IsStringIntroducer(next)) {
    // A control string (OSC ESC ], DCS ESC P, SOS ESC X, PM ESC ^, APC
    // ESC _) comes whole, in one write: its introducer alone, with nothing
    // after it in time, was typed (Alt+Shift+P, or Esc then ]), as Expire
    // decides.
    if (pos + 2 >= n) return Step::kNeedMore;
    in_string_ = true;
    string_bytes_ = 0;
    pos += 2;
    return Step::kDone;
  }
  if (IsLetter(next)) {  // Alt+letter, from a meta key that sends ESC first
    keys.push_back(static_cast<std::uint16_t>(UsScanCode(next) << 8));
    pos += 2;
    return Step::kDone;
  }
  // Esc, then whatever follows on its own (another ESC included).
  keys.push_back(kEsc);
  pos += 1;
  return Step::kDone;
}

InputDecoder::Step InputDecoder::TooLongToWaitFor(std::size_t& pos, std::size_t end) {
  if (end - pos < kMaxSequenceBytes) return Step::kNeedMore;
  pos = end;
  skipping_ = true;
  return Step::kDone;
}

// The bytes of a control string go unread up to its terminator: BEL, or ST
// (ESC and a backslash). An ESC that begins anything else ends the string
// too, and is decoded anew: the terminator was lost.
InputDecoder::Step InputDecoder::ParseString(std::size_t& pos) {
  const std::string_view b = pending_;
  const std::size_t start = pos;
  while (pos < b.size()) {
    if (string_bytes_ >= kMaxStringBytes) {
      in_string_ = false;
      return Step::kDone;
    }
    const char c = b[pos];
    if (c == kBel) {
      in_string_ = false;
      ++pos;
      return Step::kDone;
    }
    if (c == kEscByte) {
      // Whether an ESC ends the string is known from the byte after it:
      // what came before it is done with meanwhile.
      if (pos + 1 >= b.size()) return pos > start ? Step::kDone : Step::kNeedMore;
      in_string_ = false;
      if (b[pos + 1] == '\\') pos += 2;
      return Step::kDone;
    }
    ++pos;
    ++string_bytes_;
  }
  return Step::kDone;
}

InputDecoder::Step InputDecoder::ParsePasted(std::size_t& pos, std::vector<std::uint16_t>& keys) {
  const std::string_view b = pending_;
  const auto c = static_cast<unsigned char>(b[pos]);
  const bool after_cr = paste_after_cr_;
  paste_after_cr_ = false;
  if (c == kEscByte) {
    const std::string_view rest = b.substr(pos, kPasteEnd.size());
    if (rest == kPasteEnd) {
      in_paste_ = false;
      pos += kPasteEnd.size();
      return Step::kDone;
    }
    if (kPasteEnd.starts_with(rest)) {
      paste_after_cr_ = after_cr;
      return Step::kNeedMore;
    }
    ++pos;  // an escape inside pasted text is not a key
    return Step::kDone;
  }
  if (c == '\r' || c == '\n') {
    if (c == '\r' || !after_cr) keys.push_back(kEnter);
    paste_after_cr_ = c == '\r';
    ++pos;
    return Step::kDone;
  }
  if (c == '\t') {
    keys.push_back(kTab);
    ++pos;
    return Step::kDone;
  }
  if (c < 0x20 || c == 0x7F) {
    ++pos;
    return Step::kDone;
  }
  if (c < 0x80) {
    if (const auto key = KeyWordForCharacter(c)) keys.push_back(*key);
    ++pos;
    return Step::kDone;
  }
  const Step step = ParseUtf8(pos, keys);
  if (step == Step::kNeedMore) paste_after_cr_ = after_cr;
  return step;
}

InputDecoder::Step InputDecoder::ParseUtf8(std::size_t& pos, std::vector<std::uint16_t>& keys) {
  char32_t cp;
  switch (DecodeUtf8(pending_, &pos, &cp)) {
    case Utf8::kIncomplete:
      return Step::kNeedMore;
    case Utf8::kMalformed:
      return Step::kDone;  // dropped
    case Utf8::kCharacter:
      if (const auto key = KeyWordForCharacter(cp)) keys.push_back(*key);
      return Step::kDone;
  }
  return Step::kDone;
}

}  // namespace host
