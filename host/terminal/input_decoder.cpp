#include "host/terminal/input_decoder.h"

#include <utility>

#include "host/common/keys.h"

namespace host {
namespace {

constexpr char kEscByte = '\x1B';

// Key words as the keyboard handler of an enhanced keyboard stores them.
constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kEnter = 0x1C0D;
constexpr std::uint16_t kKeypadEnter = 0xE00D;
constexpr std::uint16_t kBackspace = 0x0E08;
constexpr std::uint16_t kTab = 0x0F09;
constexpr std::uint16_t kShiftTab = 0x0F00;
constexpr std::uint16_t kUp = 0x48E0;
constexpr std::uint16_t kDown = 0x50E0;
constexpr std::uint16_t kLeft = 0x4BE0;
constexpr std::uint16_t kRight = 0x4DE0;
constexpr std::uint16_t kHome = 0x47E0;
constexpr std::uint16_t kEnd = 0x4FE0;
constexpr std::uint16_t kPageUp = 0x49E0;
constexpr std::uint16_t kPageDown = 0x51E0;
constexpr std::uint16_t kInsert = 0x52E0;
constexpr std::uint16_t kDelete = 0x53E0;

constexpr std::uint16_t FunctionKey(int n) {  // F1-F10
  return static_cast<std::uint16_t>((0x3B + n - 1) << 8);
}

// The end of a bracketed paste.
constexpr std::string_view kPasteEnd = "\x1B[201~";

// A control byte as the key that sends it. Ctrl+H and DEL are both what
// terminals send for Backspace; Ctrl+I and Ctrl+M are Tab and Enter.
std::optional<std::uint16_t> ControlKey(unsigned char b) {
  switch (b) {
    case 0x00: return 0x0300;  // Ctrl+@ (Ctrl+2 on a PC)
    case 0x08: return kBackspace;
    case 0x09: return kTab;
    case 0x0D: return kEnter;
    case 0x1C: return 0x2B1C;  // Ctrl+backslash
    case 0x1D: return 0x1B1D;  // Ctrl+]
    case 0x1E: return 0x071E;  // Ctrl+^ (Ctrl+6)
    case 0x1F: return 0x0C1F;  // Ctrl+_ (Ctrl+-)
    case 0x7F: return kBackspace;
    default: break;
  }
  if (b >= 0x01 && b <= 0x1A) {
    const std::uint8_t scan = UsScanCode(static_cast<std::uint8_t>('a' + b - 1));
    return static_cast<std::uint16_t>((scan << 8) | b);
  }
  return std::nullopt;
}

// The keys of `ESC [ n ~`.
std::optional<std::uint16_t> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    default: return std::nullopt;
  }
}

// The final byte shared by `ESC [` and `ESC O` forms (arrows, Home, End and
// F1-F4, the last with modifiers as `ESC [ 1 ; 2 P`).
std::optional<std::uint16_t> CursorBlockKey(char final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(final - 'P' + 1);
    default: return std::nullopt;
  }
}

// `ESC O x` from the keypad in application mode: its keys with Num Lock on.
std::optional<std::uint16_t> KeypadKey(char final) {
  static constexpr std::uint8_t kDigitScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                  0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (final >= 'p' && final <= 'y') {
    const int digit = final - 'p';
    return static_cast<std::uint16_t>((kDigitScan[digit] << 8) | ('0' + digit));
  }
  switch (final) {
    case 'M': return kKeypadEnter;
    case 'j': return 0x372A;  // *
    case 'k': return 0x4E2B;  // +
    case 'l': return 0x332C;  // , (no such key on a PC keypad: the main block's)
    case 'm': return 0x4A2D;  // -
    case 'n': return 0x532E;  // .
    case 'o': return 0xE02F;  // /
    default: return std::nullopt;
  }
}

// The first parameter of a control sequence, 0 when there is none.
int FirstParameter(std::string_view params) {
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    if (n > 10000) break;  // nothing we know is that long
  }
  return n;
}

bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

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
  const std::optional<std::int64_t> due = deadline();
  if (!due.has_value() || clock_() < *due) return;
  if (in_paste_) {
    // The end marker is not coming: what is held of it (or of a character)
    // goes, and keys are keys again.
    in_paste_ = false;
    pending_.clear();
    return;
  }
  skipping_ = false;
  if (!pending_.empty() && pending_[0] == kEscByte) {
    if (pending_.size() == 1) {
      keys.push_back(kEsc);
    } else if (pending_.size() == 2) {
      // Alt+O or Alt+[ (a meta key sends ESC first), not a sequence.
      keys.push_back(pending_[1] == 'O' ? 0x1800 : 0x1A00);
    }
    // Anything longer is a sequence cut short: dropped.
  }
  // A UTF-8 character cut short is dropped too.
  pending_.clear();
}

std::optional<std::int64_t> InputDecoder::deadline() const {
  if (in_paste_) return pending_since_ + kPasteQuietNs;
  if (pending_.empty() && !skipping_) return std::nullopt;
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
    while (i < n && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i >= n) return TooLongToWaitFor(pos, n);
    const char final = b[i];
    if (final < 0x40 || final > 0x7E) {
      // Not a sequence after all: drop its start, keep what broke it.
      pos = i;
      return Step::kDone;
    }
    pos = i + 1;
    // Private forms (mouse and device reports) were not asked for.
    if (!params.empty() && params[0] >= '<') return Step::kDone;
    if (final == '~') {
      const int first = FirstParameter(params);
      if (first == 200) {
        in_paste_ = true;
        paste_after_cr_ = false;
        paste_bytes_ = 0;
      } else if (const auto key = TildeKey(first)) {
        keys.push_back(*key);
      }
    } else if (final == 'Z') {
      keys.push_back(kShiftTab);
    } else if (const auto key = CursorBlockKey(final)) {
      // Modifiers (ESC [ 1 ; 5 A) are not told apart: the plain key.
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
