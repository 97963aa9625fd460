// appform and appform-b: the program put together with the front ends.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "form/form_description.h"
#include "host/headless/run_stats.h"
#include "host/platform/platform.h"
#ifdef APPFORM_HAVE_TERMINAL
#include "host/terminal/terminal.h"
#endif
#ifdef APPFORM_HAVE_WINDOW
#include "host/window/window.h"
#endif
#include "main/run.h"

namespace {

// Standard output is closed as the last thing, so that text that could not
// be written there (a full disk, a closed descriptor) is noticed: the text
// of --help or --version is the output asked for. A descriptor closed
// before the start with nothing written to it is no failure.
bool CloseStandardOutput(const char* name) {
  // std::cout is synchronised with stdio and keeps nothing of its own: the
  // first flush here is the one that meets the failure, with its errno.
  int error = 0;
  if (std::fflush(stdout) != 0) error = errno;
  const bool failed = error != 0 || !std::cout || std::ferror(stdout) != 0;
  if (std::fclose(stdout) != 0 && !failed && errno != EBADF) error = errno;
  if (!failed && error == 0) return true;
  std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", name, error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  host::NoteProcessEntry();
  // Room for all of --help, so that a failure to write it shows at the
  // close with its reason rather than part-way.
  static char stdout_buffer[64 << 10];
  std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
  // A file-size limit would otherwise kill the process in the middle of
  // writing VtX.ApP, with the terminal left raw; ignored, the write fails
  // with EFBIG and the run ends with the DOS error of a full disk.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  appform::ProgramInfo program{APPFORM_NAME, APPFORM_VERSION, &ProgramMain};
  program.describe_form = &DescribeForm;
  // The front ends in the order they are tried: a build without the window
  // runs in the terminal, and says so to --window.
#ifdef APPFORM_HAVE_WINDOW
  const std::unique_ptr<host::FrontEnd> window = host::MakeWindowFrontEnd();
  program.front_ends.push_back(window.get());
#endif
  // The terminal's: the POSIX terminal, or on Windows the console. A build
  // without it says so to --terminal.
#ifdef APPFORM_HAVE_TERMINAL
  const std::unique_ptr<host::FrontEnd> terminal = host::MakeTerminalFrontEnd();
  program.front_ends.push_back(terminal.get());
#endif
  int code = appform::kExitInternal;
  try {
    // In UTF-8 whatever the system passed them in.
    const std::vector<std::string> arguments = host::platform::Arguments(argc, argv);
    std::vector<const char*> args;
    for (const std::string& a : arguments) args.push_back(a.c_str());
    args.push_back(nullptr);
    const int count = static_cast<int>(arguments.size());
#ifdef _WIN32
    // appform is a console program, so that a shell waits for it, hands it
    // its console for --terminal and gets its exit status and output.
    // Started from Explorer it has a console of its own that Windows made
    // for it; a run in the window needs none, and it is let go at once.
    // What the run would have said there is shown in a message box.
    const appform::CommandLine options = appform::ParseCommandLine(count, args.data());
    if (options.action == appform::CommandLine::Action::kRun && !options.script && !options.terminal &&
        host::platform::ConsoleIsOwnAlone()) {
      host::platform::LeaveOwnConsole();
      std::ostringstream messages;
      code = appform::RunCommandLine(count, args.data(), program, std::cout, messages);
      if (!messages.str().empty()) host::platform::ShowMessage(APPFORM_NAME, messages.str());
    } else {
      code = appform::RunCommandLine(count, args.data(), program, std::cout, std::cerr);
    }
#else
    code = appform::RunCommandLine(count, args.data(), program, std::cout, std::cerr);
#endif
  } catch (...) {
    // RunCommandLine catches all; this is for a failure in its handlers.
    std::fputs(APPFORM_NAME ": an unexpected failure\n", stderr);
  }
  if (!CloseStandardOutput(APPFORM_NAME)) code = appform::kExitOutputFailed;
  return code;
}
