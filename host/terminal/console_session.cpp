#include "host/terminal/console_session.h"

namespace host {

namespace {

// The signal numbers the POSIX terminal ends with for the like: an
// interrupt, Windows' own break, and a hang-up for a console gone.
constexpr int kSigInt = 2;
constexpr int kSigBreak = 21;
constexpr int kSigHup = 1;

}  // namespace

ConsoleState ConsoleSession::RunState(const ConsoleState& before) {
  ConsoleState run = before;
  // Key events one by one, Ctrl+C still the console's interrupt; size
  // changes as events; no selection with the mouse to freeze the output
  // (Quick Edit, which only goes off with the extended flags given).
  run.input_mode = kConsoleProcessedInput | kConsoleWindowInput | kConsoleExtendedFlags;
  run.output_mode = kConsoleProcessedOutput | kConsoleVirtualTerminalProcessing | kConsoleDisableNewlineAutoReturn;
  run.output_code_page = kCodePageUtf8;
  run.cursor_visible = false;
  return run;
}

bool ConsoleSession::Enter(std::string* error) {
  if (entered_) return true;
  if (!api_.Get(&saved_)) {
    *error = "standard input and output are not a console";
    return false;
  }
  const ConsoleState run = RunState(saved_);
  // Escape sequences first: without them nothing else is worth changing.
  if (!api_.SetOutputMode(run.output_mode)) {
    api_.SetOutputMode(saved_.output_mode);
    *error = "this console cannot show escape sequences (virtual terminal processing, Windows 10 and later)";
    return false;
  }
  entered_ = true;
  restored_ = false;
  api_.SetInputMode(run.input_mode);
  api_.SetCodePages(run.input_code_page, run.output_code_page);
  api_.SetCursor(run.cursor_visible, run.cursor_size);
  return true;
}

void ConsoleSession::Restore() {
  if (!entered_ || restored_.exchange(true)) return;
  api_.SetCursor(saved_.cursor_visible, saved_.cursor_size);
  api_.SetCodePages(saved_.input_code_page, saved_.output_code_page);
  api_.SetInputMode(saved_.input_mode);
  api_.SetOutputMode(saved_.output_mode);
}

void ConsoleSession::OnEvent(ConsoleEvent event) {
  int sig = kSigHup;
  if (event == ConsoleEvent::kCtrlC) sig = kSigInt;
  if (event == ConsoleEvent::kCtrlBreak) sig = kSigBreak;
  int none = 0;
  caught_.compare_exchange_strong(none, sig);
  if (sig == kSigHup) Restore();
}

}  // namespace host
