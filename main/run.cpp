#include "main/run.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "host/common/discarded_keys.h"
#include "host/headless/output_file.h"
#include "host/headless/run_stats.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "host/reader/reader.h"
#include "pc/timing.h"

namespace appform {

using namespace host;

namespace {

host::FrontEnd* Named(const ProgramInfo& program, std::string_view name) {
  for (host::FrontEnd* front_end : program.front_ends) {
    if (front_end->name() == name) return front_end;
  }
  return nullptr;
}

// The first front end after `after` in the list that can run here.
host::FrontEnd* NextAvailable(const ProgramInfo& program, const host::FrontEnd* after) {
  const auto& list = program.front_ends;
  auto it = std::find(list.begin(), list.end(), after);
  if (it == list.end()) return nullptr;
  for (++it; it != list.end(); ++it) {
    if ((*it)->available(nullptr)) return *it;
  }
  return nullptr;
}

// Tells what the run's result holds, once the front end has given back the
// screen, and gives the exit code: an output asked for that is missing
// outweighs how the program ended, which is told all the same.
int Report(const host::FrontEndResult& result, const std::string& name, std::ostream& err) {
  for (const std::string& message : result.messages) err << name << ": " << message << '\n';
  if (!result.error.empty()) err << name << ": " << result.error << '\n';
  if (!result.opened) return kExitUsage;
  for (const host::FailedOutput& failed : result.failed_outputs) {
    err << name << ": cannot write " << failed.what << ": " << failed.reason << '\n';
  }
  if (!result.run_error.empty()) err << result.run_error << '\n';
  // Keys lost to a flood are told last.
  if (result.discarded_keys > 0) err << name << ": " << DiscardedKeysMessage(result.discarded_keys) << '\n';
  return result.failed_outputs.empty() ? result.exit_code : kExitOutputFailed;
}

// The one place that chooses the front end, and the one that falls back from
// it: the one asked for, else the first in the list that can run here; and
// when that one cannot open though something of it was there, the next.
int RunRealTime(const CommandLine& options, const ProgramInfo& program, std::ostream& err) {
  const std::string name = program.name;
  RealTimeRequest request = options.real_time;
  request.program_name = name;
  request.notes = &err;
  host::FrontEnd* chosen = nullptr;
  if (options.window) {
    chosen = Named(program, "window");
    if (chosen == nullptr) {
      err << name << ": this build has no window (it was configured with -DAPPFORM_WINDOW=OFF); "
          << "use --terminal, or --headless SCRIPT\n";
      return kExitUsage;
    }
  } else if (options.terminal) {
    chosen = Named(program, "terminal");
    if (chosen == nullptr) {
      err << name << ": this build has no terminal front end; use the window (the default), or --headless SCRIPT\n";
      return kExitUsage;
    }
    std::string why_not;
    if (!chosen->available(&why_not)) {
#ifdef _WIN32
      err << name << ": --terminal needs a console on standard input and output: " << why_not << '\n';
#else
      err << name << ": --terminal needs a terminal on standard input and output (and TERM set): " << why_not
          << '\n';
#endif
      return kExitUsage;
    }
  } else {
    // One that was meant to run but cannot says why, when another runs
    // instead: a display was named, and the user expected a window.
    std::string why_not_first;
    for (host::FrontEnd* front_end : program.front_ends) {
      std::string why_not;
      if (front_end->available(&why_not)) {
        chosen = front_end;
        break;
      }
      if (why_not_first.empty()) why_not_first = why_not;
    }
    if (chosen != nullptr && chosen != program.front_ends.front() && !why_not_first.empty()) {
      err << name << ": " << why_not_first << "; running in the " << chosen->name() << " instead\n";
    }
  }
  if (chosen == nullptr) {
    if (request.showings != nullptr) {
      err << name << ": no display and no terminal to show the applications in; print them with"
          << " --read --format=text, or make a picture with --read --headless --final-screen FILE\n";
    } else {
      err << name << ": no display and no terminal to run in; run it headless with --headless SCRIPT"
          << " (see '" << name << " --help')\n";
    }
    return kExitUsage;
  }
  host::FrontEndResult result = chosen->Run(program.entry, request);
  if (!result.opened && result.another_may_run) {
    if (host::FrontEnd* next = NextAvailable(program, chosen)) {
      // The line stays above the next one's screen (the terminal's), in its
      // scrollback.
      err << name << ": " << result.error << "; running in the " << next->name() << " instead" << std::endl;
      result = next->Run(program.entry, request);
    }
  }
  return Report(result, name, err);
}

// A headless run of `run`'s script. `script_is_the_end`: the script's end
// is where the run is meant to stop (--read), not an early end.
int RunHeadlessScript(const CommandLine& options, const ProgramInfo& program, std::ostream& err,
                      HeadlessOptions run, bool script_is_the_end) {
  const std::string name = program.name;
  // Opened before the run, so that a trace that cannot be had costs no run.
  OutputFile trace;
  if (options.trace) {
    if (!trace.Open(*options.trace)) {
      err << name << ": cannot write the trace '" << Printable(*options.trace) << "': " << trace.reason() << '\n';
      return kExitOutputFailed;
    }
    run.trace = &trace.stream();
  }
  if (options.final_screen) run.final_screen = *options.final_screen;

  // Virtual time runs as fast as the host can: the figures are the wall
  // time it took and the first frame's moment on the host clock.
  RunStats stats;
  const Ns run_start = Now();
  if (options.stats) {
    run.on_frame = [&stats](pc::Machine& machine) {
      stats.FrameDone(machine.frames_completed(), Now(), true, machine.last_frame_changed(), false);
    };
  }
  const HeadlessResult result = RunHeadless(program.entry, run);
  bool outputs_failed = result.outputs_failed;
  if (options.stats) {
    const Ns wall = Now() - run_start;
    const double virtual_s = static_cast<double>(stats.frames_emulated()) * static_cast<double>(pc::kFrameNs) / 1e9;
    const double wall_s = static_cast<double>(wall) / 1e9;
    char figures[160];
    std::snprintf(figures, sizeof figures, "wall_time_s %.6f\nvirtual_time_s %.6f\nspeed_vs_real_time %.1f\n", wall_s,
                  virtual_s, wall_s > 0 ? virtual_s / wall_s : 0.0);
    const std::string lines = "front_end headless\nframes_emulated " + std::to_string(stats.frames_emulated()) +
                              "\n" + figures + StartupLines("first_frame", stats.first_frame_at());
    FailedOutput failed;
    if (!WriteStatsFile(*options.stats, lines, &failed)) {
      err << name << ": cannot write " << failed.what << ": " << failed.reason << '\n';
      outputs_failed = true;
    }
  }

  if (trace.is_open() && !trace.Close()) {
    err << name << ": cannot write the trace '" << Printable(*options.trace) << "': " << trace.reason() << '\n';
    outputs_failed = true;
  }
  for (const std::string& warning : result.warnings) err << name << ": " << warning << '\n';
  int code = kExitScriptEnded;
  switch (result.run.kind) {
    case pc::RunResult::Kind::kExited:
      code = result.run.exit_code;
      break;
    case pc::RunResult::Kind::kRunError:
      err << result.run.message << '\n';
      code = result.run.exit_code;
      break;
    case pc::RunResult::Kind::kStopped:
      if (script_is_the_end) {
        code = 0;
        break;
      }
      err << name << ": the script ended while the program was still running\n";
      code = kExitScriptEnded;
      break;
  }
  // What was asked for is missing: that outweighs how the program ended,
  // which the lines above have told.
  return outputs_failed ? kExitOutputFailed : code;
}

int RunHeadlessMode(const CommandLine& options, const ProgramInfo& program, std::ostream& err) {
  const std::string name = program.name;
  const std::string script_name = Printable(*options.script);
  HeadlessOptions run;
  {
    std::string text, reason;
    if (!ReadScriptFile(*options.script, &text, &reason)) {
      err << name << ": cannot read the script '" << script_name << "': " << reason << '\n';
      return kExitUsage;
    }
    ScriptError error;
    if (!ParseScript(text, &run.script, &error)) {
      err << name << ": " << script_name << ":" << error.line << ": " << error.message << '\n';
      return kExitUsage;
    }
  }
  run.script_name = script_name;
  return RunHeadlessScript(options, program, err, std::move(run), false);
}

// --read: the files checked and printed as data, or shown one after the
// other as the filled form. A refused file is told and left out; the run's
// code is 1 then, unless the run itself ended otherwise.
int RunRead(const CommandLine& options, const ProgramInfo& program, std::ostream& out, std::ostream& err) {
  const std::string name = program.name;
  if (program.describe_form == nullptr) {
    err << name << ": this build cannot read application files\n";
    return kExitUsage;
  }
  const form_table::FormTable table = program.describe_form();
  if (options.format) {
    const bool all = reader::PrintApplications(table, options.files, *reader::FormatNamed(*options.format), out,
                                               err, name);
    if (!out) return kExitOutputFailed;
    return all ? 0 : kExitRefused;
  }
  std::vector<Showing> showings;
  for (const std::string& path : options.files) {
    reader::NamedApplication application;
    std::string message;
    if (reader::ReadApplication(table, path, &application, &message)) {
      showings.push_back(reader::ShowingFor(table, application));
    } else {
      err << name << ": " << message << '\n';
    }
  }
  const bool refused = showings.size() != options.files.size();
  if (showings.empty()) return kExitRefused;
  int code = 0;
  if (options.headless) {
    HeadlessOptions run;
    run.script = ScriptFor(showings.front());
    run.script_name = showings.front().title;
    code = RunHeadlessScript(options, program, err, std::move(run), true);
  } else {
    CommandLine shown = options;
    shown.real_time.showings = &showings;
    code = RunRealTime(shown, program, err);
  }
  return code == 0 && refused ? kExitRefused : code;
}

// Text for standard output. Whether it got there shows when the stream is
// flushed, for std::cout at the very end (main).
int PutOut(std::ostream& out, const std::string& text) {
  out << text;
  return out ? 0 : kExitOutputFailed;
}

int Run(int argc, const char* const* argv, const ProgramInfo& program, std::ostream& out, std::ostream& err) {
  const CommandLine options = ParseCommandLine(argc, argv);
  switch (options.action) {
    case CommandLine::Action::kHelp:
      return PutOut(out, UsageText(program));
    case CommandLine::Action::kVersion:
      return PutOut(out, VersionText(program));
    case CommandLine::Action::kUsageError:
      err << program.name << ": " << options.error << "\nTry '" << program.name << " --help'.\n";
      return kExitUsage;
    case CommandLine::Action::kRun:
      break;
  }
  if (options.read) return RunRead(options, program, out, err);
  return options.script ? RunHeadlessMode(options, program, err) : RunRealTime(options, program, err);
}

}  // namespace

int RunCommandLine(int argc, const char* const* argv, const ProgramInfo& program, std::ostream& out,
                   std::ostream& err) {
  // Whatever escapes the run ends it here, after the stack has unwound (so
  // a front end has given back the terminal), with a message and a code.
  try {
    return Run(argc, argv, program, out, err);
  } catch (const std::bad_alloc&) {
    err << program.name << ": out of memory\n";
  } catch (const std::exception& e) {
    err << program.name << ": " << Printable(e.what()) << '\n';
  } catch (...) {
    err << program.name << ": an unexpected failure\n";
  }
  return kExitInternal;
}

}  // namespace appform
