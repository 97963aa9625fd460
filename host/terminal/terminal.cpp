#include "host/terminal/terminal.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/machine_switches.h"
#include "host/common/printable.h"
#include "host/common/showing.h"
#include "host/terminal/screen_writer.h"
#include "host/terminal/session.h"
#include "pc/machine.h"
#ifdef _WIN32
#include "host/terminal/console_back_end.h"
#include "host/terminal/windows_console.h"
#else
#include "host/terminal/posix_tty.h"
#include "host/terminal/terminfo.h"
#endif

namespace host {
namespace {

#ifndef _WIN32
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

#endif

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

}  // namespace

FrontEndResult RunInTerminalOn(TerminalBackEnd& tty, const TerminalLook& look, void (*entry)(),
                               const RealTimeRequest& request) {
  FrontEndResult out;
  out.opened = true;
  pc::Machine machine;
  ApplyMachineSwitches(machine);
  machine.set_dos_directory(".");
  TerminalSession session(tty, look.mode, !request.stats_path.empty());

  // Whatever happens, the terminal is given back.
  struct GiveBack {
    TerminalBackEnd& tty;
    ~GiveBack() { tty.Leave({}); }
  } give_back{tty};

  tty.Enter();
  if (request.showings != nullptr) {
    if (look.titles) session.ShowTitlesIn(*look.titles, request.program_name);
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

namespace {

#ifdef _WIN32
// The console of standard input and output, or why it cannot be taken (none,
// or one without escape sequences).
FrontEndResult RunInTerminal(void (*entry)(), const RealTimeRequest& request) {
  FrontEndResult out;
  const std::unique_ptr<ConsoleApi> api = SystemConsole();
  const std::unique_ptr<ConsoleIo> io = SystemConsoleIo();
  ConsoleBackEnd console(*api, *io);
  if (!console.Open(&out.error)) return out;
  // Ctrl+C, Ctrl+Break and the console closed end the run.
  const ConsoleEventScope events(console.console());
  // The console's title is set with the xterm's sequence; it has no stack
  // of titles, and the back end gives the title back itself.
  const TerminalLook look{ConsoleColorMode(std::getenv("COLORTERM"), WindowsBuildNumber()),
                          StatusLine{"\x1B]2;", "\x07", false}};
  return RunInTerminalOn(console, look, entry, request);
}
#else
FrontEndResult RunInTerminal(void (*entry)(), const RealTimeRequest& request) {
  FrontEndResult out;
  if (!PosixTerminalAvailable(nullptr)) {
    out.error = "standard input and output are not a terminal that can show the screen (" + DescribeTerm() + ")";
    return out;
  }
  std::string term_note;
  TerminalLook look{TerminalColorMode(&term_note), std::nullopt};
  // The status line (or an xterm's title) shows the file's name.
  if (request.showings != nullptr) look.titles = TerminfoStatusLine(std::getenv("TERM"));
  PosixTty tty;
  if (tty.Open(&out.error)) out = RunInTerminalOn(tty, look, entry, request);
  if (!term_note.empty()) out.messages.insert(out.messages.begin(), term_note);
  return out;
}
#endif

class Terminal final : public FrontEnd {
 public:
  const char* name() const override { return "terminal"; }
#ifdef _WIN32
  bool available(std::string* why_not) const override { return ConsoleAvailable(why_not); }
#else
  bool available(std::string* why_not) const override { return PosixTerminalAvailable(why_not); }
#endif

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
