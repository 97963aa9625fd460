// appform and appform-b: the program put together with the front ends.
#include <csignal>
#include <iostream>

#include "host/common/run_stats.h"
#include "host/headless/command_line.h"
#include "host/terminal/terminal.h"
#ifdef APPFORM_HAVE_WINDOW
#include "host/window/window.h"
#endif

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
  if (result.opened) return result.exit_code;
  if (result.cannot_draw && program.terminal.available != nullptr && program.terminal.available()) {
    // The line stays above the terminal's screen, in its scrollback.
    err << program.name << ": " << result.error << "; running in the terminal instead" << std::endl;
    return program.terminal.run(program, request, err, opened);
  }
  err << program.name << ": " << result.error << '\n';
  return result.exit_code;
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
  host::NoteProcessEntry();
  // A file-size limit would otherwise kill the process in the middle of
  // writing VtX.ApP, with the terminal left raw; ignored, the write fails
  // with EFBIG and the run ends with the DOS error of a full disk.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  host::ProgramInfo program{APPFORM_NAME, APPFORM_VERSION, &ProgramMain};
#ifdef APPFORM_HAVE_WINDOW
  program.window = {&host::WindowAvailable, &RunInWindow};
#endif
  program.terminal = {&host::TerminalAvailable, &RunInTerminal};
  return host::RunCommandLine(argc, argv, program, std::cout, std::cerr);
}
