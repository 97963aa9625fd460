// The two built executables run headless from scripts, as a user runs them:
// the file they write, what they leave on screen, how keys in the edge
// moments act, failed writes, and the frame counts of a whole run in its
// trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "tests/e2e_util.h"
#include "tests/file_size_limit.h"
#include "tests/golden.h"

namespace {

namespace fs = std::filesystem;
using appform_e2e::kToTheForm;
using appform_e2e::Options;
using appform_e2e::Outcome;
using appform_e2e::ReadFile;

std::string Bytes(int first, int last) {
  std::string s;
  for (int b = first; b <= last; ++b) s += static_cast<char>(b);
  return s;
}

// What `type` needs to produce code page 437 bytes first..last.
std::string Typed(int first, int last) {
  std::string s;
  for (int b = first; b <= last; ++b) s += pc::Cp437ToUtf8(static_cast<std::uint8_t>(b));
  return s;
}

class E2eTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "e2e_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool IsAppformB() const { return fs::path(GetParam()).filename() == "appform-b"; }

  // Runs the executable with the script in the test's directory, emptied
  // first.
  Outcome RunScript(const std::string& script, const Options& options = {}) {
    return appform_e2e::RunInDirectory(GetParam(), dir_, script, options);
  }

  fs::path dir_;
};

// ---- The screen dump and the trace, read back -------------------------------

struct Dump {
  std::string header;
  std::vector<std::vector<std::string>> glyphs;  // 25 rows of 80 UTF-8 glyphs
  std::vector<std::string> attributes;           // 25 rows of 160 hex digits

  explicit Dump(const std::string& text) {
    std::istringstream in(text);
    std::getline(in, header);
    for (int r = 0; r < 25; ++r) {
      std::string line;
      std::getline(in, line);
      std::vector<std::string> row;
      for (std::size_t i = 0; i < line.size();) {
        std::size_t n = 1;
        while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
        row.push_back(line.substr(i, n));
        i += n;
      }
      glyphs.push_back(row);
    }
    for (int r = 0; r < 25; ++r) {
      std::string line;
      std::getline(in, line);
      attributes.push_back(line);
    }
  }
  // Rows and columns 1-based, rows counted on the screen.
  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int c = column; c < column + length; ++c) s += glyphs.at(row - 1).at(c - 1);
    return s;
  }
  int Attribute(int column, int row) const {
    return std::stoi(attributes.at(row - 1).substr(2 * (column - 1), 2), nullptr, 16);
  }
};

struct Frame {
  int number = 0, mode = 0, start = 0, row_scan = 0, cursor = 0, dac_writes = 0;
  std::array<pc::DacColor, 256> dac{};
  int Position() const { return start / 80 * 16 + row_scan; }
  bool DacEquals(const std::vector<pc::DacColor>& colours) const {
    return std::equal(colours.begin(), colours.end(), dac.begin());
  }
};

std::vector<Frame> ReadTrace(const fs::path& path) {
  std::vector<Frame> frames;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Frame f;
    std::string hex;
    fields >> f.number >> f.mode >> f.start >> f.row_scan >> f.cursor >> f.dac_writes >> hex;
    EXPECT_EQ(hex.size(), 1536u) << "frame " << f.number;
    for (std::size_t i = 0; i < 256 && hex.size() == 1536; ++i) {
      auto component = [&](std::size_t k) {
        return static_cast<std::uint8_t>(std::stoi(hex.substr(6 * i + 2 * k, 2), nullptr, 16));
      };
      f.dac[i] = {component(0), component(1), component(2)};
    }
    EXPECT_EQ(f.number, static_cast<int>(frames.size()) + 1);
    frames.push_back(f);
  }
  return frames;
}

std::vector<pc::DacColor> DefaultTextColours() {
  pc::Machine fresh;
  return {fresh.dac().begin(), fresh.dac().begin() + 64};
}

constexpr int kPromptPage = 400;
constexpr int kFormCell = 4 * 80 + 14;  // item 1's first answer cell, row 5 column 15

// The frames of the light sweep: text mode, entry 63 white at the frame's
// end, every other entry black, and the DAC written during the frame.
bool IsSweepFrame(const Frame& f) {
  if (f.mode != 3 || f.dac_writes == 0 || f.dac[63] != pc::DacColor{63, 63, 63}) return false;
  for (int i = 0; i < 63; ++i) {
    if (f.dac[i] != pc::DacColor{}) return false;
  }
  return true;
}

// ---- The application file and the closing screen ------------------------------

TEST_P(E2eTest, FilledInFormIsWrittenByteForByte) {
  const std::string script = kToTheForm +
                             "type Quill\n"
                             "key Enter\n"
                             "type Zo\xC3\xAB \xC3\x84rnstr\xC3\xB6m\n"  // Zoë Ärnström
                             "key Down\nkey Right\nkey Right\nkey Right\n"      // Age: >25, and no further
                             "key Down\nkey Right\n"                            // Sex: Female
                             "key Down\ntype 123\n"                             // two characters at most
                             "key Down\ntype 7\nkey Backspace\ntype 9\n"
                             "key Down\nkey 0x001F\nkey 0x001E\ntype " + Typed(127, 161) + "x\n"  // 31 typed, 30 not
                             "key Down\ntype " + Typed(162, 217) + "y\n"        // References at its limit
                             "key Down\nkey Down\ntype " + Typed(218, 255) + "!?\n"
                             // Back to the job: Coder rewrites the three questions, the answer stays.
                             "key Up\nkey Right\nkey Right\nkey Right\nkey Right\n"
                             "key Down\nkey Down\ntype C, Pascal\n"
                             "key Down\ntype 5 years\n"
                             "key Down\ntype Because # it is\n"
                             "key Down\ntype the best\n"
                             "key Down\nkey Down\nkey Enter\n"
                             "key Esc\nsettle\nkey Enter\nsettle\n";
  const Outcome run = RunScript(script);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The example's captions (the job Coder's questions), these answers.
  const std::string expected = appform_golden::ApplicationWith(
      {"Quill", "Zo\x89 \x8Ernstr\x94m", ">25", "Female", "12", "9", "\x1F" + Bytes(127, 161), Bytes(162, 217), "Coder",
       Bytes(218, 255) + "!", "C, Pascal", "5 years", "Because # it is", "the best", ""});
  EXPECT_TRUE(appform_golden::Same("VtX.ApP", expected, run.File("VtX.ApP")));

  // The closing screen, and nothing else, whatever the answers: the
  // example's (the console's one space in grey on row 1, the cursor behind
  // it).
  EXPECT_TRUE(appform_golden::SameAsGolden("final_screen.txt", run.File("final.txt")));
  EXPECT_TRUE(ReadTrace(run.dir / "trace.txt").back().DacEquals(DefaultTextColours()));
}

// The example session (examples/apply.txt, the README's) leaves the reviewed
// file and screen of tests/golden/, which docs/VtX.ApP shows.
TEST_P(E2eTest, ExampleSessionLeavesTheGoldenFileAndScreen) {
  const Outcome run = RunScript(ReadFile(fs::path(APPFORM_SOURCE_DIR) / "examples" / "apply.txt"));
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(appform_golden::SameAsGolden("VtX.ApP", run.File("VtX.ApP")));
  EXPECT_TRUE(appform_golden::SameAsGolden("final_screen.txt", run.File("final.txt")));
  EXPECT_TRUE(appform_golden::SameAsGolden("VtX.ApP", ReadFile(fs::path(APPFORM_SOURCE_DIR) / "docs" / "VtX.ApP")))
      << "docs/VtX.ApP";
}

TEST_P(E2eTest, RunningAgainReplacesTheFile) {
  Options options;
  options.observe = false;
  options.prepare = [](const fs::path& dir) {
    std::ofstream(dir / "VtX.ApP", std::ios::binary) << std::string(5000, 'z');
  };
  const Outcome run = RunScript(kToTheForm + "key Esc\nsettle\nkey Enter\nsettle\n", options);
  EXPECT_EQ(run.exit_code, 0);
  const std::string file = run.File("VtX.ApP");
  EXPECT_EQ(file.rfind(appform_golden::LinesWith({"", "", "<18"}), 0), 0u);
  EXPECT_EQ(file.substr(file.size() - 4), "\r\n\r\n");
  EXPECT_EQ(file.find('z'), std::string::npos);
  EXPECT_EQ(appform_e2e::Names(run.dir), (std::vector<std::string>{"VtX.ApP", "script.txt", "stderr.log", "stdout.log"}));
}

// ---- No, Abort --------------------------------------------------------------------

TEST_P(E2eTest, NoLeavesWithoutAFile) {
  const Outcome run = RunScript(kToTheForm + "type Quill\nkey Esc\nsettle\nkey Right\nkey Enter\nsettle\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(run.dir / "VtX.ApP"));
  EXPECT_TRUE(ReadTrace(run.dir / "trace.txt").back().DacEquals(DefaultTextColours()));

  const Dump screen(run.File("final.txt"));
  if (IsAppformB()) {
    // The prompt page stays in view, the mark on No; the cursor went back to
    // the form page, out of view.
    EXPECT_EQ(screen.header, "mode 3 start 2000 rowscan 0 cursor " + std::to_string(kFormCell + 5));
    EXPECT_EQ(screen.Text(18, 12, 43), "Make the app file:  [ ]Yes  [√]No  [ ]Abort");
  } else {
    // The mode set cleared the page and put the view and cursor on row 1.
    EXPECT_EQ(screen.header, "mode 3 start 0 rowscan 0 cursor 0");
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(screen.Text(1, row, 80), std::string(80, ' ')) << row;
      EXPECT_EQ(screen.attributes[row - 1], [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "07";
        return s;
      }()) << row;
    }
  }
}

TEST_P(E2eTest, AbortReturnsToTheFormWithEveryAnswerKept) {
  const Outcome run = RunScript(kToTheForm +
                            "type Quill\nkey Down\nkey Down\nkey Right\n"      // Age: 18-25
                            "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Right\n"  // Job: Sysop
                            "key Esc\nsettle\nkey Right\nkey Right\nkey Enter\nsettle\n"
                            "screen form.txt\n"
                            "key Esc\nsettle\nscreen prompt.txt\n"
                            "key Enter\nsettle\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;

  const Dump form(run.File("form.txt"));
  // The focus is still on the job, its cursor on the Sysop mark.
  EXPECT_EQ(form.header, "mode 3 start 0 rowscan 0 cursor " + std::to_string(14 * 80 + 23));
  EXPECT_EQ(form.Text(14, 5, 8), "[Quill..");
  EXPECT_EQ(form.Text(11, 7, 11), "[ ]<18  [√]");
  EXPECT_EQ(form.Text(11, 15, 15), "[ ]Courier  [√]");
  EXPECT_EQ(form.Text(5, 17, 28), "Board / site name          :");
  EXPECT_EQ(form.Text(5, 19, 28), "Number of nodes/users/gigs :");

  const Dump prompt(run.File("prompt.txt"));
  EXPECT_EQ(prompt.header.substr(0, 25), "mode 3 start 2000 rowscan");
  EXPECT_EQ(prompt.Text(18, 12, 43), "Make the app file:  [√]Yes  [ ]No  [ ]Abort");

  const std::string file = run.File("VtX.ApP");
  for (const char* line : {"Handle: Quill\r\n", "\r\nAge:18-25\r\n", "\r\nJob:Sysop\r\nBoard / site name          : \r\n"
                           "Board number / IP addr     : \r\nNumber of nodes/users/gigs : \r\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
}

// ---- Keys in the edge moments ----------------------------------------------

// Where the intro's key was taken: the frame before its fade-out's first.
int IntroKeyFrame(const std::vector<Frame>& trace) {
  int runs = 0;
  for (std::size_t i = 1; i < trace.size(); ++i) {
    const bool fading = trace[i].mode == 0x13 && trace[i].dac_writes == 768;
    const bool was = trace[i - 1].mode == 0x13 && trace[i - 1].dac_writes == 768;
    if (fading && !was && ++runs == 2) return trace[i - 1].number;
  }
  return -1;
}

struct Opening {
  int first_sweep = 0, last_sweep = 0, sweep_frames = 0, flash = 0;
};

// The sweep's frames, and the frame of the white flash that follows them.
Opening FindOpening(const std::vector<Frame>& trace) {
  Opening o;
  for (const Frame& f : trace) {
    if (IsSweepFrame(f)) {
      if (o.first_sweep == 0) o.first_sweep = f.number;
      o.last_sweep = f.number;
      ++o.sweep_frames;
    }
    if (o.flash == 0 && f.mode == 3 && f.dac[1] == pc::DacColor{63, 63, 63}) o.flash = f.number;
  }
  return o;
}

TEST_P(E2eTest, KeysDuringTheLightSweep) {
  {
    // A letter struck during a sweep frame: the sweep sees it at the test
    // after the next frame, flash and cross-fade still run, and the letter is
    // the first answer's first character.
    const Outcome run = RunScript("settle\nkey Space\nframes 100\ntype x\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    const std::vector<Frame> trace = ReadTrace(run.dir / "trace.txt");
    const int struck = IntroKeyFrame(trace) + 100;
    const Opening o = FindOpening(trace);
    // The test after frame struck + 1 does not see the key yet, the one at
    // the end of frame struck + 2 does; the flash is loaded right then, in
    // that frame's last lines, and the cross-fade's 65 steps follow in the
    // next 65 frames.
    EXPECT_LT(o.first_sweep, struck);
    EXPECT_EQ(o.last_sweep, struck + 1);
    EXPECT_EQ(o.sweep_frames, o.last_sweep - o.first_sweep + 1);
    EXPECT_EQ(o.flash, struck + 2);
    EXPECT_GT(trace[o.flash - 1].dac_writes, 192);  // the bar's lines and the flash's first entries
    EXPECT_FALSE(trace[o.flash + 64 - 1].DacEquals(DefaultTextColours()));
    EXPECT_TRUE(trace[o.flash + 65 - 1].DacEquals(DefaultTextColours()));
    const Dump form(run.File("final.txt"));
    EXPECT_EQ(form.header, "mode 3 start 0 rowscan 0 cursor " + std::to_string(kFormCell + 1));
    EXPECT_EQ(form.Text(14, 5, 3), "[x.");
  }
  {
    // Esc there opens the prompt as soon as the cross-fade is over.
    const Outcome run = RunScript("settle\nkey Space\nframes 100\nkey Esc\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    const std::vector<Frame> trace = ReadTrace(run.dir / "trace.txt");
    const Opening o = FindOpening(trace);
    // The scroll starts right after the cross-fade's last retrace, too late
    // for the next frame's start address: its first step shows a frame later,
    // and every step after it in turn.
    const Frame& last_fade = trace[o.flash + 65 - 1];
    EXPECT_TRUE(last_fade.DacEquals(DefaultTextColours()));
    EXPECT_EQ(last_fade.Position(), 0);
    EXPECT_EQ(trace[o.flash + 66 - 1].Position(), 0);
    EXPECT_GE(trace[o.flash + 66 - 1].cursor, 25 * 80);
    for (int k = 1; k <= 200; ++k) ASSERT_EQ(trace[o.flash + 66 - 1 + k].Position(), 2 * k) << k;
    const Dump prompt(run.File("final.txt"));
    EXPECT_EQ(prompt.Text(18, 12, 43), "Make the app file:  [√]Yes  [ ]No  [ ]Abort");
  }
  {
    // A second key with the one that ends the intro: the sweep returns at its
    // first test, without a frame, and the key is the form's first.
    const Outcome run = RunScript("settle\nkey Space\ntype z\nsettle\n");
    const std::vector<Frame> trace = ReadTrace(run.dir / "trace.txt");
    const Opening o = FindOpening(trace);
    EXPECT_EQ(o.sweep_frames, 0);
    EXPECT_GT(o.flash, IntroKeyFrame(trace));
    EXPECT_EQ(Dump(run.File("final.txt")).Text(14, 5, 3), "[z.");
  }
}

TEST_P(E2eTest, EnterDuringTheScrollDownCountsOnlyAtTheLastStep) {
  // Esc is taken as the frame at which it is struck completes; the scroll's
  // 200 polls then follow the next 200 frame completions, from that frame on.
  {
    const Outcome run = RunScript(kToTheForm + "key Esc\nframes 199\nkey Enter\nsettle\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::exists(run.dir / "VtX.ApP"));
  }
  {
    const Outcome run = RunScript(kToTheForm + "key Esc\nframes 198\nkey Enter\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_FALSE(fs::exists(run.dir / "VtX.ApP"));
    EXPECT_EQ(Dump(run.File("final.txt")).header.substr(0, 17), "mode 3 start 2000");
  }
  {
    // An arrow during the scroll moves the mark: Enter then answers No.
    const Outcome run = RunScript(kToTheForm + "key Esc\nframes 60\nkey Right\nframes 139\nkey Enter\nsettle\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_FALSE(fs::exists(run.dir / "VtX.ApP"));
  }
}

TEST_P(E2eTest, KeysDuringTheScrollBack) {
  const std::string to_abort = kToTheForm + "key Esc\nsettle\nkey Right\nkey Right\nkey Enter\n";
  {
    // Esc taken by the last of the 201 polls opens the prompt again at once.
    const Outcome run = RunScript(to_abort + "frames 200\nkey Esc\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    const Dump screen(run.File("final.txt"));
    EXPECT_EQ(screen.header.substr(0, 17), "mode 3 start 2000");
    EXPECT_EQ(screen.Text(18, 12, 43), "Make the app file:  [√]Yes  [ ]No  [ ]Abort");
  }
  {
    // One poll earlier it is overwritten by the next poll and lost.
    const Outcome run = RunScript(to_abort + "frames 199\nkey Esc\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(Dump(run.File("final.txt")).header, "mode 3 start 0 rowscan 0 cursor " + std::to_string(kFormCell));
  }
  {
    // Arrows on the way move the focus on the form.
    const Outcome run = RunScript(to_abort + "frames 50\nkey Down\nframes 40\nkey Down\nkey Up\nsettle\n");
    EXPECT_EQ(run.exit_code, 124);
    EXPECT_EQ(Dump(run.File("final.txt")).header, "mode 3 start 0 rowscan 0 cursor " + std::to_string(4 * 80 + 52));
  }
}

// ---- Failed writes ------------------------------------------------------------
// (A read-only directory, a full disk and a link of the file's name: fault_test.cpp.)

TEST_P(E2eTest, AFileThatCannotBeCreatedEndsWithItsDosError) {
  // A directory of that name cannot be replaced by a file: access denied.
  Options options;
  options.prepare = [](const fs::path& dir) { fs::create_directory(dir / "VtX.ApP"); };
  const Outcome run = RunScript(kToTheForm + "key Esc\nsettle\nkey Enter\nsettle\n", options);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err, "Runtime error 5\n");
  EXPECT_TRUE(fs::is_directory(run.dir / "VtX.ApP"));
  EXPECT_TRUE(fs::is_empty(run.dir / "VtX.ApP"));
  EXPECT_EQ(appform_e2e::Names(run.dir), (std::vector<std::string>{"VtX.ApP", "final.txt", "script.txt", "stderr.log",
                                                                   "stdout.log", "trace.txt"}));
  // The screen stays on the prompt page at full brightness.
  EXPECT_EQ(Dump(run.File("final.txt")).header.substr(0, 17), "mode 3 start 2000");
  EXPECT_TRUE(ReadTrace(run.dir / "trace.txt").back().DacEquals(DefaultTextColours()));
}

// ---- Frame counts of a whole run -----------------------------------------------

TEST_P(E2eTest, TheTraceShowsEveryTimedStep) {
  const Outcome run = RunScript(kToTheForm +
                            "key Esc\nsettle\nkey Right\nkey Right\nkey Enter\nsettle\n"  // Abort
                            "key Esc\nsettle\nkey Enter\nsettle\n");                     // Yes
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<Frame> t = ReadTrace(run.dir / "trace.txt");
  ASSERT_GT(t.size(), 1000u);
  auto at = [&](int number) -> const Frame& { return t.at(static_cast<std::size_t>(number - 1)); };
  const std::vector<pc::DacColor> text_colours = DefaultTextColours();
  const std::vector<pc::DacColor> black(256);

  // The intro: every fade step loads all 256 entries, one frame a step.
  std::vector<std::pair<int, int>> intro_fades;  // first and last frame of each run of loads
  for (const Frame& f : t) {
    if (f.mode != 0x13 || f.dac_writes != 768) continue;
    if (!intro_fades.empty() && intro_fades.back().second == f.number - 1) {
      intro_fades.back().second = f.number;
    } else {
      intro_fades.emplace_back(f.number, f.number);
    }
  }
  ASSERT_EQ(intro_fades.size(), 2u);
  const auto [in_first, in_last] = intro_fades[0];
  const auto [out_first, out_last] = intro_fades[1];
  EXPECT_EQ(in_last - in_first + 1, 64);
  EXPECT_EQ(out_last - out_first + 1, 64);
  // Levels 0, 1, ... 63 of the picture's colours, then 63 down to 0.
  const std::array<pc::DacColor, 256> picture = at(in_last).dac;
  for (int level = 0; level <= 63; ++level) {
    for (int i = 0; i < 256; ++i) {
      const pc::DacColor want{static_cast<std::uint8_t>(picture[i].r * level / 63),
                              static_cast<std::uint8_t>(picture[i].g * level / 63),
                              static_cast<std::uint8_t>(picture[i].b * level / 63)};
      ASSERT_EQ(at(in_first + level).dac[i], want) << "fade-in level " << level << " entry " << i;
      ASSERT_EQ(at(out_last - level).dac[i], want) << "fade-out level " << level << " entry " << i;
    }
  }
  EXPECT_TRUE(at(out_last).DacEquals(black));

  // The light sweep: 200 frames, the bar's 63 lines and the closing white
  // written in each, fewer as the bar runs off the bottom.
  const Opening o = FindOpening(t);
  EXPECT_EQ(o.sweep_frames, 200);
  EXPECT_EQ(o.last_sweep - o.first_sweep + 1, 200);
  for (int b = 2; b <= 400; b += 2) {
    const int bar_lines = std::min(63, std::max(0, 399 - b));
    ASSERT_EQ(at(o.first_sweep + b / 2 - 1).dac_writes, 3 * bar_lines + 3) << "bar at " << b;
  }

  // The flash and the cross-fade: 65 loads of 64 entries, one frame each,
  // the first in the flash's frame, the last leaving the text colours.
  EXPECT_EQ(o.flash, o.last_sweep + 1);
  int loads = -1;  // the flash itself
  for (int n = o.flash; n < o.flash + 65; ++n) loads += at(n).dac_writes / 192;
  EXPECT_EQ(loads, 65);
  EXPECT_FALSE(at(o.flash + 63).DacEquals(text_colours));
  EXPECT_TRUE(at(o.flash + 64).DacEquals(text_colours));
  EXPECT_EQ(at(o.flash + 65).dac_writes, 0);

  // The scroll down, 2 scan lines a frame: the Esc is taken as frame E
  // completes and its first step is written before E's retrace, so frames
  // E + 1 to E + 200 show 2, 4, ... 400.
  auto on_prompt = [](const Frame& f) { return f.cursor >= 25 * 80; };
  auto scroll_down_from = [&](int from) {
    int e = from;
    while (!on_prompt(at(e + 1))) ++e;
    return e;
  };
  auto check_scroll_down = [&](int e) {
    EXPECT_EQ(at(e).Position(), 0);
    for (int k = 1; k <= 200; ++k) ASSERT_EQ(at(e + k).Position(), 2 * k) << "frame " << e + k;
  };
  const int first_esc = scroll_down_from(o.flash + 65);
  check_scroll_down(first_esc);

  // The scroll back: Abort is confirmed as frame P completes; its 201 steps
  // show in frames P + 1 to P + 201, the first keeping the prompt page.
  int p = first_esc + 200;
  while (on_prompt(at(p + 1))) ++p;
  EXPECT_EQ(at(p).Position(), kPromptPage);
  for (int k = 1; k <= 201; ++k) ASSERT_EQ(at(p + k).Position(), kPromptPage - 2 * (k - 1)) << "frame " << p + k;

  // Yes: 64 frames of fading the prompt page, one in the dark while the page
  // goes back to the top, then the closing screen at full brightness in one
  // step.
  const int second_esc = scroll_down_from(p + 200);
  check_scroll_down(second_esc);
  int fade_first = second_esc + 200;
  while (at(fade_first).dac_writes == 0) ++fade_first;
  for (int level = 63; level >= 0; --level) {
    const Frame& f = at(fade_first + 63 - level);
    ASSERT_EQ(f.Position(), kPromptPage) << level;
    ASSERT_EQ(f.dac_writes, 192) << level;
    ASSERT_EQ(f.dac[56].r, 21 * level / 63) << level;  // entry 56, dark grey (21, 21, 21)
  }
  const Frame& scroll = at(fade_first + 64);
  EXPECT_EQ(scroll.Position(), kPromptPage);  // written after its retrace
  EXPECT_EQ(scroll.dac_writes, 0);
  EXPECT_TRUE(scroll.DacEquals(black));
  const Frame& closing = at(fade_first + 65);
  EXPECT_EQ(closing.Position(), 0);
  EXPECT_TRUE(closing.DacEquals(text_colours));
  EXPECT_EQ(closing.cursor, 1);
}

std::string DeliverableName(const ::testing::TestParamInfo<const char*>& param) {
  return fs::path(param.param).filename() == "appform" ? "appform" : "appform_b";
}

INSTANTIATE_TEST_SUITE_P(Deliverables, E2eTest, ::testing::Values(APPFORM_EXE, APPFORM_B_EXE), DeliverableName);

}  // namespace
