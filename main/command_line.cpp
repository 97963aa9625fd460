/*
 * Turns the arguments into one checked CommandLine, and builds the texts of --help and --version.
 * ParseCommandLine first looks for --read, because that changes what the other arguments mean,
 * then takes the arguments in order into flags and optional strings. Last it hands them to the
 * checks for the kind of run: CheckRead, CheckRealTime, or its own few for a scripted run. The
 * first mistake found ends the parse and comes back as a value made by UsageError, so the caller
 * decides where to print it.
 */
#include "main/command_line.h"

#include <string_view>

#include "host/common/keys.h"
#include "host/headless/script.h"

namespace appform {

namespace {

// `words` after `lead`, broken between words into lines of at most 78
// columns, the lines after the first indented by `indent` spaces.
std::string Wrapped(const std::string& lead, std::string_view words, std::size_t indent) {
  std::string out = lead, line_end;
  // Counts the columns used on the current line, lead included, so the first line breaks at the
  // same width as the others.
  std::size_t column = lead.size();
  while (!words.empty()) {
    const std::size_t space = words.find(' ');
    const std::string_view word = words.substr(0, space);
    // For the last word find gives npos, and npos + 1 wraps to 0: without this case substr would
    // return the same words again and the loop would never end.
    words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    // The 1 is the space before the word: after a lead of 30 columns a word of 47 still fits (30 +
    // 1 + 47 = 78), one of 48 starts a new line. The test against indent keeps a word too long for
    // any line from being pushed down again from a line that holds nothing but its indent.
    if (column + 1 + word.size() > 78 && column > indent) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out + "\n";
}

}  // namespace

using host::kMaxScriptBytes;
using host::Printable;

std::string UsageText(const ProgramInfo& program) {
  const std::string name = program.name;
  // Blanks as wide as the name, so that the continuation line of --headless stays under its first
  // option whatever the program is called.
  const std::string pad(name.size(), ' ');
  // The limits and most exit codes are put in from their constants, so the help follows when those
  // change. The list of key names comes from the host and has no fixed length, which is why that
  // entry goes through Wrapped while the rest is broken by hand. The script limit is shifted down
  // to whole MiB, dropping any remainder.
  return "Usage: " + name + " [--window [--scale N] [--fullscreen] | --terminal] [--stats FILE]\n" +
         "       " + name + " --headless SCRIPT [--trace FILE] [--final-screen FILE]\n" +
         "       " + pad + "                   [--stats FILE]\n" +
         "       " + name + " --read [--window [--scale N] [--fullscreen] | --terminal] FILE...\n" +
         "       " + name + " --read --headless [--final-screen FILE] [--trace FILE] FILE\n" +
         "       " + name + " --read --format=text|csv|json FILE...\n" +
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
         "  --read FILE...       show each application file (VtX.ApP) as the filled form:\n"
         "                       the program run on the keys that fill it in; then any\n"
         "                       key goes on to the next file, Left back, Esc leaves\n"
         "  --format FORMAT      with --read: print the applications to standard output\n"
         "                       as text, csv (RFC 4180) or json, one a file\n"
         "  --help               show this text and exit\n"
         "  --version            show the version and exit\n"
         "  --                   end of the options (the program takes no arguments)\n"
         "\n"
         "Script commands, one a line; '#' starts a comment (not within type's text):\n"
         "  frames N      let N frames pass\n"
         "  settle        run until the keyboard queue is empty and one whole frame\n"
         "                passes with nothing on screen changed while the program\n"
         "                waits for a key (at most " + std::to_string(host::kSettleFrameLimit) + " frames)\n" +
         Wrapped("  key NAME      press one key:", host::NamedKeyNames() + ", or a BIOS key word 0xHHHH", 16) +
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
         "  1        --read: a file was refused (unreadable, or not one the form can\n"
         "           have written: stderr says where and why); the others were read\n"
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
         "  " + std::to_string(host::kExitWindowClosed) +
         "      the window was closed, or Ctrl+C, while the program ran\n"
         "  128+S    signal S ended the program in the terminal\n";
}

std::string VersionText(const ProgramInfo& program) {
  return std::string(program.name) + " " + program.version +
         "\n"
         "Copyright (C) 2026 the appform developers\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later "
         "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

namespace {

// Starts from a fresh CommandLine, so nothing parsed before the mistake reaches the caller along
// with the error.
CommandLine UsageError(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::kUsageError;
  c.error = std::move(message);
  return c;
}

}  // namespace

namespace {

// The checks of the window's and the terminal's options, for a run and for
// --read alike.
CommandLine CheckRealTime(CommandLine options, const std::optional<std::string>& scale, bool fullscreen) {
  // Reached only when no headless run was asked for, so either option is misplaced here. With
  // --read this is also what refuses --trace without --headless.
  if (options.trace || options.final_screen) return UsageError("--trace and --final-screen go with --headless");
  if (options.window && options.terminal) return UsageError("choose --window or --terminal, not both");
  options.real_time.fullscreen = fullscreen;
  if (options.stats) options.real_time.stats_path = *options.stats;
  if (scale) {
    const std::string& text = *scale;
    // The order matters: at most two characters, all digits, leaves std::stoi nothing to throw on,
    // as ParseCommandLine has already refused an empty value. So "08" gives 8, while "0", "17" and
    // "016" are refused, the last for its length.
    if (text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
        std::stoi(text) > 16) {
      return UsageError("--scale takes a whole number from 1 to 16");
    }
    options.real_time.scale = std::stoi(text);
  }
  // Comes after the range check, so --terminal --scale 99 is answered with the range of --scale,
  // not with this message.
  if ((scale || fullscreen) && options.terminal) return UsageError("--scale and --fullscreen are for the window");
  return options;
}

// Three ways lead out of here: data in a format, the form shown in real time, or the form shown
// headless. Each refuses the options that belong to the others.
CommandLine CheckRead(CommandLine options, const std::optional<std::string>& scale, bool fullscreen) {
  if (options.files.empty()) return UsageError("--read needs the files to read");
  // Collects whatever asks for a window or terminal. Here --scale counts by being given at all;
  // its value is checked only in CheckRealTime.
  const bool shown = options.window || options.terminal || scale || fullscreen;
  if (options.format) {
    if (*options.format != "text" && *options.format != "csv" && *options.format != "json") {
      return UsageError("--format takes text, csv or json, not '" + Printable(*options.format) + "'");
    }
    if (shown || options.headless || options.trace || options.final_screen || options.stats) {
      return UsageError("--format prints the applications as data: it goes with --read and the files alone");
    }
    return options;
  }
  // Leaves the remaining checks to the real-time ones, which also fill in real_time as for an
  // ordinary run.
  if (!options.headless) return CheckRealTime(std::move(options), scale, fullscreen);
  if (shown) return UsageError("--headless cannot be combined with a window or terminal option");
  if (options.files.size() != 1) return UsageError("--read --headless shows one file, not " +
                                                   std::to_string(options.files.size()));
  if (options.final_screen && !host::ScreenFormatForPath(*options.final_screen)) {
    return UsageError("--final-screen: '" + Printable(*options.final_screen) + "' does not end in .png or .txt");
  }
  return options;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine options;
  std::optional<std::string> scale;
  bool fullscreen = false;
  // Set once "--" is met; from then on an argument is never taken as an option.
  bool options_ended = false;
  // --read takes every argument that is not an option as a file to read,
  // and --headless then takes no script.
  for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    // Found ahead of the main pass because files may come before it: in "VtX.ApP --read" the name
    // would otherwise be refused as unexpected before --read was seen.
    if (std::string_view(argv[i]) == "--read") options.read = true;
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // After "--" a file name may begin with a dash. Without --read there is nothing such an
    // argument could be, so it is an error.
    if (options_ended) {
      if (!options.read) return UsageError("unexpected argument '" + Printable(arg) + "'");
      options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Returns at once, with later arguments unread and no combination checked: "--help --bogus"
    // shows the help, while "--bogus --help" is a usage error.
    if (arg == "--help" || arg == "-h") {
      options.action = CommandLine::Action::kHelp;
      return options;
    }
    if (arg == "--version") {
      options.action = CommandLine::Action::kVersion;
      return options;
    }
    // The nested conditional picks one of three bool variables, not its value, so the assignment
    // sets that variable. Giving a flag twice changes nothing.
    if (arg == "--window" || arg == "--terminal" || arg == "--fullscreen") {
      (arg == "--window" ? options.window : arg == "--terminal" ? options.terminal : fullscreen) = true;
      continue;
    }
    // Already noted by the first pass.
    if (arg == "--read") continue;
    // With --read this is a plain flag and takes no value, so "--headless=x" falls through to the
    // unknown options. Without --read it is handled below, where it takes the script.
    if (options.read && arg == "--headless") {
      options.headless = true;
      continue;
    }
    // Where the option's value is to go. A repeated option overwrites the earlier value, so the
    // last one counts.
    std::optional<std::string>* target = nullptr;
    std::string_view option = arg;
    std::optional<std::string> value;
    // Splits at the first '=' only: "--trace=a=b" gives the value "a=b". Requiring the two dashes
    // keeps a file named "a=b" whole for --read.
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      option = arg.substr(0, eq);
      value = std::string(arg.substr(eq + 1));
    }
    if (option == "--headless" && !options.read) {
      target = &options.script;
    } else if (option == "--trace") {
      target = &options.trace;
    } else if (option == "--final-screen") {
      target = &options.final_screen;
    } else if (option == "--scale") {
      target = &scale;
    } else if (option == "--stats") {
      target = &options.stats;
    } else if (option == "--format") {
      if (!options.read) return UsageError("--format goes with --read");
      target = &options.format;
    } else if (arg.starts_with("-") && !(options.read && arg == "-")) {
      // Also catches flags given a value, such as "--window=1": they matched neither the exact
      // comparisons above nor an option that takes one.
      return UsageError("unknown option '" + Printable(arg) + "'");
    } else if (options.read) {
      // A lone "-" gets here too and counts as a file; other names with a leading dash have to
      // follow "--".
      options.files.emplace_back(arg);
      continue;
    } else {
      return UsageError("unexpected argument '" + Printable(arg) + "'");
    }
    // Without '=' the next argument is the value, even if it begins with a dash, and advancing i
    // keeps it from being parsed as an option itself.
    if (!value) {
      if (i + 1 >= argc) return UsageError("option '" + std::string(option) + "' needs a value");
      value = argv[++i];
    }
    // Covers "--trace=" as well as an empty next argument. CheckRealTime relies on it, since
    // std::stoi throws on an empty string.
    if (value->empty()) return UsageError("option '" + std::string(option) + "' needs a value");
    *target = std::move(value);
  }

  // Has to be asked before the script: with --read, --headless leaves script unset, and the next
  // line would take the run for a real-time one.
  if (options.read) return CheckRead(std::move(options), scale, fullscreen);
  if (!options.script) return CheckRealTime(std::move(options), scale, fullscreen);
  if (options.window || options.terminal || scale || fullscreen) {
    return UsageError("--headless cannot be combined with a window or terminal option");
  }
  // Checked now, so that a name with the wrong ending is refused before the run and not when the
  // screen is due to be written at its end.
  if (options.final_screen && !host::ScreenFormatForPath(*options.final_screen)) {
    return UsageError("--final-screen: '" + Printable(*options.final_screen) + "' does not end in .png or .txt");
  }
  return options;
}

}  // namespace appform
