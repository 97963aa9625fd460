// Stepping over the polls of a waiting program must change nothing but the
// time it takes to run: the program's sessions, run with every poll emulated
// and with the polls that cannot see a change stepped over, are the same at
// every frame to the nanosecond. A program that counts its polls shows that
// the comparison can tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// What a frame completion finds: the clock, the beam's and the keyboard's
// state, and everything on screen folded into one number.
struct FrameRecord {
  std::uint64_t frame = 0;
  std::int64_t now_ns = 0;
  std::uint32_t empty_key_polls = 0;
  std::uint32_t dac_writes = 0;
  bool changed = false;
  int queued_keys = 0;
  std::size_t pending_keys = 0;
  std::uint64_t screen = 0;
  bool operator==(const FrameRecord&) const = default;
};

std::uint64_t Fold(std::uint64_t h, const std::uint8_t* data, std::size_t n) {
  const std::size_t bytes = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), n));
  return (h ^ bytes) * 0x100000001B3ull;
}

// The screen is folded again only after a frame that changed it.
FrameRecord Record(const pc::Machine& m, const FrameRecord* previous) {
  FrameRecord r;
  r.frame = m.frames_completed();
  r.now_ns = m.now_ns();
  r.empty_key_polls = m.last_frame_empty_key_polls();
  r.dac_writes = m.last_frame_dac_writes();
  r.changed = m.last_frame_changed();
  r.queued_keys = m.bios_queue_length();
  r.pending_keys = m.host_pending_keys();
  if (previous != nullptr && !r.changed) {
    r.screen = previous->screen;
    return r;
  }
  std::uint64_t h = 0xCBF29CE484222325ull;
  h = Fold(h, m.text_memory(), pc::Machine::kTextMemoryBytes);
  for (int p = 0; p < 4; ++p) h = Fold(h, m.plane(p), 0x10000);
  for (const pc::DacColor& c : m.dac()) {
    const std::uint8_t rgb[3] = {c.r, c.g, c.b};
    h = Fold(h, rgb, 3);
  }
  const std::uint8_t view[5] = {m.video_mode(), static_cast<std::uint8_t>(m.shown_start_address()),
                                static_cast<std::uint8_t>(m.shown_start_address() >> 8), m.shown_row_scan(),
                                static_cast<std::uint8_t>(m.cursor_location())};
  r.screen = Fold(h, view, 5);
  return r;
}

struct Session {
  std::vector<FrameRecord> frames;
  pc::RunResult::Kind kind{};
  int exit_code = 0;
  std::int64_t end_ns = 0;
  std::string file;
};

Session RunSession(void (*entry)(), const std::string& script_text, bool fast_forward, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  host::HeadlessOptions options;
  host::ScriptError error;
  EXPECT_TRUE(host::ParseScript(script_text, &options.script, &error)) << error.message;
  options.dos_directory = dir.string();
  Session s;
  options.on_frame = [&s](pc::Machine& m) {
    s.frames.push_back(Record(m, s.frames.empty() ? nullptr : &s.frames.back()));
  };
  pc::Machine machine;
  machine.set_fast_forward(fast_forward);
  const host::HeadlessResult result = host::RunHeadless(machine, entry, options);
  s.kind = result.run.kind;
  s.exit_code = result.run.exit_code;
  s.end_ns = machine.now_ns();
  std::ifstream in(dir / "VtX.ApP", std::ios::binary);
  s.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return s;
}

// The first frame at which the two runs part, or -1.
long FirstDifference(const Session& a, const Session& b) {
  const std::size_t n = std::min(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!(a.frames[i] == b.frames[i])) return static_cast<long>(i);
  }
  return a.frames.size() == b.frames.size() ? -1 : static_cast<long>(n);
}

std::string ExampleWithoutScreens() {
  std::ifstream in(std::string(APPFORM_SOURCE_DIR) + "/examples/apply.txt", std::ios::binary);
  std::string text, line;
  while (std::getline(in, line)) {
    if (line.rfind("screen", 0) != 0) text += line + "\n";
  }
  return text;
}

class FastForwardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = appform_test::MakeTemporaryDirectory("fast_forward_test");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FastForwardTest, EverySessionIsTheSameAtEveryFrame) {
  const std::string to_form = "settle\nkey Space\nsettle\n";
  const struct {
    const char* name;
    std::string script;
  } sessions[] = {
      {"the example", ExampleWithoutScreens()},
      {"waiting on the intro", "settle\nframes 500\n"},
      {"waiting on the form", to_form + "frames 500\n"},
      {"keys during the sweep", "settle\nkey Space\nframes 100\ntype x\nsettle\n"},
      {"Esc typed ahead", "settle\nkey Space\nframes 100\nkey Esc\nsettle\n"},
      {"a key with the intro's", "settle\nkey Space\ntype z\nsettle\n"},
      {"Enter in the scroll", to_form + "key Esc\nframes 199\nkey Enter\nsettle\n"},
      {"an arrow in the scroll", to_form + "key Esc\nframes 60\nkey Right\nframes 139\nkey Enter\nsettle\n"},
      {"abort and back", to_form + "type ab\nkey Esc\nsettle\nkey Right\nkey Right\nkey Enter\nframes 80\n"
                                   "key Down\nsettle\nkey Esc\nsettle\nkey Enter\nsettle\n"},
      {"No", to_form + "key Esc\nsettle\nkey Right\nkey Enter\nsettle\nkey Space\nsettle\n"},
      {"keys one per frame", to_form + "key Down\nframes 1\nkey Down\nframes 1\ntype q\nframes 1\nkey Up\nsettle\n"},
  };
  for (const auto& session : sessions) {
    SCOPED_TRACE(session.name);
    const Session fast = RunSession(&ProgramMain, session.script, true, dir_ / "fast");
    const Session slow = RunSession(&ProgramMain, session.script, false, dir_ / "slow");
    ASSERT_GT(slow.frames.size(), 100u);
    EXPECT_EQ(FirstDifference(fast, slow), -1);
    EXPECT_EQ(fast.end_ns, slow.end_ns);
    EXPECT_EQ(fast.kind, slow.kind);
    EXPECT_EQ(fast.exit_code, slow.exit_code);
    EXPECT_EQ(fast.file, slow.file);
  }
}

// Waits by counting polls instead of watching the beam: a program that the
// stepping over is wrong for, as it sees fewer polls.
void CountingWait() {
  for (int round = 0; round < 40; ++round) {
    std::uint16_t word = 0;
    for (int i = 0; i < 4000; ++i) pc::BiosKeyStatus(&word);
    pc::Poke8(0xB800, 0, static_cast<std::uint8_t>('0' + round % 10));
  }
}

TEST_F(FastForwardTest, AProgramThatCountsItsPollsTellsTheTwoApart) {
  const Session fast = RunSession(&CountingWait, "frames 200\n", true, dir_ / "fast");
  const Session slow = RunSession(&CountingWait, "frames 200\n", false, dir_ / "slow");
  EXPECT_NE(FirstDifference(fast, slow), -1);
}

}  // namespace
