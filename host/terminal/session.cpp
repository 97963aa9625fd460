#include "host/terminal/session.h"

#include <algorithm>
#include <string_view>

#include "pc/text_view.h"

namespace host {
namespace {

// After a stall (a suspension, a slow terminal) the pace starts again from
// now rather than racing to catch up.
constexpr Ns kResyncNs = 8 * pc::kFrameNs;
// Frames that come late are not drawn, to catch up; but never none for this
// long.
constexpr Ns kMaxDrawGapNs = 100'000'000;

PacerSettings TerminalPacing() {
  PacerSettings settings;
  // What is written shows at once, whenever it is written: a frame is
  // emulated when its moment has come and written as soon as it is drawn.
  settings.lead_start_ns = settings.lead_min_ns = settings.lead_max_ns = 0;
  settings.show_at_moment = false;
  settings.resync_ns = kResyncNs;
  settings.drop_for_slow_display = false;
  settings.longest_without_drawing_ns = kMaxDrawGapNs;
  // Only blinking characters turn by themselves here: the cursor is the
  // terminal's own, which blinks by itself.
  settings.blink_frames = pc::kCharacterBlinkFrames;
  return settings;
}

}  // namespace

TerminalSession::TerminalSession(TerminalBackEnd& back_end, ColorMode mode, bool keep_stats)
    : back_(back_end),
      mode_(mode),
      keep_stats_(keep_stats),
      writer_(mode),
      decoder_([this] { return back_.Now(); }),
      pacer_(Io(), TerminalPacing()) {
  QuerySize();
}

PacerIo TerminalSession::Io() {
  return PacerIo{[this] { return back_.Now(); },
                 [this](Ns deadline, bool interruptible) { WaitUntil(deadline, interruptible); },
                 [this](const PacedFrame& frame) { return Draw(frame); },
                 [this](const PacedFrame&) { back_.Write(out_); },
                 [this](std::uint16_t key, Ns received) { NoteKey(machine_->PressKey(key), received); },
                 [this] { return Quiet(); },
                 [this](const PacedFrame& frame, Ns woke, Ns shown) {
                   Observe(frame, woke, shown);
                 }};
}

void TerminalSession::ShowTitlesIn(const StatusLine& status, std::string program_name) {
  status_line_ = status;
  program_name_ = std::move(program_name);
}

void TerminalSession::BeginShowing(const Showing& showing, std::size_t index, std::size_t count) {
  showing_ = &showing;
  driver_.emplace(showing);
  action_ = ShowingAction::kNone;
  showing_title_ = ShowingTitle(showing, index, count);
  // A schedule of its own, from its first frame shown, which is drawn whole.
  pacer_ = FramePacer(Io(), TerminalPacing());
  status_due_ = true;
  if (!status_line_) return;
  if (status_line_->xterm_title && !title_kept_) {
    // The title the user had is pushed on the xterm's stack, to be popped
    // once the showings are over.
    back_.Write("\x1B[22;2t");
    title_kept_ = true;
  }
  back_.Write(status_line_->to + program_name_ + " - " + showing_title_ + status_line_->from);
}

void TerminalSession::EndShowings() {
  showing_ = nullptr;
  driver_.reset();
  if (title_kept_) back_.Write("\x1B[23;2t");
  title_kept_ = false;
}

void TerminalSession::OnFrame(pc::Machine& machine) {
  machine_ = &machine;
  ServiceEvents();
  // On the way to a showing's filled form the frames are not shown: they
  // run as fast as the machine goes, input looked at now and then.
  if (driver_ && !driver_->OnFrame(machine)) {
    if (machine.frames_completed() % 8 == 0) TakeInputNow();
    machine_ = nullptr;
    if (action_ != ShowingAction::kNone) throw pc::StopRun{};
    return;
  }
  if (TooSmall()) WaitUntilLargeEnough();
  MachineFrame frame = MachineFrame::Of(machine);
  // Only blinking characters turn by themselves here: not the cursor.
  frame.blinks = picture_.blinking;
  pacer_.OnFrame(frame);
  machine_ = nullptr;
  if (action_ != ShowingAction::kNone) throw pc::StopRun{};
}

std::string TerminalSession::ScrollbackLines(const pc::Machine& machine, bool plain) const {
  std::string lines;
  if (machine.video_mode() != 0x13) {
    TermPicture last;
    TextPicture(machine, last);
    // The copy left in the scrollback is the one part of the output that
    // outlives the run: plain text when colour is not wanted.
    AppendScreenLines(last, plain ? ColorMode::kNone : mode_, lines);
  }
  return lines;
}

// Nothing of the terminal's own is to be drawn or decoded soon, and input
// can still come: frames with nothing to show may be slept through.
bool TerminalSession::Quiet() const { return !redraw_due_ && !decoder_.deadline().has_value() && input_open_; }

void TerminalSession::Observe(const PacedFrame& frame, Ns woke, Ns shown) {
  const bool presented = shown >= 0;
  const bool dropped = frame.kind == PacedFrame::Kind::kLate && (frame.picture_due || redraw_due_);
  stats_.FrameDone(machine_->frames_completed(), presented ? shown : woke, presented, presented, dropped);
}

// Statistics are kept only when asked for, and only of keys the machine
// took: a flood must not cost memory in proportion to its length.
void TerminalSession::NoteKey(bool taken, Ns received) {
  if (taken && keep_stats_) stats_.KeyReceived(received, machine_->frames_completed());
}

// A terminal that does not say its size is taken to be 80x25.
void TerminalSession::QuerySize() {
  const TerminalSize size = back_.Size();
  if (size.columns > 0 && size.rows > 0) {
    columns_ = size.columns;
    rows_ = size.rows;
  } else {
    columns_ = kTextColumns;
    rows_ = kTextRows;
  }
}

void TerminalSession::ServiceEvents() {
  if (const int stop = back_.stop_reason(); stop != 0) {
    stop_signal_ = stop;
    throw pc::StopRun{};
  }
  const TerminalEvents events = back_.TakeEvents();
  if (events.suspend) {
    // Back from the suspension the terminal is taken again, which is all a
    // continuation noted with it would ask for.
    back_.Suspend();
    Redraw();
  } else if (events.continued) {
    back_.Resume();
    Redraw();
  }
  if (events.resized) Redraw();
}

// The terminal is to be drawn anew, on a schedule that starts from now.
void TerminalSession::Redraw() {
  QuerySize();
  writer_.Invalidate();
  redraw_due_ = true;
  shown_message_.clear();
  pacer_.Attention();
  pacer_.Restart();
}

// The program waits, unseen, until the terminal is large enough again.
void TerminalSession::WaitUntilLargeEnough() {
  while (TooSmall()) {
    const std::string message = "Please enlarge the terminal to at least 80x25 (it is " +
                                std::to_string(columns_) + "x" + std::to_string(rows_) + ").";
    if (message != shown_message_) {
      std::string out;
      writer_.ShowMessage(message, out);
      back_.Write(out);
      shown_message_ = message;
    }
    // A resize wakes this at once; the size is looked at every second
    // anyway. Input waits meanwhile.
    back_.Wait(back_.Now() + 1'000'000'000, nullptr);
    ServiceEvents();
    QuerySize();
  }
  Redraw();
}

// Whether there is anything to write (in out_).
bool TerminalSession::Draw(const PacedFrame& frame) {
  if (!frame.picture_due && !redraw_due_) return false;
  const pc::Machine& machine = *machine_;
  if (machine.video_mode() == 0x13) {
    pc::RenderFrame(machine, rgb_);
    GraphicsPicture(rgb_, columns_, rows_, picture_);
  } else {
    TextPicture(machine, picture_);
    picture_.left = (columns_ - kTextColumns) / 2;
    picture_.top = (rows_ - kTextRows) / 2;
  }
  out_.clear();
  const bool whole = redraw_due_;
  writer_.Update(picture_, out_);
  redraw_due_ = false;
  if (showing_ != nullptr && (whole || status_due_)) AppendStatusRow();
  return !out_.empty();
}

// A showing's title in the row below the picture, where the terminal has
// one; the cursor and its colours are put back as they were.
void TerminalSession::AppendStatusRow() {
  status_due_ = false;
  const int row = (rows_ - kTextRows) / 2 + kTextRows;
  if (row >= rows_) return;
  std::string text = showing_title_;
  // Characters, not bytes, count against the width.
  std::size_t cells = 0, cut = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (cells++ == static_cast<std::size_t>(columns_)) {
      cut = i;
      break;
    }
  }
  text.resize(cut);
  out_ += "\x1B" "7\x1B[" + std::to_string(row + 1) + ";1H\x1B[0m\x1B[2K" + text + "\x1B" "8";
}

// Sleeps until `deadline`, taking keys and events as they come;
// `interruptible`: only until input comes or the screen is to be drawn.
void TerminalSession::WaitUntil(Ns deadline, bool interruptible) {
  for (;;) {
    ServiceEvents();
    if (interruptible && (pacer_.woken() || redraw_due_)) break;
    Ns until = deadline;
    if (const auto esc = decoder_.deadline()) until = std::min(until, *esc);
    ReadUntil(until);
    keys_.clear();
    decoder_.Expire(keys_);
    for (std::uint16_t key : keys_) KeyFromInput(key);
    if (back_.Now() >= deadline) break;
  }
  ServiceEvents();
}

// A key decoded from the input, which came at last_read_: the program's,
// or during a showing what it asks of the showing.
void TerminalSession::KeyFromInput(std::uint16_t key) {
  if (showing_ == nullptr) {
    pacer_.Key(key, last_read_);
    return;
  }
  if (action_ == ShowingAction::kNone) action_ = ActionForKey(key);
  pacer_.Attention();
}

// Input and events that have come, without waiting.
void TerminalSession::TakeInputNow() {
  ReadUntil(back_.Now());
  ServiceEvents();
}

// The back end's wait until `until`, and what came in it taken.
void TerminalSession::ReadUntil(Ns until) {
  input_.clear();
  const bool open = back_.Wait(until, input_open_ ? &input_ : nullptr);
  if (!input_.empty()) TakeInput();
  if (input_open_) TakeKeyWords();
  if (!open) {
    // The terminal hung up.
    input_open_ = false;
    stop_signal_ = back_.stop_reason();
    throw pc::StopRun{};
  }
}

void TerminalSession::TakeInput() {
  last_read_ = back_.Now();
  // Even bytes that make no key yet (an Esc that may begin a sequence)
  // end a sleep: what they make is known within a few frames.
  pacer_.Attention();
  keys_.clear();
  decoder_.Feed(input_, keys_);
  for (std::uint16_t key : keys_) KeyFromInput(key);
}

// Keys the back end gave whole, already the PC's: they wake the wait as
// bytes do, and need no decoding.
void TerminalSession::TakeKeyWords() {
  key_words_.clear();
  back_.TakeKeys(&key_words_);
  if (key_words_.empty()) return;
  last_read_ = back_.Now();
  pacer_.Attention();
  for (std::uint16_t key : key_words_) KeyFromInput(key);
}

}  // namespace host
