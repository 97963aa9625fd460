/*
 * Turns the program's arguments into one run and its exit code. RunCommandLine wraps Run and turns
 * exceptions into a message and a code; Run parses the arguments into Options, answers --help and
 * --version at once, and otherwise goes one of two ways. Without a script RunRealTime picks the
 * window or the terminal front end; with one, Run reads and parses the script, opens the trace,
 * calls RunHeadless and only then writes statistics and messages. Arguments are checked before
 * anything is run, and an output that could not be written outweighs the program's own exit code.
 */
#include "host/headless/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "host/common/output_file.h"
#include "host/common/run_stats.h"
#include "host/headless/harness.h"
#include "pc/timing.h"

namespace host {

std::string UsageText(const ProgramInfo& program) {
  const std::string name = program.name;
  // As many blanks as the name has letters, so that the continuation line's [--stats stands under
  // [--trace however long the name is: the 19 blanks after it match " --headless SCRIPT " in the
  // line above. The script limit and three of the exit codes below are put in from their
  // constants, so the text follows a change to them; the columns line up for codes of three
  // digits.
  const std::string pad(name.size(), ' ');
  return "Usage: " + name + " [--window [--scale N] [--fullscreen] | --terminal] [--stats FILE]\n" +
         "       " + name + " --headless SCRIPT [--trace FILE] [--final-screen FILE]\n" +
         "       " + pad + "                   [--stats FILE]\n" +
         "       " + name + " --help | --version\n"
         "\n"
         "The vANTORiX application form on a modelled PC with VGA. It runs in a\n"
         "window when a display is there, else in the terminal; --headless runs it\n"
         "on virtual time, as fast as it can, driven by a key script. The\n"
         "application file VtX.ApP is written to the current directory.\n"
         "\n"
         "Options:\n"
         "  --window             run in a window (fails when no display can be opened)\n"
         "  --scale N            window: the 4:3 picture N x 720x540 pixels\n"
         "  --fullscreen         window: start in full screen (Alt+Enter toggles)\n"
         "  --terminal           run in this terminal (24-bit or 256 colours)\n"
         "  --headless SCRIPT    run headless, driven by the script in SCRIPT\n"
         "  --trace FILE         write a line per completed frame to FILE:\n"
         "                         FRAME MODE START ROWSCAN CURSOR DACWRITES DAC\n"
         "                       (frame number from 1; video mode 3 or 19; CRT start\n"
         "                       address and preset row scan as shown; cursor cell;\n"
         "                       writes to port 0x3C9 during the frame; the 256 DAC\n"
         "                       entries at its end as 1536 hex digits, r g b)\n"
         "  --final-screen FILE  when the run is over, write the screen as the program\n"
         "                       left it to FILE (.png or .txt)\n"
         "  --stats FILE         at the end of the run, write its statistics to FILE as\n"
         "                       \"key value\" lines: frames emulated, presented and\n"
         "                       dropped, milliseconds from exec and from main to the\n"
         "                       first frame and to the intro faded in, key latency\n"
         "                       (window and terminal); headless: frames, wall time\n"
         "                       and speed against real time\n"
         "  --help               show this text and exit\n"
         "  --version            show the version and exit\n"
         "  --                   end of the options (the program takes no arguments)\n"
         "\n"
         "Script commands, one a line; '#' starts a comment (not within type's text):\n"
         "  frames N      let N frames pass\n"
         "  settle        run until the keyboard queue is empty and one whole frame\n"
         "                passes with nothing on screen changed while the program\n"
         "                waits for a key (at most 10000 frames)\n"
         "  key NAME      press one key: Esc Enter KpEnter Up Down Left Right Backspace\n"
         "                Tab Space CtrlM CtrlBracket, or a BIOS key word 0xHHHH\n"
         "  type TEXT     type the rest of the line (UTF-8; each character as its code\n"
         "                page 437 byte with its US-layout scan code)\n"
         "  screen FILE   write what the display shows: a .png (720x400 text mode,\n"
         "                320x200 mode 0x13) or a .txt dump\n"
         "A script may be up to " + std::to_string(kMaxScriptBytes >> 20) + " MiB.\n"
         "Commands act when a frame completes (its last displayed line drawn). When\n"
         "the script ends the run is stopped; if the program ends first, the rest of\n"
         "the script runs on over idle frames.\n"
         "\n"
         "Exit status:\n"
         "  0 or N   the program's exit code; N after \"Runtime error N\" on stderr\n"
         "  2        bad option, a script that cannot be read or is wrong, or no\n"
         "           display and no terminal (nothing run)\n"
         "  " + std::to_string(kExitInternal) +
         "      out of memory, or another failure of this program's own\n"
         "  " + std::to_string(kExitScriptEnded) +
         "      the script ended while the program was still running\n"
         "  " + std::to_string(kExitOutputFailed) +
         "      an output asked for (--trace, --final-screen, --stats, a script's\n"
         "           screen FILE, the text of --help or --version) could not be\n"
         "           written; the reason is on stderr\n"
         "  130      the window was closed, or Ctrl+C, while the program ran\n"
         "  128+S    signal S ended the program in the terminal\n";
}

namespace {

// Options as typed, not yet checked against each other. An empty optional means the option was not
// given; one that is set holds at least one character, since Run refuses empty values. A repeated
// option overwrites the earlier value.
struct Options {
  std::optional<std::string> script;
  std::optional<std::string> trace;
  std::optional<std::string> final_screen;
  std::optional<std::string> scale;
  std::optional<std::string> stats;
  bool window = false;
  bool terminal = false;
  bool fullscreen = false;
};

// Why --terminal cannot run here, naming what was found.
std::string NoTerminalReason() {
  // The first obstacle found is the one named: with input redirected and TERM unset, only the
  // input is mentioned. The last return is for a TERM that is set but that the front end still
  // turned down.
  if (::isatty(STDIN_FILENO) == 0) return "standard input is not a terminal";
  if (::isatty(STDOUT_FILENO) == 0) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr) return "TERM is not set";
  // TERM comes from outside, so an escape byte in it is shown as \x1b and does not reach the
  // terminal.
  return "TERM is '" + Printable(term) + "'";
}

// A template because usage_error is a lambda of Run's, whose type has no name. It prints the
// message and gives back kExitUsage, so a check can report and return in one statement.
template <typename UsageError>
int RunRealTime(const Options& options, const ProgramInfo& program, std::ostream& err, UsageError usage_error) {
  const std::string name = program.name;
  if (options.window && options.terminal) return usage_error("choose --window or --terminal, not both");
  RealTimeRequest request;
  request.fullscreen = options.fullscreen;
  if (options.stats) request.stats_path = *options.stats;
  if (options.scale) {
    const std::string& text = *options.scale;
    // The order matters: length and digits are tested first, so std::stoi sees one or two digits
    // and cannot throw. That also needs the text not to be empty, which Run has seen to. "16" and
    // "07" pass, "0" and "17" fail on the range, "007" on its length and "+4" on its sign.
    if (text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 16) {
      return usage_error("--scale takes a whole number from 1 to 16");
    }
    request.scale = std::stoi(text);
  }
  // Refused only when --terminal was asked for. If the terminal is merely what is left when no
  // window is available, the request still carries these settings.
  if ((options.scale || options.fullscreen) && options.terminal) {
    return usage_error("--scale and --fullscreen are for the window");
  }
  const FrontEnd* chosen = nullptr;
  // A window asked for by name is not tested with available(); that it could not be opened shows
  // in `opened` after the call.
  if (options.window) {
    chosen = &program.window;
  } else if (options.terminal) {
    chosen = &program.terminal;
    // For a front end asked for by name, a null available means there is nothing to ask and the
    // run goes ahead. The automatic choice below takes null as not available, and tries the window
    // before the terminal.
    if (chosen->available != nullptr && !chosen->available()) {
      err << name << ": --terminal needs a terminal on standard input and output (and TERM set): "
          << NoTerminalReason() << '\n';
      return kExitUsage;
    }
  } else if (program.window.available != nullptr && program.window.available()) {
    chosen = &program.window;
  } else if (program.terminal.available != nullptr && program.terminal.available()) {
    chosen = &program.terminal;
  }
  if (chosen == nullptr || chosen->run == nullptr) {
    err << name << ": no display and no terminal to run in; run it headless with --headless SCRIPT"
        << " (see '" << name << " --help')\n";
    return kExitUsage;
  }
  // Starts false, and the front end sets it through the pointer. While it stays false nothing was
  // run, so its return value is dropped for kExitUsage.
  bool opened = false;
  // The counter is not reset here, so only a change across the call tells that this run's
  // statistics were not written.
  const int failures_before = StatsWriteFailures();
  const int code = chosen->run(program, request, err, &opened);
  if (!opened) return kExitUsage;
  // The front end has said why.
  return StatsWriteFailures() != failures_before ? kExitOutputFailed : code;
}

// Text for standard output. Whether it got there shows when the stream is
// flushed, for std::cout at the very end (main).
int PutOut(std::ostream& out, const std::string& text) {
  // The stream may only buffer the text here, so a 0 means no failure so far.
  out << text;
  return out ? 0 : kExitOutputFailed;
}

// Works in stages, each of which may return early: parse, check combinations, read the script,
// open the trace, run, write what is due, report. Once the headless run has been made, failures
// are only noted, so that the remaining outputs and messages still come.
int Run(int argc, const char* const* argv, const ProgramInfo& program, std::ostream& out, std::ostream& err) {
  const std::string name = program.name;
  const auto usage_error = [&](const std::string& message) {
    err << name << ": " << message << "\nTry '" << name << " --help'.\n";
    return kExitUsage;
  };

  Options options;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // After "--" whatever follows is an error, a second "--" included, since the program takes no
    // arguments.
    if (options_ended) return usage_error("unexpected argument '" + Printable(arg) + "'");
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Acts on the spot, so the order counts: "--help --bogus" prints the help, while "--bogus
    // --help" is an error.
    if (arg == "--help" || arg == "-h") return PutOut(out, UsageText(program));
    if (arg == "--version") return PutOut(out, VersionText(program));
    // Switches are matched whole. "--window=1" does not match here and ends below as an unknown
    // option.
    if (arg == "--window" || arg == "--terminal" || arg == "--fullscreen") {
      (arg == "--window" ? options.window : arg == "--terminal" ? options.terminal : options.fullscreen) = true;
      continue;
    }
    std::optional<std::string>* target = nullptr;
    std::string_view option = arg;
    std::optional<std::string> value;
    // Splits at the first '=', so "--trace=a=b" gives the option "--trace" and the value "a=b".
    // "--trace=" gives a value that is set but empty, which keeps it from taking the next
    // argument.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      option = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    if (option == "--headless") {
      target = &options.script;
    } else if (option == "--trace") {
      target = &options.trace;
    } else if (option == "--final-screen") {
      target = &options.final_screen;
    } else if (option == "--scale") {
      target = &options.scale;
    } else if (option == "--stats") {
      target = &options.stats;
    } else if (arg.starts_with("-")) {
      return usage_error("unknown option '" + Printable(arg) + "'");
    } else {
      return usage_error("unexpected argument '" + Printable(arg) + "'");
    }
    // The next argument is taken whatever it looks like: in "--trace --help" the trace file is
    // named "--help". Moving i on keeps the loop from reading the value as an option.
    if (!value) {
      if (i + 1 >= argc) return usage_error("option '" + std::string(option) + "' needs a value");
      value = argv[++i];
    }
    // Catches "--trace=" as well as an empty argument after the option. The name can be quoted
    // without Printable, as by now it is one of the five matched above.
    if (value->empty()) return usage_error("option '" + std::string(option) + "' needs a value");
    *target = std::move(value);
  }

  // --stats is missing from this check because both kinds of run can write it.
  if (!options.script) {
    if (options.trace || options.final_screen) return usage_error("--trace and --final-screen go with --headless");
    return RunRealTime(options, program, err, usage_error);
  }
  if (options.window || options.terminal || options.scale || options.fullscreen) {
    return usage_error("--headless cannot be combined with a window or terminal option");
  }
  // The ending chooses the format, so a name without a known one is refused before the script is
  // even read.
  if (options.final_screen && !ScreenFormatForPath(*options.final_screen)) {
    return usage_error("--final-screen: '" + Printable(*options.final_screen) + "' does not end in .png or .txt");
  }

  // For messages only; the file is opened by the name as given, since escaping may have changed
  // this one.
  const std::string script_name = Printable(*options.script);
  HeadlessOptions run;
  {
    // The script's text is gone at the closing brace, before the run, so run.script must hold
    // nothing that points into it.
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

  // Opened before the run, so that a trace that cannot be had costs no run.
  OutputFile trace;
  if (options.trace) {
    if (!trace.Open(*options.trace)) {
      err << name << ": cannot write the trace '" << Printable(*options.trace) << "': " << trace.reason() << '\n';
      return kExitOutputFailed;
    }
    // The run borrows this stream. The trace therefore has to stay open, in a scope that outlasts
    // RunHeadless, and is closed only afterwards.
    run.trace = &trace.stream();
  }
  if (options.final_screen) run.final_screen = *options.final_screen;

  // Virtual time runs as fast as the host can: the figures are the wall
  // time it took and the first frame's moment on the host clock.
  RunStats stats;
  // Taken after the script is read and the trace opened, so neither counts in the wall time.
  const StatsNs run_start = StatsNow();
  if (options.stats) {
    // The hook is set only when statistics are wanted. It holds `stats` by reference, so `stats`
    // must outlive the run.
    run.on_frame = [&stats](pc::Machine& machine) {
      stats.FrameDone(machine.frames_completed(), StatsNow(), true, machine.last_frame_changed(), false);
    };
  }
  const HeadlessResult result = RunHeadless(program.entry, run);
  bool outputs_failed = result.outputs_failed;
  if (options.stats) {
    const StatsNs wall = StatsNow() - run_start;
    // Frames times the length of a frame in nanoseconds, brought to seconds. Ten virtual seconds
    // done in half a second of wall time give a speed of 20.0.
    const double virtual_s = static_cast<double>(stats.frames_emulated()) * static_cast<double>(pc::kFrameNs) / 1e9;
    const double wall_s = static_cast<double>(wall) / 1e9;
    char figures[160];
    // The fixed text takes 49 characters, which leaves 110 for the three numbers; snprintf would
    // cut longer ones short, not write past the array. A wall time of zero gives a speed of 0.0 in
    // place of a division by zero.
    std::snprintf(figures, sizeof figures, "wall_time_s %.6f\nvirtual_time_s %.6f\nspeed_vs_real_time %.1f\n", wall_s,
                  virtual_s, wall_s > 0 ? virtual_s / wall_s : 0.0);
    const std::string lines = "front_end headless\nframes_emulated " + std::to_string(stats.frames_emulated()) +
                              "\n" + figures + StartupLines("first_frame", stats.first_frame_at());
    std::string write_error;
    if (!WriteTextFile(*options.stats, lines, &write_error)) {
      err << write_error << '\n';
      outputs_failed = true;
    }
  }

  // Closing can bring out a write error that buffering had held back, so its result counts as an
  // output failure. The trace is open only if options.trace has a value, so the name can be read
  // here.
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
      // The message stands without the program's name in front, unlike the other lines written
      // here.
      err << result.run.message << '\n';
      code = result.run.exit_code;
      break;
    case pc::RunResult::Kind::kStopped:
      err << name << ": the script ended while the program was still running\n";
      code = kExitScriptEnded;
      break;
  }
  // What was asked for is missing: that outweighs how the program ended,
  // which the lines above have told.
  return outputs_failed ? kExitOutputFailed : code;
}

}  // namespace

std::string VersionText(const ProgramInfo& program) {
  return std::string(program.name) + " " + program.version +
         "\n"
         "Copyright (C) 2026 the appform developers\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later "
         "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

int RunCommandLine(int argc, const char* const* argv, const ProgramInfo& program, std::ostream& out,
                   std::ostream& err) {
  // Whatever escapes the run ends it here, after the stack has unwound (so
  // a front end has given back the terminal), with a message and a code.
  try {
    // The handlers run from the narrowest type to the widest: std::bad_alloc is itself a
    // std::exception and would be caught by the second handler if that came first.
    return Run(argc, argv, program, out, err);
  } catch (const std::bad_alloc&) {
    err << program.name << ": out of memory\n";
  } catch (const std::exception& e) {
    // An exception's text may quote outside input, so it is escaped like the rest.
    err << program.name << ": " << Printable(e.what()) << '\n';
  } catch (...) {
    err << program.name << ": an unexpected failure\n";
  }
  // Reached only from a handler, as the try block returns Run's code.
  return kExitInternal;
}

}  // namespace host
