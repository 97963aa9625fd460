// The executables' command line: what it asks for, parsed apart from the
// running (run.h). Options are the host's only; the program reads none.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace appform {

// The exit code when a script ends while the program still runs. No run-time
// error of the program has this number.
inline constexpr int kExitScriptEnded = 124;
// Bad options or script; nothing was run.
inline constexpr int kExitUsage = 2;
// An output the command line asked for could not be written. Like 124, no
// error number of DOS or of the run-time library has it.
inline constexpr int kExitOutputFailed = 125;
// Out of memory, or an exception nothing else caught.
inline constexpr int kExitInternal = 123;

struct ProgramInfo;

// What the real-time front ends are asked for on the command line.
struct RealTimeRequest {
  int scale = 0;  // window only; 0 picks one that fits the desktop
  bool fullscreen = false;
  // Where to write the run's statistics (RunStats) at its end; empty for none.
  std::string stats_path;
};

// A real-time front end, handed in by the executable so that the command line
// needs neither SDL nor termios.
struct FrontEnd {
  // Whether it can run here; when it cannot although it was meant to (a
  // display named that does not answer), *why_not says why.
  bool (*available)(std::string* why_not) = nullptr;
  // Runs the program; returns the exit code. *opened is false when it could
  // not start at all (the reason then went to `err`).
  int (*run)(const ProgramInfo& program, const RealTimeRequest& request, std::ostream& err,
             bool* opened) = nullptr;
};

struct ProgramInfo {
  const char* name;     // "appform"
  const char* version;  // "1.0.0"
  void (*entry)();      // the program's main block
  FrontEnd window{};
  FrontEnd terminal{};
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
  std::optional<std::string> trace;
  std::optional<std::string> final_screen;
  std::optional<std::string> stats;
  bool window = false;
  bool terminal = false;
  RealTimeRequest real_time;  // scale, fullscreen and stats, for a front end
};
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace appform
