// The machine model driven through its port, memory and BIOS protocol, checked
// against the VGA timing table (449 lines of 31.777 us; 80 of 100 characters
// displayed; lines 0-399 displayed; retrace on lines 412-413) and the BIOS
// keyboard queue layout.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLine = 31777;
constexpr std::int64_t kFrame = 449 * kLine;

struct Beam {
  int line, ch;
};
Beam BeamAt(std::int64_t t) {
  std::int64_t in_frame = t % kFrame;
  return {static_cast<int>(in_frame / kLine), static_cast<int>((in_frame % kLine) * 100 / kLine)};
}

class MachineTest : public ::testing::Test {
 protected:
  // These tests step the beam a poll at a time and look at it between
  // polls, which no program can: every poll is emulated.
  void SetUp() override {
    pc::Bind(&m);
    m.set_fast_forward(false);
  }
  void TearDown() override { pc::Bind(nullptr); }
  // Lets time pass by polling the status port until `frames` more frames
  // have completed.
  void RunFrames(std::uint64_t frames) {
    std::uint64_t target = m.frames_completed() + frames;
    while (m.frames_completed() < target) pc::In8(0x3DA);
  }
  void RunToLine(int line) {
    while (m.beam_line() != line) pc::In8(0x3DA);
  }
  pc::Machine m;
};

TEST_F(MachineTest, StatusRegisterFollowsTheBeamAtEveryEdge) {
  std::map<int, std::set<int>> seen;  // line -> values read there
  std::set<int> retrace_lines;
  std::int64_t end = 2 * kFrame + 10;
  int reads_on_line_100 = 0;
  while (m.now_ns() < end) {
    Beam b = BeamAt(m.now_ns());
    int v = pc::In8(0x3DA);
    int want = ((b.line == 412 || b.line == 413) ? 8 : 0) | ((b.line >= 400 || b.ch >= 80) ? 1 : 0);
    ASSERT_EQ(v, want) << "line " << b.line << " char " << b.ch;
    seen[b.line].insert(v);
    if (v & 8) retrace_lines.insert(b.line);
    if (b.line == 100 && m.now_ns() < kFrame) ++reads_on_line_100;
  }
  EXPECT_EQ(retrace_lines, (std::set<int>{412, 413}));
  EXPECT_EQ(seen[399], (std::set<int>{0, 1}));  // display, then blanking of the last line
  EXPECT_EQ(seen[400], (std::set<int>{1}));
  EXPECT_EQ(seen[411], (std::set<int>{1}));
  EXPECT_EQ(seen[414], (std::set<int>{1}));
  EXPECT_EQ(seen[448], (std::set<int>{1}));
  EXPECT_EQ(seen[0], (std::set<int>{0, 1}));
  EXPECT_GE(reads_on_line_100, 31);  // about one read a microsecond
  EXPECT_LE(reads_on_line_100, 32);
}

TEST_F(MachineTest, FramesCompleteOnceEvery14268MicrosecondsAfterLine399) {
  std::vector<std::int64_t> at;
  m.SetFrameHook([&](pc::Machine& mm) {
    at.push_back(mm.now_ns());
    EXPECT_EQ(mm.beam_line(), 400);
  });
  RunFrames(5);
  ASSERT_EQ(at.size(), 5u);
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]), static_cast<double>(kFrame), 1000.0);
  EXPECT_NEAR(static_cast<double>(kFrame), 14.268e6, 1e3);  // 70.087 Hz
}

TEST_F(MachineTest, DacIndicesAdvanceAfterTheThirdComponentAndReadIndependently) {
  pc::Out8(0x3C8, 254);
  for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9}) pc::Out8(0x3C9, static_cast<std::uint8_t>(v | 0xC0));
  EXPECT_EQ(m.dac()[254], (pc::DacColor{1, 2, 3}));  // bits 6-7 are not kept
  EXPECT_EQ(m.dac()[255], (pc::DacColor{4, 5, 6}));
  EXPECT_EQ(m.dac()[0], (pc::DacColor{7, 8, 9}));    // the index wraps at 256
  pc::Out8(0x3C9, 10);                                // one component pending
  pc::Out8(0x3C7, 255);
  EXPECT_EQ(pc::In8(0x3C9), 4);
  EXPECT_EQ(pc::In8(0x3C9), 5);
  EXPECT_EQ(pc::In8(0x3C9), 6);
  EXPECT_EQ(pc::In8(0x3C9), 7);  // read path moved on to entry 0
  pc::Out8(0x3C9, 11);
  pc::Out8(0x3C9, 12);           // the write path kept its place
  EXPECT_EQ(m.dac()[1], (pc::DacColor{10, 11, 12}));
}

TEST_F(MachineTest, ModeThreeLoadsTheDefaultColours) {
  pc::BiosSetVideoMode(3);
  EXPECT_EQ(m.dac()[0], (pc::DacColor{0, 0, 0}));
  EXPECT_EQ(m.dac()[7], (pc::DacColor{42, 42, 42}));
  EXPECT_EQ(m.dac()[20], (pc::DacColor{42, 21, 0}));  // brown, what colour 6 shows
  EXPECT_EQ(m.dac()[56], (pc::DacColor{21, 21, 21}));
  EXPECT_EQ(m.dac()[63], (pc::DacColor{63, 63, 63}));
  EXPECT_EQ(m.dac()[64], (pc::DacColor{0, 0, 0}));
  EXPECT_EQ(m.text_memory()[0], ' ');
  EXPECT_EQ(m.text_memory()[1], 0x07);
  EXPECT_EQ(m.cursor_location(), 0);
  EXPECT_EQ(m.crtc(0x0A), 0x0D);
  EXPECT_EQ(m.crtc(0x0B), 0x0E);
}

void SetEntry63(std::uint8_t v) {
  pc::Out8(0x3C8, 63);
  for (int i = 0; i < 3; ++i) pc::Out8(0x3C9, v);
}

TEST_F(MachineTest, DacChangeColoursItsLineWhenMadeInDisplayAndTheNextInBlanking) {
  RunFrames(1);
  RunToLine(0);  // the start of a frame
  RunToLine(10);
  SetEntry63(1);  // during line 10's display
  while (m.beam_char() < 80) pc::In8(0x3DA);
  while (m.beam_char() < 82) pc::In8(0x3DA);  // early in the blanking of line 10
  int line = m.beam_line();
  SetEntry63(2);  // finishes within the same blanking interval
  ASSERT_EQ(m.beam_line(), line);
  RunToLine(430);
  SetEntry63(3);  // vertical blanking: the next frame's first line shows it
  const auto& changes = m.frame_palette().changes;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].line, 10);
  EXPECT_EQ(changes[1].line, line + 1);
  EXPECT_EQ(changes[1].color, (pc::DacColor{2, 2, 2}));
  RunToLine(5);
  EXPECT_EQ(m.frame_palette().start[63], (pc::DacColor{3, 3, 3}));
  EXPECT_TRUE(m.frame_palette().changes.empty());
}

// A scroll step is a start address and a row scan written one after the
// other; the frame they show in depends on where the beam was, never on which
// of the two came first.
TEST_F(MachineTest, StartAddressAndRowScanAreTakenTogetherAtTheRetrace) {
  struct Case {
    const char* when;
    int start_line;
    int row_scan_line;
    int old_frames;  // completed frames after the writes that still show the old view
  };
  const Case cases[] = {
      {"during the display", 200, 200, 1},
      {"in the bottom blanking", 405, 405, 0},
      {"display, then blanking", 200, 405, 0},
      {"in the retrace", 412, 412, 1},
      {"after the retrace", 420, 420, 1},
      {"both sides of the frame's end", 430, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    pc::Machine machine;
    pc::Bind(&machine);
    std::vector<std::pair<int, int>> shown;
    std::vector<bool> changed;  // what each frame says of itself, as `settle` reads it
    machine.SetFrameHook([&](pc::Machine& fm) {
      shown.emplace_back(fm.shown_start_address(), fm.shown_row_scan());
      changed.push_back(fm.last_frame_changed());
    });
    auto run_to = [&](int line) {
      while (machine.beam_line() != line) pc::In8(0x3DA);
    };
    run_to(c.start_line);
    pc::Out16(0x3D4, 0x0C | (0x07 << 8));
    pc::Out16(0x3D4, 0x0D | (0xD0 << 8));
    if (c.row_scan_line != c.start_line) run_to(c.row_scan_line);
    pc::Out8(0x3D4, 0x08);
    pc::Out8(0x3D5, 0x05);
    EXPECT_EQ(pc::In8(0x3D5), 0x05);  // read-back
    const std::size_t before = shown.size();
    while (shown.size() < before + 3) pc::In8(0x3DA);
    machine.SetFrameHook(nullptr);
    for (std::size_t k = 0; k < 3; ++k) {
      const bool old = static_cast<int>(k) < c.old_frames;
      EXPECT_EQ(shown[before + k], old ? std::make_pair(0, 0) : std::make_pair(2000, 5)) << "frame " << k;
      // The first frame that shows the new view says it changed.
      if (static_cast<int>(k) == c.old_frames) {
        EXPECT_TRUE(changed[before + k]) << "frame " << k;
      }
    }
    pc::Bind(&m);
  }
}

TEST_F(MachineTest, SequencerMapMaskSelectsPlanesUnchained) {
  pc::BiosSetVideoMode(0x13);
  pc::Out8(0x3C4, 4);
  pc::Out8(0x3C5, static_cast<std::uint8_t>((pc::In8(0x3C5) & 0xC7) | 0x04));  // chain-4 off
  pc::Out16(0x3C4, 0x02 | (0x05 << 8));                                       // planes 0 and 2
  pc::Poke8(0xA000, 81, 0x42);
  EXPECT_EQ(m.plane(0)[81], 0x42);
  EXPECT_EQ(m.plane(1)[81], 0);
  EXPECT_EQ(m.plane(2)[81], 0x42);
  EXPECT_EQ(m.plane(3)[81], 0);
  pc::Out8(0x3C4, 2);
  EXPECT_EQ(pc::In8(0x3C5), 0x05);
}

// ---- Keyboard --------------------------------------------------------------

std::uint16_t Head() { return pc::Peek16(0x40, 0x1A); }
std::uint16_t Tail() { return pc::Peek16(0x40, 0x1C); }

TEST_F(MachineTest, QueueHoldsFifteenKeysAndTheRestWaitWithoutLoss) {
  EXPECT_EQ(Head(), 0x1E);
  EXPECT_EQ(Tail(), 0x1E);
  for (int i = 0; i < 20; ++i) m.PressKey(static_cast<std::uint16_t>(0x1E61 + i));
  EXPECT_EQ(m.bios_queue_length(), 15);
  EXPECT_EQ(m.host_pending_keys(), 5u);
  EXPECT_EQ(Tail(), 0x3C);  // the last slot, just before the head, stays free
  EXPECT_EQ(pc::Peek16(0x40, 0x1E), 0x1E61);
  std::uint16_t w = 0;
  EXPECT_TRUE(pc::BiosKeyStatus(&w));
  EXPECT_EQ(w, 0x1E61);
  EXPECT_EQ(m.bios_queue_length(), 15);  // function 1 removes nothing
  for (int i = 0; i < 20; ++i) EXPECT_EQ(pc::BiosReadKey(), 0x1E61 + i);
  EXPECT_FALSE(pc::BiosKeyStatus(&w));
  EXPECT_EQ(m.host_pending_keys(), 0u);
}

TEST_F(MachineTest, PendingKeysAreBoundedAndDiscardsCounted) {
  pc::DisableInterrupts();
  const std::size_t bound = pc::Machine::kMaxPendingKeys;
  for (std::size_t i = 0; i < bound; ++i) ASSERT_TRUE(m.PressKey(0x1E61));
  EXPECT_FALSE(m.PressKey(0x1E62));
  EXPECT_EQ(m.discarded_keys(), 1u);
  EXPECT_EQ(m.host_pending_keys(), bound);
  pc::EnableInterrupts();
  pc::In8(0x3DA);  // the queue takes its 15, making room here
  EXPECT_EQ(m.bios_queue_length(), 15);
  EXPECT_TRUE(m.PressKey(0x1E63));
  EXPECT_EQ(m.discarded_keys(), 1u);
}

TEST_F(MachineTest, WritesPastTheTextWindowAreCountedNotStored) {
  pc::Poke8(0xB800, 0x7FFF, 1);
  EXPECT_EQ(m.stray_text_writes(), 0u);
  pc::Poke16(0xB800, 0x7FFF, 0x0202);  // its second byte falls off the end
  pc::Poke8(0xB800, 0x8000, 3);
  EXPECT_EQ(m.stray_text_writes(), 2u);
}

TEST_F(MachineTest, FunctionZeroReportsGreyKeysLikeTheKeypadOnes) {
  struct Case {
    std::uint16_t stored, reported;
  } cases[] = {{0x48E0, 0x4800}, {0x5000, 0x5000}, {0xE00D, 0x1C0D}, {0xE02F, 0x352F},
               {0x011B, 0x011B}, {0x1A1B, 0x1A1B}, {0x4838, 0x4838}};
  for (const Case& c : cases) m.PressKey(c.stored);
  m.PressKey(0x8600);  // F12: enhanced functions only, dropped by function 0
  m.PressKey(0x1E61);
  for (const Case& c : cases) EXPECT_EQ(pc::BiosReadKey(), c.reported) << std::hex << c.stored;
  EXPECT_EQ(pc::BiosReadKey(), 0x1E61);
}

TEST_F(MachineTest, BlockingReadLetsFramesPassUntilAKeyArrives) {
  m.SetFrameHook([](pc::Machine& mm) {
    if (mm.frames_completed() == 3) mm.PressKey(0x1C0D);
  });
  EXPECT_EQ(pc::BiosReadKey(), 0x1C0D);
  EXPECT_EQ(m.frames_completed(), 3u);
}

TEST_F(MachineTest, KeysWaitWhileInterruptsAreOffAndEnterAfterTheNextOperation) {
  pc::DisableInterrupts();
  m.PressKey(0x1E61);
  pc::In8(0x3DA);
  EXPECT_EQ(Head(), Tail());
  pc::EnableInterrupts();
  EXPECT_EQ(Head(), Tail());  // a memory read right after STI still sees the old queue
  pc::DisableInterrupts();    // the next operation: the key is served before CLI takes hold
  EXPECT_NE(Head(), Tail());
  EXPECT_EQ(m.host_pending_keys(), 0u);
}

// ---- DOS -----------------------------------------------------------------------

class DosTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir = fs::temp_directory_path() / ("appform-dos-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    m.set_dos_directory(dir.string());
  }
  void TearDown() override {
    fs::permissions(dir, fs::perms::owner_all);
    fs::remove_all(dir);
    MachineTest::TearDown();
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::size_t EntriesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path dir;
};

TEST_F(DosTest, CreatedFileReplacesTheOldOneOnlyWhenClosed) {
  std::ofstream(dir / "VtX.ApP") << "old";
  pc::TextFile f;
  ASSERT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 0);
  ASSERT_EQ(pc::FileWrite(f, "new\r\n", 5), 0);
  EXPECT_EQ(Read(dir / "VtX.ApP"), "old");
  ASSERT_EQ(pc::FileClose(f), 0);
  EXPECT_EQ(Read(dir / "VtX.ApP"), "new\r\n");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(DosTest, SymbolicLinkIsReplacedNotFollowed) {
  std::ofstream(dir / "target") << "keep";
  std::error_code ec;
  fs::create_symlink(dir / "target", dir / "VtX.ApP", ec);
  // (Wine makes no links.)
  if (ec) GTEST_SKIP() << "no link can be made here: " << ec.message();
  pc::TextFile f;
  ASSERT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 0);
  ASSERT_EQ(pc::FileWrite(f, "x", 1), 0);
  ASSERT_EQ(pc::FileClose(f), 0);
  EXPECT_FALSE(fs::is_symlink(dir / "VtX.ApP"));
  EXPECT_EQ(Read(dir / "VtX.ApP"), "x");
  EXPECT_EQ(Read(dir / "target"), "keep");
}

TEST_F(DosTest, CreateFailuresGiveDosErrorNumbers) {
  fs::create_directory(dir / "VtX.ApP");
  pc::TextFile f;
  EXPECT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 5);  // a directory of that name: access denied
  m.set_dos_directory((dir / "missing").string());
  EXPECT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 3);  // path not found
}

void WriteThenFail() {
  pc::TextFile f;
  pc::IoCheck(pc::FileCreate(f, "VtX.ApP", 7));
  pc::IoCheck(pc::FileWrite(f, "partial", 7));
  pc::IoCheck(101);  // as a write that did not go through whole reports it
}

TEST_F(DosTest, RunErrorLeavesTheEarlierFileAndNoTemporaryFile) {
  std::ofstream(dir / "VtX.ApP") << "old";
  pc::RunResult r = m.Run(WriteThenFail);
  EXPECT_EQ(r.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.message, "Runtime error 101");
  EXPECT_EQ(Read(dir / "VtX.ApP"), "old");
  EXPECT_EQ(EntriesInDir(), 1u);
}

TEST_F(DosTest, HeapOverflowEndsTheRunWith203) {
  m.set_heap_limit(1000);
  pc::RunResult r = m.Run([] {
    pc::GetMem(800);
    pc::GetMem(800);
  });
  EXPECT_EQ(r.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(r.exit_code, 203);
}

TEST_F(DosTest, ConsoleWritesAtItsOwnCursorInItsOwnColour) {
  pc::BiosSetVideoMode(3);
  pc::Poke8(0xB800, 1, 0x1F);
  pc::ConsoleSetTextColor(0x8E);  // blink and yellow asked for...
  pc::ConsoleSetTextColor(7);     // ...then light grey: blink off again
  pc::ConsoleWriteChar('A');
  EXPECT_EQ(m.text_memory()[0], 'A');
  EXPECT_EQ(m.text_memory()[1], 0x07);
  EXPECT_EQ(m.cursor_location(), 1);
  EXPECT_EQ(pc::Peek8(0x40, 0x50), 1);
}

TEST_F(MachineTest, HaltEndsTheRunWithItsCode) {
  pc::RunResult r = m.Run([] { pc::Halt(7); });
  EXPECT_EQ(r.kind, pc::RunResult::Kind::kExited);
  EXPECT_EQ(r.exit_code, 7);
  m.SetFrameHook([](pc::Machine&) { throw pc::StopRun{}; });
  r = m.Run([] {
    for (;;) pc::In8(0x3DA);
  });
  EXPECT_EQ(r.kind, pc::RunResult::Kind::kStopped);
}

}  // namespace
