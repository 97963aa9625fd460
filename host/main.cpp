// appform and appform-b: the program put together with the front ends.
#include <iostream>

#include "host/common/run_stats.h"
#include "host/headless/command_line.h"
#include "host/terminal/terminal.h"
#ifdef APPFORM_HAVE_WINDOW
#include "host/window/window.h"
#endif

// Connects the program's entry point to the window and terminal front ends and leaves the choice
// between them to RunCommandLine. Each front end is a pair of functions, one telling whether it is
// available and one running it; the runners report through *opened whether they started, apart
// from the exit code.
void ProgramMain();

namespace {

#ifdef APPFORM_HAVE_WINDOW
int RunInWindow(const host::ProgramInfo& program, const host::RealTimeRequest& request, std::ostream& err,
                bool* opened) {
  host::WindowOptions options;
  options.scale = request.scale;
  options.fullscreen = request.fullscreen;
  options.title_name = program.name;
  options.stats_path = request.stats_path;
  const host::WindowResult result = host::RunWindow(program.entry, options, err);
  *opened = result.opened;
  // The reason is printed only when no window opened; the exit code is passed on either way.
  if (!result.opened) err << program.name << ": " << result.error << '\n';
  return result.exit_code;
}
#else
// Asked for by --window only: with no window, the choice made without an
// option goes to the terminal.
int RunInWindow(const host::ProgramInfo& program, const host::RealTimeRequest&, std::ostream& err,
                bool* opened) {
  *opened = false;
  err << program.name << ": this build has no window (it was configured with -DAPPFORM_WINDOW=OFF); "
      << "use --terminal, or --headless SCRIPT\n";
  return 0;
}
#endif

int RunInTerminal(const host::ProgramInfo& program, const host::RealTimeRequest& request, std::ostream& err,
                  bool* opened) {
  std::string message;
  const int code = host::RunTerminal(program.entry, &message, request.stats_path);
  *opened = true;
  if (!message.empty()) err << message << '\n';
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that the start-up times in the statistics include the reading of the command
  // line.
  host::NoteProcessEntry();
  host::ProgramInfo program{APPFORM_NAME, APPFORM_VERSION, &ProgramMain};
#ifdef APPFORM_HAVE_WINDOW
  program.window = {&host::WindowAvailable, &RunInWindow};
#else
  // No availability function goes with the RunInWindow that only prints a message; the runner is
  // still set, so --window gets that explanation.
  program.window = {nullptr, &RunInWindow};
#endif
  program.terminal = {&host::TerminalAvailable, &RunInTerminal};
  return host::RunCommandLine(argc, argv, program, std::cout, std::cerr);
}
