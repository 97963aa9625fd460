// The headless runner: its script language, its timing of keys and frames,
// settling, the trace and the command line, driven with small procedures in
// place of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/common/discarded_keys.h"
#include "host/common/front_end.h"
#include "host/headless/run_stats.h"
#include "main/command_line.h"
#include "main/run.h"
#include "host/headless/harness.h"
#include "host/common/keys.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;
using Kind = host::ScriptCommand::Kind;

host::Script Parse(const std::string& text) {
  host::Script script;
  host::ScriptError error;
  EXPECT_TRUE(host::ParseScript(text, &script, &error)) << "line " << error.line << ": " << error.message;
  return script;
}

// The keys of `key` and `type` commands, in order.
std::vector<std::uint16_t> Keys(const host::Script& script) {
  std::vector<std::uint16_t> keys;
  for (const auto& c : script) {
    if (c.kind == Kind::kKey) keys.push_back(c.key);
    std::size_t pos = 0;
    if (c.kind == Kind::kType) {
      while (const auto key = host::NextTypedKey(c.text, &pos)) keys.push_back(*key);
      EXPECT_EQ(pos, c.text.size()) << "a typed text must give a key for every character";
    }
  }
  return keys;
}

TEST(ScriptTest, CommandsCommentsAndBlankLines) {
  const host::Script s = Parse(
      "# a whole-line comment\n"
      "\n"
      "   frames 12   # wait a little\r\n"
      "settle\n"
      "\tkey Esc\n"
      "frames 0\n"
      "screen shots/form.png\n"
      "screen dump.txt # text\n");
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0].kind, Kind::kFrames);
  EXPECT_EQ(s[0].frames, 12u);
  EXPECT_EQ(s[0].line, 3u);
  EXPECT_EQ(s[1].kind, Kind::kSettle);
  EXPECT_EQ(s[1].line, 4u);
  EXPECT_EQ(s[2].kind, Kind::kKey);
  EXPECT_EQ(s[2].key, 0x011B);
  EXPECT_EQ(s[3].frames, 0u);
  EXPECT_EQ(s[4].text, "shots/form.png");
  EXPECT_EQ(s[5].text, "dump.txt");
}

TEST(ScriptTest, TypeTakesTheRestOfTheLineVerbatim) {
  // One blank separates the command; everything after it is typed, '#' too.
  EXPECT_EQ(Keys(Parse("type a# b\n")), (std::vector<std::uint16_t>{0x1E61, 0x0423, 0x3920, 0x3062}));
  EXPECT_EQ(Keys(Parse("type  x\r\n")), (std::vector<std::uint16_t>{0x3920, 0x2D78}));
  const host::Script s = Parse("frames 1\ntype \xC3\xA9\xE2\x8C\x82\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1].kind, Kind::kType);
  EXPECT_EQ(s[1].line, 2u);
  EXPECT_EQ(Keys(s), (std::vector<std::uint16_t>{0x0082, 0x007F}));
}

TEST(ScriptTest, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    std::uint64_t line;
    const char* message_part;
  };
  const Case cases[] = {
      {"frames\n", 1, "frames takes one number"},
      {"frames 1 2\n", 1, "frames takes one number"},
      {"frames -1\n", 1, "not a frame count"},
      {"frames 99999999999\n", 1, "at most"},
      {"settle\nsettle now\n", 2, "settle takes no argument"},
      {"# ok\n\nwait 5\n", 3, "unknown command 'wait'"},
      {"key\n", 1, "key takes one key name"},
      {"key Escape\n", 1, "unknown key 'Escape'"},
      {"key esc\n", 1, "unknown key 'esc'"},
      {"key 0x12\n", 1, "unknown key"},
      {"key 0x12345\n", 1, "unknown key"},
      {"key 0xZZ00\n", 1, "unknown key"},
      {"key Esc Enter\n", 1, "key takes one key name"},
      {"frames 1\ntype\n", 2, "type needs a text"},
      {"type \xE2\x82\xAC\n", 1, "U+20AC has no code page 437 character"},
      {"type a\tb\n", 1, "U+0009"},
      {"type \xC3\n", 1, "not valid UTF-8"},
      {"type \xC0\xAF\n", 1, "not valid UTF-8"},
      {"type \xED\xA0\x80\n", 1, "not valid UTF-8"},
      {"screen\n", 1, "screen takes one file name"},
      {"screen shot.bmp\n", 1, "does not end in .png or .txt"},
      {"frames 1\nframes 2\nscreen .png\n", 3, "does not end in .png or .txt"},
  };
  for (const Case& c : cases) {
    host::Script script;
    host::ScriptError error;
    EXPECT_FALSE(host::ParseScript(c.text, &script, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << c.text << " -> " << error.message;
    EXPECT_TRUE(script.empty());
  }
}

TEST(ScriptTest, KeyNames) {
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"Esc", 0x011B},     {"Enter", 0x1C0D},     {"KpEnter", 0xE00D},    {"Up", 0x4800},
      {"Down", 0x5000},    {"Left", 0x4B00},      {"Right", 0x4D00},      {"Backspace", 0x0E08},
      {"Tab", 0x0F09},     {"Space", 0x3920},     {"CtrlM", 0x320D},      {"CtrlBracket", 0x1A1B},
      {"0x001F", 0x001F},  {"0xe00d", 0xE00D},    {"0x0000", 0x0000},     {"0xFFFF", 0xFFFF},
  };
  for (const auto& [name, word] : cases) {
    EXPECT_EQ(host::KeyWordForName(name), word) << name;
  }
  for (const char* bad : {"ESC", "enter", "0X001F", "0x1F", "x001F", "", "Ctrl+M"}) {
    EXPECT_FALSE(host::KeyWordForName(bad).has_value()) << bad;
  }
}

TEST(ScriptTest, TypedCharactersGetTheirByteAndUsScanCode) {
  const std::pair<char32_t, std::uint16_t> cases[] = {
      {U'a', 0x1E61},  {U'A', 0x1E41},  {U'z', 0x2C7A},  {U'1', 0x0231},  {U'0', 0x0B30},
      {U'!', 0x0221},  {U')', 0x0B29},  {U'-', 0x0C2D},  {U'+', 0x0D2B},  {U'[', 0x1A5B},
      {U'}', 0x1B7D},  {U';', 0x273B},  {U'"', 0x2822},  {U'~', 0x297E},  {U'\\', 0x2B5C},
      {U'|', 0x2B7C},  {U'<', 0x333C},  {U'.', 0x342E},  {U'?', 0x353F},  {U' ', 0x3920},
      // Beyond ASCII no key of the layout gives the character: scan code 0.
      {U'\u00E9', 0x0082}, {U'\u00C7', 0x0080}, {U'\u2302', 0x007F}, {U'\u263A', 0x0001},
      {U'\u00A0', 0x00FF}, {U'\u221A', 0x00FB}, {U'\u2591', 0x00B0},
  };
  for (const auto& [cp, word] : cases) {
    EXPECT_EQ(host::KeyWordForCharacter(cp), word) << static_cast<unsigned>(cp);
  }
  // Control characters are keys, not text; the euro sign is not in the code page.
  for (char32_t cp : {U'\0', U'\t', U'\n', U'\x7F', U'\u20AC', U'\U0001F600'}) {
    EXPECT_FALSE(host::KeyWordForCharacter(cp).has_value()) << static_cast<unsigned>(cp);
  }
}

// ---- Runs -------------------------------------------------------------------

// Each procedure below stands in for a program; what it saw goes here.
std::vector<std::pair<std::uint64_t, std::uint16_t>> g_keys_seen;  // frame, key word

std::uint64_t Frames() { return pc::Current().frames_completed(); }
void WaitFrames(std::uint64_t until) {
  while (Frames() < until) pc::In8(0x3DA);
}

// Takes keys as they come; Esc ends it with exit code 7.
void EchoKeys() {
  for (;;) {
    std::uint16_t word;
    if (pc::BiosKeyStatus(&word)) {
      word = pc::BiosReadKey();
      g_keys_seen.emplace_back(Frames(), word);
      if (word == 0x011B) pc::Halt(7);
    }
  }
}

TEST(HarnessTest, KeysEnterAtFrameCompletions) {
  g_keys_seen.clear();
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = Parse("key Space\nframes 3\nkey KpEnter\nframes 2\nkey Tab\nkey Esc\nframes 4\n");
  const host::HeadlessResult result = host::RunHeadless(m, &EchoKeys, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kExited);
  EXPECT_EQ(result.run.exit_code, 7);
  EXPECT_TRUE(result.script_finished);
  // A key before the first frame is there from the start; keypad Enter is read
  // back as the main Enter.
  EXPECT_EQ(g_keys_seen, (std::vector<std::pair<std::uint64_t, std::uint16_t>>{
                             {0, 0x3920}, {3, 0x1C0D}, {5, 0x0F09}, {5, 0x011B}}));
  // The program ended at frame 5; the script's last four frames ran idle.
  EXPECT_EQ(m.frames_completed(), 9u);
}

TEST(HarnessTest, TheRunStopsWhenTheScriptEnds) {
  g_keys_seen.clear();
  struct Case {
    const char* script;
    std::uint64_t frames;
  };
  // An empty script still lets the first frame complete: that is the first
  // moment the runner acts.
  for (const Case& c : {Case{"frames 10\n", 10}, Case{"", 1}, Case{"key Space\n", 1}, Case{"frames 2\ntype a\n", 2}}) {
    pc::Machine m;
    host::HeadlessOptions options;
    options.script = Parse(c.script);
    const host::HeadlessResult result = host::RunHeadless(m, &EchoKeys, options);
    EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped) << c.script;
    EXPECT_EQ(m.frames_completed(), c.frames) << c.script;
  }
}

// Changes the colours for 20 frames, then is busy without showing anything
// (as while writing a file) until frame 25, then waits for a key.
void BusyThenIdle() {
  for (std::uint64_t k = 1; k <= 20; ++k) {
    pc::Out8(0x3C8, 0);
    for (int i = 0; i < 3; ++i) pc::Out8(0x3C9, static_cast<std::uint8_t>(k));
    WaitFrames(k);
  }
  WaitFrames(25);
  for (;;) {
    std::uint16_t word;
    pc::BiosKeyStatus(&word);
  }
}

TEST(HarnessTest, SettleWaitsForAProgramThatWaitsForAKey) {
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = Parse("settle\n");
  const host::HeadlessResult result = host::RunHeadless(m, &BusyThenIdle, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped);
  EXPECT_TRUE(result.warnings.empty());
  // Frames 21 to 25 change nothing but are not spent waiting; frame 26 is.
  EXPECT_EQ(m.frames_completed(), 26u);
}

// Looks at the keyboard without ever taking the key.
void PeekForever() {
  for (;;) {
    std::uint16_t word;
    pc::BiosKeyStatus(&word);
  }
}

TEST(HarnessTest, SettleGivesUpAfterTenThousandFrames) {
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = Parse("key Space\nsettle\nframes 3\n");
  const host::HeadlessResult result = host::RunHeadless(m, &PeekForever, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped);
  EXPECT_EQ(m.frames_completed(), host::kSettleFrameLimit + 3);
  ASSERT_EQ(result.warnings.size(), 1u);
  EXPECT_NE(result.warnings[0].find("line 2: settle"), std::string::npos) << result.warnings[0];
}

// Sets two DAC entries, the cursor, the start address and the row scan, then
// lets two frames pass.
void SetDisplayRegisters() {
  pc::Out8(0x3C8, 0);
  for (int v : {1, 2, 3}) pc::Out8(0x3C9, static_cast<std::uint8_t>(v));
  pc::Out8(0x3C8, 255);
  for (int v : {63, 0, 0x2A}) pc::Out8(0x3C9, static_cast<std::uint8_t>(v));
  pc::Out16(0x3D4, 0x010E);  // cursor 0x0123
  pc::Out16(0x3D4, 0x230F);
  pc::Out16(0x3D4, 0x000C);  // start address 80
  pc::Out16(0x3D4, 0x500D);
  pc::Out16(0x3D4, 0x0508);  // row scan 5
  WaitFrames(2);
  pc::Halt(0);
}

TEST(HarnessTest, TraceHasALinePerFrame) {
  pc::Machine m;
  host::HeadlessOptions options;
  std::ostringstream trace;
  options.trace = &trace;
  options.script = Parse("frames 5\n");
  const host::HeadlessResult result = host::RunHeadless(m, &SetDisplayRegisters, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kExited);

  // The default colours of text mode with entries 0 and 255 as set.
  std::string dac;
  for (const pc::DacColor& c : m.dac()) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
      dac += kHex[v >> 4];
      dac += kHex[v & 15];
    }
  }
  ASSERT_EQ(dac.size(), 1536u);
  EXPECT_EQ(dac.substr(0, 12), "01020300002A");
  EXPECT_EQ(dac.substr(1530), "3F002A");
  std::vector<std::string> lines;
  std::istringstream in(trace.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Frames 1 and 2 of the run, then the three the script had left, idle.
  ASSERT_EQ(lines.size(), 5u);
  // The registers were written during frame 1; the CRT controller shows the
  // new start address and row scan from the next frame on, the cursor at once.
  EXPECT_EQ(lines[0], "1 3 0 0 291 6 " + dac);
  EXPECT_EQ(lines[1], "2 3 80 5 291 0 " + dac);
  EXPECT_EQ(lines[4], "5 3 80 5 291 0 " + dac);
}

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "harness_test.XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path path;
};

// Writes 'A' into the first cell, lets a frame pass, writes 'B' and ends.
void WriteAThenB() {
  pc::Poke8(0xB800, 0, 'A');
  WaitFrames(1);
  pc::Poke8(0xB800, 0, 'B');
  pc::Halt(0);
}

TEST(HarnessTest, ScreensAndTheFinalScreen) {
  TempDir dir;
  const std::string at1 = (dir.path / "at1.txt").string();
  {
    // Stopped at frame 1: the final screen is that frame.
    host::HeadlessOptions options;
    options.script = Parse("frames 1\n");
    options.final_screen = (dir.path / "stopped.txt").string();
    host::RunHeadless(&WriteAThenB, options);
    EXPECT_EQ(dir.Read("stopped.txt").substr(0, 36), "mode 3 start 0 rowscan 0 cursor 0\nA ");
  }
  {
    // Ended within frame 2: one idle frame later the screen shows all it did.
    host::HeadlessOptions options;
    options.script = Parse("frames 1\nscreen " + at1 + "\nscreen " + (dir.path / "at1.png").string() +
                           "\nframes 3\n");
    options.final_screen = (dir.path / "final.txt").string();
    const host::HeadlessResult result = host::RunHeadless(&WriteAThenB, options);
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(dir.Read("at1.txt").substr(34, 2), "A ");
    EXPECT_EQ(dir.Read("final.txt").substr(34, 2), "B ");
    EXPECT_EQ(dir.Read("at1.png").substr(1, 3), "PNG");
  }
  {
    host::HeadlessOptions options;
    options.script = Parse("screen " + (dir.path / "missing" / "x.txt").string() + "\n");
    const host::HeadlessResult result = host::RunHeadless(&WriteAThenB, options);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].substr(0, 8), "line 1: ");
  }
}

void FailWithError101() { pc::RunError(101); }

// ---- The command line -------------------------------------------------------

struct Cli {
  int code;
  std::string out, err;
};

Cli RunCli(std::vector<std::string> args, void (*entry)() = &EchoKeys) {
  args.insert(args.begin(), "appform");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const appform::ProgramInfo program{"appform", "1.2.3", entry};
  const int code = appform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), program, out, err);
  return {code, out.str(), err.str()};
}

TEST(CommandLineTest, HelpVersionAndUsageErrors) {
  const Cli help = RunCli({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, appform::UsageText({"appform", "1.2.3", nullptr}));
  EXPECT_EQ(help.out.rfind("Usage: appform [--window [--scale N] [--fullscreen] | --terminal]", 0), 0u);
  EXPECT_NE(help.out.find("124"), std::string::npos);

  // The GNU form: name and version, copyright, licence, no warranty.
  EXPECT_EQ(RunCli({"--version"}).out,
            "appform 1.2.3\n"
            "Copyright (C) 2026 the appform developers\n"
            "License GPL-2.0-or-later: GNU GPL version 2 or later "
            "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");

  struct Case {
    std::vector<std::string> args;
    const char* message_part;
  };
  const Case cases[] = {
      {{}, "run it headless"},
      {{"--trace", "t.txt"}, "go with --headless"},
      {{"--window", "--terminal"}, "not both"},
      {{"--window", "--scale", "0"}, "whole number from 1 to 16"},
      {{"--window", "--scale", "x2"}, "whole number from 1 to 16"},
      {{"--terminal", "--fullscreen"}, "are for the window"},
      {{"--headless", "s", "--window"}, "cannot be combined"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"script.txt"}, "unexpected argument 'script.txt'"},
      {{"--headless"}, "'--headless' needs a value"},
      {{"--headless="}, "'--headless' needs a value"},
      {{"--stats"}, "'--stats' needs a value"},
      {{"--headless", "/nonexistent/script"}, "cannot read the script"},
      {{"--headless", "s", "--final-screen", "shot.bmp"}, "does not end in .png or .txt"},
  };
  for (const Case& c : cases) {
    const Cli r = RunCli(c.args);
    EXPECT_EQ(r.code, appform::kExitUsage) << c.message_part;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
  }
}

// A stand-in front end: its name, whether it can run here (and why not),
// and a run that gives what it is told to.
class FakeFrontEnd final : public host::FrontEnd {
 public:
  using Up = std::function<bool(std::string*)>;
  using RunFn = std::function<host::FrontEndResult(const appform::RealTimeRequest&)>;
  FakeFrontEnd(const char* name, Up up, RunFn run) : name_(name), up_(std::move(up)), run_(std::move(run)) {}
  const char* name() const override { return name_; }
  bool available(std::string* why_not) const override { return up_(why_not); }
  host::FrontEndResult Run(void (*)(), const appform::RealTimeRequest& request) override { return run_(request); }

 private:
  const char* name_;
  Up up_;
  RunFn run_;
};

// A run that opened and ended with `code`.
host::FrontEndResult Ran(int code) {
  host::FrontEndResult result;
  result.opened = true;
  result.exit_code = code;
  return result;
}

int RunWith(const std::vector<std::string>& options, std::vector<host::FrontEnd*> front_ends, std::ostream& err) {
  std::vector<std::string> args = options;
  args.insert(args.begin(), "appform");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  appform::ProgramInfo program{"appform", "1.2.3", &EchoKeys};
  program.front_ends = std::move(front_ends);
  std::ostringstream out;
  return appform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), program, out, err);
}

TEST(CommandLineTest, ChoosesTheFrontEnd) {
  struct Case {
    std::vector<std::string> args;
    bool window_up, terminal_up, window_opens;
    const char* ran;
    int code;
    bool window_built = true;
  } cases[] = {
      {{}, true, true, true, "window", 7},
      {{}, false, true, true, "terminal", 7},
      {{}, false, false, true, "", 2},
      {{"--terminal"}, true, true, true, "terminal", 7},
      {{"--terminal"}, true, false, true, "", 2},
      {{"--window"}, true, true, false, "window", 2},  // no display could be opened
      // A build without the window: the terminal, and a message to --window.
      {{}, false, true, true, "terminal", 7, false},
      {{"--window"}, false, true, true, "", 2, false},
      {{"--window", "--scale", "3", "--fullscreen", "--stats=w.txt"}, false, true, true, "window", 7},
  };
  std::string ran;
  appform::RealTimeRequest request;
  for (const Case& c : cases) {
    ran.clear();
    const auto run = [&](const char* which) {
      return [&, which](const appform::RealTimeRequest& r) {
        ran = which;
        request = r;
        host::FrontEndResult result = Ran(7);
        result.opened = std::string(which) != "window" || c.window_opens;
        return result;
      };
    };
    FakeFrontEnd window("window", [&](std::string*) { return c.window_up; }, run("window"));
    FakeFrontEnd terminal("terminal", [&](std::string*) { return c.terminal_up; }, run("terminal"));
    std::vector<host::FrontEnd*> front_ends = {&terminal};
    if (c.window_built) front_ends.insert(front_ends.begin(), &window);
    std::ostringstream err;
    const int code = RunWith(c.args, front_ends, err);
    EXPECT_EQ(ran, c.ran) << c.args.size();
    EXPECT_EQ(code, c.code) << err.str();
    if (!c.window_built && !c.args.empty()) {
      EXPECT_NE(err.str().find("appform: this build has no window"), std::string::npos) << err.str();
    }
  }
  EXPECT_EQ(request.scale, 3);  // from the last case
  EXPECT_TRUE(request.fullscreen);
  EXPECT_EQ(request.stats_path, "w.txt");
  EXPECT_EQ(request.program_name, "appform");
}

// A display that was named but gives no window: the terminal runs, and says
// why on one line; with no display named, nothing is said. A window that
// cannot be drawn in on a display that is there falls back the same way,
// whether or not it was asked for; without a terminal it gives its reason.
TEST(CommandLineTest, ADisplayThatGivesNoWindowIsNamedWhenTheTerminalRunsInstead) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named);
    FakeFrontEnd window(
        "window",
        [named](std::string* why_not) {
          if (named && why_not != nullptr) *why_not = "cannot open a window on DISPLAY=:97: no server";
          return false;
        },
        [](const appform::RealTimeRequest&) { return Ran(0); });
    FakeFrontEnd terminal("terminal", [](std::string*) { return true; },
                          [](const appform::RealTimeRequest&) { return Ran(7); });
    std::ostringstream err;
    EXPECT_EQ(RunWith({}, {&window, &terminal}, err), 7);
    EXPECT_EQ(err.str(), named ? "appform: cannot open a window on DISPLAY=:97: no server; running in the terminal instead\n"
                               : "");
  }
  struct Case {
    std::vector<std::string> args;
    bool terminal_up;
    int code;
    const char* err;
  } cases[] = {
      {{}, true, 7, "appform: cannot draw in a window: no GL; running in the terminal instead\n"},
      {{"--window"}, true, 7, "appform: cannot draw in a window: no GL; running in the terminal instead\n"},
      {{"--window"}, false, 2, "appform: cannot draw in a window: no GL\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    FakeFrontEnd window("window", [](std::string*) { return true; }, [](const appform::RealTimeRequest&) {
      host::FrontEndResult result;
      result.another_may_run = true;
      result.error = "cannot draw in a window: no GL";
      return result;
    });
    FakeFrontEnd terminal("terminal", [&c](std::string*) { return c.terminal_up; },
                          [](const appform::RealTimeRequest&) { return Ran(7); });
    std::ostringstream err;
    EXPECT_EQ(RunWith(c.args, {&window, &terminal}, err), c.code);
    EXPECT_EQ(err.str(), c.err);
  }
}

// Every output that failed is named with its reason, and how the program
// ended is told all the same, in the order the front end's result gives:
// what it found, the failed outputs, the run-time error, the keys lost.
TEST(CommandLineTest, EveryFailedOutputIsToldAndTheRunErrorToo) {
  FakeFrontEnd terminal("terminal", [](std::string*) { return true; }, [](const appform::RealTimeRequest&) {
    host::FrontEndResult result = Ran(5);
    result.messages = {"TERM is \"odd\", which the terminfo database does not describe; drawn in 256 colours"};
    result.failed_outputs = {{"the statistics 'a/st.txt'", "No such file or directory"},
                             {"the trace 'b'", "Permission denied"}};
    result.run_error = "Runtime error 5";
    result.discarded_keys = 3;
    return result;
  });
  std::ostringstream err;
  EXPECT_EQ(RunWith({"--terminal"}, {&terminal}, err), appform::kExitOutputFailed);
  EXPECT_EQ(err.str(),
            "appform: TERM is \"odd\", which the terminfo database does not describe; drawn in 256 colours\n"
            "appform: cannot write the statistics 'a/st.txt': No such file or directory\n"
            "appform: cannot write the trace 'b': Permission denied\n"
            "Runtime error 5\n"
            "appform: " + host::DiscardedKeysMessage(3) + "\n");
}

TEST(CommandLineTest, HeadlessStatsAreWrittenAtTheEnd) {
  TempDir dir;
  const std::string script = (dir.path / "s.txt").string();
  std::ofstream(script) << "frames 3\n";
  const Cli r = RunCli({"--headless", script, "--stats", (dir.path / "st.txt").string()});
  EXPECT_EQ(r.code, appform::kExitScriptEnded);
  const std::string stats = dir.Read("st.txt");
  EXPECT_EQ(stats.rfind("front_end headless\nframes_emulated 3\n", 0), 0u) << stats;
  for (const char* key : {"\nwall_time_s ", "\nvirtual_time_s 0.042", "\nspeed_vs_real_time ",
                          "\nfirst_frame_ms_from_main "}) {
    EXPECT_NE(stats.find(key), std::string::npos) << key;
  }
  EXPECT_NE(RunCli({"--headless", script, "--stats", "/nonexistent/st.txt"}).err.find("cannot write the statistics"),
            std::string::npos);
}

// A key shows at the earliest in the frame after the one completed when it
// was handed over, and only in a presented frame whose picture changed; that
// frame takes it, whatever it shows.
TEST(RunStatsTest, KeyLatencyAndStartUp) {
  host::RunStats stats;
  constexpr host::Ns kMs = 1'000'000;
  stats.FrameDone(1, 10 * kMs, false, false, true);  // dropped before anything was shown
  stats.FrameDone(2, 20 * kMs, true, true, false);   // the first frame shown
  stats.KeyReceived(25 * kMs, 2);
  stats.KeyReceived(27 * kMs, 2);
  stats.FrameDone(3, 35 * kMs, true, false, false);  // the same picture again
  stats.FrameDone(4, 45 * kMs, true, true, false);   // both keys show
  stats.KeyReceived(50 * kMs, 4);                    // never shows
  stats.FrameDone(4 + 64, 2000 * kMs, true, true, false);
  EXPECT_EQ(stats.keys_shown(), 2u);
  const std::string text = stats.Text("test");
  EXPECT_EQ(text.rfind("front_end test\nframes_emulated 5\nframes_presented 4\nframes_dropped 1\n", 0), 0u)
      << text;
  for (const char* line : {"\nkeys_shown 2\nkeys_without_visible_effect 1\nkey_latency_mean_ms 19.000\n"
                           "key_latency_max_ms 20.000\nkey_to_frame_mean_ms 656.000\n"
                           "key_to_frame_max_ms 1950.000\n",
                           "\nintro_faded_in_ms_from_main "}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << '\n' << text;
  }
}

TEST(CommandLineTest, ScriptErrorsStopBeforeTheRun) {
  TempDir dir;
  const std::string script = (dir.path / "s.txt").string();
  std::ofstream(script) << "settle\n\nkey Shift\n";
  g_keys_seen.clear();
  const Cli r = RunCli({"--headless", script, "--final-screen", (dir.path / "f.txt").string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.find("appform: " + script + ":3: unknown key 'Shift'"), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "f.txt"));
}

TEST(CommandLineTest, ExitCodes) {
  TempDir dir;
  const std::string script = (dir.path / "s.txt").string();
  // A key as the last command would never be seen: the run stops as soon
  // as the script is done.
  std::ofstream(script) << "frames 2\nkey Esc\nframes 1\n";
  const std::string trace = (dir.path / "t.txt").string();
  const Cli ended = RunCli({"--headless=" + script, "--trace", trace});
  EXPECT_EQ(ended.code, 7);
  EXPECT_EQ(ended.err, "");
  const std::string lines = dir.Read("t.txt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);

  const Cli failed = RunCli({"--headless", script}, &FailWithError101);
  EXPECT_EQ(failed.code, 101);
  EXPECT_EQ(failed.err, "Runtime error 101\n");

  std::ofstream(script) << "frames 2\n";
  const Cli stopped = RunCli({"--headless", script, "--final-screen", (dir.path / "f.png").string()});
  EXPECT_EQ(stopped.code, appform::kExitScriptEnded);
  EXPECT_NE(stopped.err.find("still running"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path / "f.png"));
}

}  // namespace

// ---- Hostile scripts and outputs --------------------------------------------

namespace hostile {

struct TempScript {
  TempDir dir;
  std::string Write(const std::string& text, const std::string& name = "s.txt") {
    const std::string path = (dir.path / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST(ScriptFileTest, UnreadableScriptsGiveTheSystemsReason) {
  TempScript t;
  const std::string empty = t.Write("");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {t.dir.path.string(), "Is a directory"},
      {"/proc/self/mem", "Input/output error"},  // open works, every read fails
      {(t.dir.path / "none.txt").string(), "No such file or directory"},
      {empty + "/x", "Not a directory"},
  };
  for (const Case& c : cases) {
    std::string text = "old", reason;
    EXPECT_FALSE(host::ReadScriptFile(c.path, &text, &reason)) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
    EXPECT_TRUE(text.empty());
  }
}

TEST(ScriptFileTest, TheSizeLimitIsCheckedWhileReading) {
  TempScript t;
  constexpr std::size_t kLimit = 100;
  std::string text, reason;
  // Exactly the limit is allowed; one byte more is not.
  EXPECT_TRUE(host::ReadScriptFile(t.Write(std::string(kLimit, '\n')), &text, &reason, kLimit)) << reason;
  EXPECT_EQ(text.size(), kLimit);
  EXPECT_FALSE(host::ReadScriptFile(t.Write(std::string(kLimit + 1, '\n')), &text, &reason, kLimit));
  EXPECT_EQ(reason, "longer than 100 bytes, the most a script may be");
  // A device without an end stops at the limit too.
  EXPECT_FALSE(host::ReadScriptFile("/dev/zero", &text, &reason));
  EXPECT_EQ(reason, "longer than 16 MiB, the most a script may be");
  EXPECT_TRUE(text.empty());
}

// As Notepad saves a UTF-8 file: a byte order mark first.
TEST(ScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
  const host::Script s = Parse("\xEF\xBB\xBFsettle\nkey Esc\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].kind, Kind::kSettle);
  host::Script later;
  host::ScriptError error;
  EXPECT_FALSE(host::ParseScript("settle\n\xEF\xBB\xBFsettle\n", &later, &error));  // only at the start
}

TEST(ScriptTest, PrintableEscapesWhatATerminalWouldActOn) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a\rb", "a\\rb"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n", "\\t\\n"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\x7f", "\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // UTF-8 stays
      {"\xC2\x9B" "2J", "\\xc2\\x9b2J"},            // C1 CSI, as UTF-8
      {"\xFF\xC3", "\\xff\\xc3"},                 // not UTF-8; cut short
      {"\xE2\x82", "\\xe2\\x82"},
      {"a\xE2\x80\xAE" "gnp.exe", "a\\xe2\\x80\\xaegnp.exe"},  // right-to-left override
      {"x\xE2\x80\x8By", "x\\xe2\\x80\\x8by"},                // zero-width space
      {"\xEF\xBB\xBFsettle", "\\xef\\xbb\\xbfsettle"},          // a byte order mark
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(host::Printable(text), shown) << shown;
}

TEST(ScriptTest, ControlBytesInAScriptAreEscapedInErrors) {
  struct Case {
    std::string text;
    std::string message_part;
  };
  const Case cases[] = {
      {"key Esc\rX\n", "unknown key 'Esc\\rX'"},
      {std::string("frames 1\0" "2\n", 11), "'1\\x002' is not a frame count"},
      {"wait\x1b[2J\n", "unknown command 'wait\\x1b[2J'"},
      {"screen a\r.bmp\n", "screen: 'a\\r.bmp' does not end"},
      {std::string("\0\n", 2), "unknown command '\\x00'"},
  };
  for (const Case& c : cases) {
    host::Script script;
    host::ScriptError error;
    EXPECT_FALSE(host::ParseScript(c.text, &script, &error));
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << error.message;
    EXPECT_EQ(std::count_if(error.message.begin(), error.message.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }),
              0)
        << host::Printable(error.message);
  }
}

// Counts the keys a program is given, and ends at Esc.
std::uint64_t g_keys_taken = 0;
void CountKeys() {
  for (;;) {
    std::uint16_t word;
    if (pc::BiosKeyStatus(&word)) {
      if (pc::BiosReadKey() == 0x011B) pc::Halt(0);
      ++g_keys_taken;
    }
  }
}

// A long `type` line is one command holding its text; its keys are made as
// they are pressed, and the keyboard keeps what it can.
TEST(ScriptTest, ALongTypeLineIsKeptAsText) {
  constexpr std::size_t kChars = 10'000'000;
  const host::Script script = Parse("type " + std::string(kChars, 'a') + "\nframes 1\n");
  ASSERT_EQ(script.size(), 2u);
  EXPECT_EQ(script[0].text.size(), kChars);
  g_keys_taken = 0;
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = script;
  const host::HeadlessResult result = host::RunHeadless(m, &CountKeys, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped);
  // All but what the keyboard's queue and the BIOS buffer hold.
  EXPECT_LE(m.discarded_keys(), kChars - pc::Machine::kMaxPendingKeys);
  EXPECT_GT(m.discarded_keys(), kChars - pc::Machine::kMaxPendingKeys - 100);
}

TEST(CommandLineTest, ScriptsThatCannotBeReadNameTheReason) {
  TempScript t;
  struct Case {
    std::string path;
    std::string err;
  };
  const Case cases[] = {
      {t.dir.path.string(), "appform: cannot read the script '" + t.dir.path.string() + "': Is a directory\n"},
      {"/proc/self/mem", "appform: cannot read the script '/proc/self/mem': Input/output error\n"},
      {"/dev/zero", "appform: cannot read the script '/dev/zero': longer than 16 MiB, the most a script may be\n"},
      {"/nonexistent/s", "appform: cannot read the script '/nonexistent/s': No such file or directory\n"},
      {"bad\rname", "appform: cannot read the script 'bad\\rname': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const Cli r = RunCli({"--headless", c.path});
    EXPECT_EQ(r.code, appform::kExitUsage) << c.path;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CommandLineTest, DoubleDashEndsTheOptions) {
  TempScript t;
  const std::string script = t.Write("frames 1\n");
  EXPECT_EQ(RunCli({"--headless", script, "--"}).code, appform::kExitScriptEnded);
  // Nothing after it is an option, and the program takes no arguments.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--", "--help"},
                                               std::vector<std::string>{"--headless", script, "--", "x"}}) {
    const Cli r = RunCli(args);
    EXPECT_EQ(r.code, appform::kExitUsage);
    EXPECT_EQ(r.err.rfind("appform: unexpected argument '" + args.back() + "'\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // An option's value may be "--".
  EXPECT_NE(RunCli({"--headless", "--"}).err.find("cannot read the script '--'"), std::string::npos);
}

// Every output asked for that cannot be written: a message with the system's
// reason and exit code 125, whether the program ended, failed or was stopped.
TEST(CommandLineTest, OutputsThatCannotBeWrittenEndWith125) {
  TempScript t;
  // Links to a device whose every write fails for want of space; each case
  // below must leave them in place.
  const std::string full_txt = (t.dir.path / "full.txt").string();
  const std::string full_png = (t.dir.path / "full.png").string();
  fs::create_symlink("/dev/full", full_txt);
  fs::create_symlink("/dev/full", full_png);
  const std::string ends = t.Write("frames 2\nkey Esc\nframes 1\n", "ends.txt");  // the program exits 7
  const std::string runs = t.Write("frames 2\n", "runs.txt");                    // still running at the end
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--headless", ends, "--stats", "/nonexistent/st.txt"},
       "cannot write the statistics '/nonexistent/st.txt': No such file or directory"},
      {{"--headless", runs, "--stats", full_txt}, "cannot write the statistics '" + full_txt + "': No space left"},
      {{"--headless", ends, "--final-screen", "/nonexistent/f.png"},
       "appform: cannot write the final screen '/nonexistent/f.png': No such file or directory"},
      {{"--headless", ends, "--final-screen", full_png},
       "appform: cannot write the final screen '" + full_png + "': No space left on device"},
      {{"--headless", runs, "--final-screen", full_txt},
       "appform: cannot write the final screen '" + full_txt + "': No space left on device"},
      {{"--headless", ends, "--trace", "/nonexistent/t.txt"},
       "appform: cannot write the trace '/nonexistent/t.txt': No such file or directory"},
      {{"--headless", ends, "--trace", full_txt}, "appform: cannot write the trace '" + full_txt + "': No space left"},
      {{"--headless", t.Write("frames 1\nscreen " + full_png + "\nframes 1\nkey Esc\nframes 1\n", "shot.txt")},
       "appform: " + (t.dir.path / "shot.txt").string() + ":2: cannot write the screen '" + full_png +
           "': No space left on device"},
  };
  for (const Case& c : cases) {
    const Cli r = RunCli(c.args);
    EXPECT_EQ(r.code, appform::kExitOutputFailed) << c.message << '\n' << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_symlink(full_txt) && fs::is_symlink(full_png)) << c.message;
  }
  // A run error is still told, though the exit code says the output failed.
  const Cli failed = RunCli({"--headless", runs, "--final-screen", full_txt}, &FailWithError101);
  EXPECT_EQ(failed.code, appform::kExitOutputFailed);
  EXPECT_NE(failed.err.find("Runtime error 101\n"), std::string::npos) << failed.err;
}

// The real-time front ends write their statistics themselves; the exit
// code still tells when that failed.
TEST(CommandLineTest, StatisticsAFrontEndCannotWriteEndWith125) {
  for (const bool fails : {false, true}) {
    TempScript t;
    const std::string path = fails ? "/nonexistent/st.txt" : (t.dir.path / "st.txt").string();
    FakeFrontEnd terminal("terminal", [](std::string*) { return true; }, [](const appform::RealTimeRequest& r) {
      host::FrontEndResult result = Ran(0);
      host::FailedOutput failed;
      if (!host::WriteStatsFile(r.stats_path, "front_end fake\n", &failed)) result.failed_outputs.push_back(failed);
      return result;
    });
    std::ostringstream err;
    const int code = RunWith({"--terminal", "--stats", path}, {&terminal}, err);
    EXPECT_EQ(code, fails ? appform::kExitOutputFailed : 0) << err.str();
    EXPECT_EQ(err.str().find("cannot write the statistics '/nonexistent/st.txt': No such file or directory") !=
                  std::string::npos,
              fails)
        << err.str();
  }
}

TEST(CommandLineTest, HelpAndVersionToAStreamThatFails) {
  for (const char* option : {"--help", "--version"}) {
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    const char* argv[] = {"appform", option};
    const appform::ProgramInfo program{"appform", "1.2.3", &EchoKeys};
    EXPECT_EQ(appform::RunCommandLine(2, argv, program, out, err), appform::kExitOutputFailed) << option;
  }
}

void ThrowBadAlloc() { throw std::bad_alloc(); }
void ThrowRuntimeError() { throw std::runtime_error("lost\rthe way"); }

TEST(CommandLineTest, WhatEscapesTheRunEndsWithAMessage) {
  TempScript t;
  const std::string script = t.Write("frames 1\n");
  const std::pair<void (*)(), std::string> cases[] = {
      {&ThrowBadAlloc, "appform: out of memory\n"},
      {&ThrowRuntimeError, "appform: lost\\rthe way\n"},
  };
  for (const auto& [entry, err] : cases) {
    const Cli r = RunCli({"--headless", script}, entry);
    EXPECT_EQ(r.code, appform::kExitInternal);
    EXPECT_EQ(r.err, err);
  }
}

}  // namespace hostile
