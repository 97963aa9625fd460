// The executables' command line: what it asks for, parsed apart from the
// running (run.h). Options are the host's only; the program reads none.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "form/form_table.h"
#include "host/common/exit_codes.h"
#include "host/common/front_end.h"

namespace appform {

// The exit codes (host/common/exit_codes.h).
using host::kExitInternal;
using host::kExitOutputFailed;
using host::kExitRefused;
using host::kExitScriptEnded;
using host::kExitUsage;

// What the real-time front ends are asked for on the command line.
using host::RealTimeRequest;

struct ProgramInfo {
  const char* name;     // "appform"
  const char* version;  // "1.0.0"
  void (*entry)();      // the program's main block
  // The real-time front ends, handed in by the executable so that the
  // command line needs neither SDL nor termios; in the order they are
  // tried when none is asked for (the window, then the terminal).
  std::vector<host::FrontEnd*> front_ends{};
  // The program's questionnaire as data, for --read.
  form_table::FormTable (*describe_form)() = nullptr;
};

std::string UsageText(const ProgramInfo& program);
// What --version prints: name, version, copyright and licence.
std::string VersionText(const ProgramInfo& program);

// A command line as understood, every combination of options checked.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string error;  // for kUsageError: what is wrong, without the program's name

  std::optional<std::string> script;  // headless when given
  // --read FILE...: the files to read, shown as the form (headless with
  // `headless`) or printed as data in `format` ("text", "csv", "json").
  bool read = false;
  std::vector<std::string> files;
  std::optional<std::string> format;
  bool headless = false;
  std::optional<std::string> trace;
  std::optional<std::string> final_screen;
  std::optional<std::string> stats;
  bool window = false;
  bool terminal = false;
  RealTimeRequest real_time;  // scale, fullscreen and stats, for a front end
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace appform
