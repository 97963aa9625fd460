#include "host/terminal/console_back_end.h"

#include <algorithm>

namespace host {

namespace {

// The first build of Windows 10 whose console draws 24-bit colours.
constexpr std::uint32_t kTrueColorBuild = 14931;

// Alternate screen, no autowrap (so the bottom right cell never scrolls),
// a blinking underline for a cursor like the VGA's, hidden until the
// picture places it; the screen cleared in the default colours. The
// console's input is key events, not bytes: no key or mouse reports to be
// switched off, as a terminal's are.
constexpr std::string_view kEnterSequence = "\x1B[?1049h\x1B[?7l\x1B[3 q\x1B[?25l\x1B[0m\x1B[2J";
// CAN first: it ends any sequence that output broken off left open.
constexpr std::string_view kLeaveSequence = "\x18\x1B[0m\x1B[?7h\x1B[0 q\x1B[?25h\x1B[?1049l";

}  // namespace

ColorMode ConsoleColorMode(const char* colorterm, std::uint32_t windows_build) {
  if (ColorModeFor(colorterm, 0) == ColorMode::kTrueColor || windows_build >= kTrueColorBuild) {
    return ColorMode::kTrueColor;
  }
  return ColorMode::k16;
}

ConsoleBackEnd::ConsoleBackEnd(ConsoleApi& api, ConsoleIo& io) : console_(api), io_(io) {}

ConsoleBackEnd::~ConsoleBackEnd() { Leave({}); }

bool ConsoleBackEnd::Open(std::string* error) {
  if (!console_.Enter(error)) return false;
  size_ = io_.WindowSize();
  size_seen_at_ = io_.Now();
  return true;
}

// The session's own look at the size is no event.
TerminalSize ConsoleBackEnd::Size() {
  size_ = io_.WindowSize();
  size_seen_at_ = io_.Now();
  return size_;
}

void ConsoleBackEnd::Enter() {
  if (entered_ || !console_.entered()) return;
  entered_ = true;
  io_.KeepTitle();
  io_.Write(kEnterSequence);
}

void ConsoleBackEnd::Leave(std::string_view then) {
  if (!entered_) {
    console_.Restore();
    return;
  }
  entered_ = false;
  std::string out(kLeaveSequence);
  out += then;
  io_.Write(out);
  io_.GiveBackTitle();
  console_.Restore();
}

bool ConsoleBackEnd::Write(std::string_view bytes) { return io_.Write(bytes); }

// Keys are read while they wait, so that a change of size or a control
// event behind them is seen; once as many as the bound wait, no more are
// read (those of the last read are all kept), and the rest stay in the
// console's buffer, as a terminal's bytes stay in the system's. A wait
// whose deadline is over still takes what has come.
bool ConsoleBackEnd::Wait(Ns deadline, std::string* input) {
  const bool for_input = input != nullptr;
  for (bool looked = false;; looked = true) {
    if (input_failed_) return false;
    if (stop_reason() != 0) return true;
    if (resize_woke_) {
      resize_woke_ = false;
      return true;
    }
    if (for_input && !keys_.empty()) return true;
    const Ns now = io_.Now();
    if (looked && now >= deadline) return true;
    ReadRecords(std::min(deadline, now + kSizePollNs));
    LookAtSize();
  }
}

void ConsoleBackEnd::ReadRecords(Ns until) {
  records_.clear();
  if (!io_.Read(until, keys_.size() < kMaxWaitingKeys, &records_)) {
    input_failed_ = true;
    return;
  }
  for (const ConsoleInputRecord& record : records_) {
    if (record.kind == ConsoleInputRecord::Kind::kKey) {
      const std::vector<std::uint16_t> words = ConsoleKeyWords(record.key);
      keys_.insert(keys_.end(), words.begin(), words.end());
    } else if (record.kind == ConsoleInputRecord::Kind::kBufferSize) {
      resized_ = resize_woke_ = true;
    }
  }
}

void ConsoleBackEnd::TakeKeys(std::vector<std::uint16_t>* keys) {
  keys->insert(keys->end(), keys_.begin(), keys_.end());
  keys_.clear();
}

TerminalEvents ConsoleBackEnd::TakeEvents() {
  TerminalEvents events;
  events.resized = resized_;
  resized_ = resize_woke_ = false;
  return events;
}

// A control event's number (ConsoleSession::caught), or SIGHUP's when the
// console's input is gone.
int ConsoleBackEnd::stop_reason() const {
  if (const int caught = console_.caught(); caught != 0) return caught;
  return input_failed_ ? 1 : 0;
}

// Looked at now and then: a size that changed is an event.
void ConsoleBackEnd::LookAtSize() {
  const Ns now = io_.Now();
  if (now - size_seen_at_ < kSizePollNs) return;
  size_seen_at_ = now;
  const TerminalSize size = io_.WindowSize();
  if (size.columns != size_.columns || size.rows != size_.rows) {
    size_ = size;
    resized_ = resize_woke_ = true;
  }
}

}  // namespace host
