#include "host/terminal/terminal.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/common/machine_switches.h"
#include "host/common/printable.h"
#include "host/common/showing.h"
#include "host/terminal/posix_tty.h"
#include "host/terminal/screen_writer.h"
#include "host/terminal/session.h"
#include "host/terminal/terminfo.h"
#include "pc/machine.h"

namespace host {
namespace {

// TERM as a message gives it: its value, quoted, or that it is unset.
std::string DescribeTerm() {
  const char* term = std::getenv("TERM");
  return term == nullptr ? std::string("TERM is unset") : "TERM is \"" + Printable(term) + "\"";
}

// The colours to draw in: 24-bit when COLORTERM says so, otherwise what the
// terminal's terminfo entry gives. `note` says when TERM names a terminal
// the database does not know (256 colours are assumed then).
ColorMode TerminalColorMode(std::string* note) {
  const char* colorterm = std::getenv("COLORTERM");
  if (ColorModeFor(colorterm, 0) == ColorMode::kTrueColor) return ColorMode::kTrueColor;
  const std::optional<int> colors = TerminfoColors(std::getenv("TERM"));
  if (!colors.has_value()) {
    *note = DescribeTerm() + ", which the terminfo database does not describe; drawn in 256 colours";
  }
  return ColorModeFor(colorterm, colors.value_or(256));
}

// https://no-color.org: set and not empty.
bool NoColorAsked() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && *no_color != '\0';
}

// Each showing on a machine of its own, in turn as its keys ask; the code to
// end with (0, or 128 + S for a signal).
int ShowInTerminal(TerminalSession& session, void (*entry)(), const std::vector<Showing>& showings) {
  // However the showings end, a title kept is given back.
  struct EndShowings {
    TerminalSession& session;
    ~EndShowings() { session.EndShowings(); }
  } end_showings{session};
  std::size_t i = 0;
  while (i < showings.size()) {
    pc::Machine machine;
    ApplyMachineSwitches(machine);
    machine.set_dos_directory(".");
    session.BeginShowing(showings[i], i, showings.size());
    machine.SetFrameHook([&session](pc::Machine& m) { session.OnFrame(m); });
    const pc::RunResult result = machine.Run(entry);
    machine.SetFrameHook(nullptr);
    if (session.stop_signal() != 0) return 128 + session.stop_signal();
    const ShowingAction action = session.TakeAction();
    if (result.kind != pc::RunResult::Kind::kStopped && action == ShowingAction::kNone) {
      ++i;  // the program ended on its own
    } else if (action == ShowingAction::kLeave) {
      break;
    } else if (action == ShowingAction::kPrevious) {
      i = i > 0 ? i - 1 : 0;
    } else {
      ++i;
    }
  }
  return 0;
}

FrontEndResult RunInTerminal(void (*entry)(), const RealTimeRequest& request) {
  FrontEndResult out;
  if (!PosixTerminalAvailable(nullptr)) {
    out.error = "standard input and output are not a terminal that can show the screen (" + DescribeTerm() + ")";
    return out;
  }
  std::string term_note;
  const ColorMode mode = TerminalColorMode(&term_note);
  if (!term_note.empty()) out.messages.push_back(term_note);
  PosixTty tty;
  if (!tty.Open(&out.error)) return out;
  out.opened = true;
  pc::Machine machine;
  ApplyMachineSwitches(machine);
  machine.set_dos_directory(".");
  TerminalSession session(tty, mode, !request.stats_path.empty());

  // Whatever happens, the terminal is given back.
  struct GiveBack {
    TerminalBackEnd& tty;
    ~GiveBack() { tty.Leave({}); }
  } give_back{tty};

  tty.Enter();
  if (request.showings != nullptr) {
    // The status line (or an xterm's title) shows the file's name.
    if (const std::optional<StatusLine> status = TerminfoStatusLine(std::getenv("TERM"))) {
      session.ShowTitlesIn(*status, request.program_name);
    }
    out.exit_code = ShowInTerminal(session, entry, *request.showings);
    if (!request.stats_path.empty()) {
      FailedOutput failed;
      if (!session.stats().Write(request.stats_path, "terminal", &failed)) out.failed_outputs.push_back(failed);
    }
    tty.Leave({});
    return out;
  }
  machine.SetFrameHook([&session](pc::Machine& m) { session.OnFrame(m); });
  const pc::RunResult result = machine.Run(entry);
  machine.SetFrameHook(nullptr);
  out.discarded_keys = machine.discarded_keys();
  if (!request.stats_path.empty()) {
    FailedOutput failed;
    if (!session.stats().Write(request.stats_path, "terminal", &failed)) out.failed_outputs.push_back(failed);
  }

  if (result.kind == pc::RunResult::Kind::kStopped) {
    tty.Leave({});
    out.exit_code = 128 + (session.stop_signal() != 0 ? session.stop_signal() : SIGINT);
    return out;
  }

  // The program's last writes show once the frame they fell in is complete.
  machine.IdleFrame();
  machine.IdleFrame();
  tty.Leave(session.ScrollbackLines(machine, NoColorAsked()));
  if (result.kind == pc::RunResult::Kind::kRunError) out.run_error = result.message;
  out.exit_code = result.exit_code;
  return out;
}

class Terminal final : public FrontEnd {
 public:
  const char* name() const override { return "terminal"; }
  bool available(std::string* why_not) const override { return PosixTerminalAvailable(why_not); }

  FrontEndResult Run(void (*entry)(), const RealTimeRequest& request) override {
    // Whatever escapes the run has given the terminal back on its way here.
    FrontEndResult out;
    try {
      return RunInTerminal(entry, request);
    } catch (const std::bad_alloc&) {
      out.error = "out of memory";
    } catch (const std::exception& e) {
      out.error = std::string("internal error: ") + e.what();
    } catch (...) {
      out.error = "internal error";
    }
    out.opened = true;
    out.exit_code = kExitInternal;
    return out;
  }
};

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() { return std::make_unique<Terminal>(); }

}  // namespace host
