// The terminal front end's run over the Windows console's back end, on a
// console of the test's own whose clock is virtual, moved on by the waits:
// key events reach the program as the PC's key words, a window too small is
// asked to be enlarged (its change seen from the event and from the size
// alone) with keys kept meanwhile, those beyond the back end's bound left in
// the console and none lost, a control event ends the run at once with
// the code the POSIX terminal ends with for the like and the console given
// back as it was, a console without escape sequences is refused, and the
// colours follow the console.
#include "host/terminal/console_back_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/front_end.h"
#include "host/terminal/terminal.h"
#include "pc/pc.h"
#include "tests/key_taking_program.h"
#include "pc/timing.h"

namespace {

using host::ConsoleEvent;
using host::ConsoleInputRecord;
using host::ConsoleKeyEvent;
using host::ConsoleState;

constexpr std::int64_t kMs = 1'000'000;
// What windows_console.cpp reads of the console's records at a time.
constexpr std::size_t kRecordsARead = 64;

class FakeConsole final : public host::ConsoleApi {
 public:
  ConsoleState state;
  bool has_escape_sequences = true;

  bool Get(ConsoleState* out) override {
    *out = state;
    return true;
  }
  bool SetInputMode(std::uint32_t mode) override { return Set(&state.input_mode, mode); }
  bool SetOutputMode(std::uint32_t mode) override {
    if (!has_escape_sequences && (mode & host::kConsoleVirtualTerminalProcessing) != 0) return false;
    return Set(&state.output_mode, mode);
  }
  bool SetCodePages(std::uint32_t input, std::uint32_t output) override {
    state.input_code_page = input;
    return Set(&state.output_code_page, output);
  }
  bool SetCursor(bool visible, std::uint32_t size) override {
    state.cursor_visible = visible;
    return Set(&state.cursor_size, size);
  }

 private:
  static bool Set(std::uint32_t* field, std::uint32_t value) {
    *field = value;
    return true;
  }
};

// cmd.exe's console: line input with echo and Quick Edit, code page 850.
ConsoleState ShellsConsole() {
  ConsoleState s;
  s.input_mode = host::kConsoleProcessedInput | host::kConsoleLineInput | host::kConsoleEchoInput |
                 host::kConsoleQuickEditMode | host::kConsoleExtendedFlags;
  s.output_mode = host::kConsoleProcessedOutput | host::kConsoleWrapAtEol;
  s.input_code_page = s.output_code_page = 850;
  return s;
}

// The console's input, window and clock as a script: what happens when.
class FakeIo final : public host::ConsoleIo {
 public:
  struct Happening {
    std::int64_t at;
    enum class Kind { kRecord, kWindow, kEvent, kBroken } kind;
    ConsoleInputRecord record;
    host::TerminalSize window;
    ConsoleEvent event = ConsoleEvent::kCtrlC;
    bool done = false;
  };

  std::int64_t Now() override { return now; }

  bool Read(std::int64_t deadline, bool take, std::vector<ConsoleInputRecord>* records) override {
    // Records wait in the console's buffer while they are not taken; the
    // rest wakes the wait whatever it takes.
    if (!take) ++reads_leaving_input;
    const auto seen = [take](const Happening& h) { return !h.done && (take || h.kind != Happening::Kind::kRecord); };
    std::int64_t until = deadline;
    for (const Happening& h : script) {
      if (seen(h)) until = std::min(until, h.at);
    }
    now = std::max(now, until);
    bool ok = true;
    std::size_t read = 0;  // records, at most as many as the system's read gives
    for (Happening& h : script) {
      if (!seen(h) || h.at > now) continue;
      if (h.kind == Happening::Kind::kRecord) {
        if (read == kRecordsARead) continue;
        ++read;
      }
      h.done = true;
      switch (h.kind) {
        case Happening::Kind::kRecord: records->push_back(h.record); break;
        case Happening::Kind::kWindow: window = h.window; break;
        case Happening::Kind::kEvent: console->OnEvent(h.event); break;
        case Happening::Kind::kBroken: ok = false; break;
      }
    }
    return ok;
  }
  host::TerminalSize WindowSize() override { return window; }
  bool Write(std::string_view utf8) override {
    written += utf8;
    return true;
  }
  void KeepTitle() override { ++titles_kept; }
  void GiveBackTitle() override { ++titles_given_back; }

  // Key presses and their releases, as the console gives them.
  void Type(std::int64_t at, std::uint16_t scan, std::uint16_t vk, char16_t c) {
    for (bool down : {true, false}) {
      Happening h{at, Happening::Kind::kRecord, {}, {}};
      h.record.kind = ConsoleInputRecord::Kind::kKey;
      h.record.key = ConsoleKeyEvent{down, 1, vk, scan, c, 0};
      script.push_back(h);
    }
  }
  void Resize(std::int64_t at, host::TerminalSize to, bool with_event) {
    script.push_back({at, Happening::Kind::kWindow, {}, to});
    if (with_event) {
      Happening h{at, Happening::Kind::kRecord, {}, {}};
      h.record.kind = ConsoleInputRecord::Kind::kBufferSize;
      script.push_back(h);
    }
  }
  void Event(std::int64_t at, ConsoleEvent event) {
    Happening h{at, Happening::Kind::kEvent, {}, {}};
    h.event = event;
    script.push_back(h);
  }
  void Break(std::int64_t at) { script.push_back({at, Happening::Kind::kBroken, {}, {}}); }

  host::ConsoleSession* console = nullptr;
  std::int64_t now = 0;
  host::TerminalSize window{120, 30};
  std::vector<Happening> script;  // in order of time
  std::string written;
  int titles_kept = 0, titles_given_back = 0;
  int reads_leaving_input = 0;  // reads that took no records
};

using key_taking::ShowAndTakeKeys;

struct ConsoleRun {
  host::FrontEndResult result;
  bool opened;
  std::string error;
};

ConsoleRun RunOnConsole(FakeConsole& api, FakeIo& io) {
  key_taking::keys_taken.clear();
  host::ConsoleBackEnd back_end(api, io);
  io.console = &back_end.console();
  ConsoleRun run{};
  run.opened = back_end.Open(&run.error);
  if (!run.opened) return run;
  const host::TerminalLook look{host::ColorMode::kTrueColor, std::nullopt};
  run.result = host::RunInTerminalOn(back_end, look, &ShowAndTakeKeys, host::RealTimeRequest{});
  return run;
}

TEST(ConsoleBackEnd, KeyEventsReachTheProgramAndTheConsoleIsGivenBack) {
  FakeConsole api;
  api.state = ShellsConsole();
  FakeIo io;
  io.Type(100 * kMs, 0x1E, 'A', 'a');
  io.Type(200 * kMs, 0x48, 0x26, 0);  // the keypad's Up, Num Lock off
  io.Type(300 * kMs, 0x1C, 0x0D, '\r');
  const ConsoleRun run = RunOnConsole(api, io);
  ASSERT_TRUE(run.opened) << run.error;
  EXPECT_TRUE(run.result.opened);
  EXPECT_EQ(run.result.exit_code, 3);
  EXPECT_EQ(key_taking::keys_taken, (std::vector<std::uint16_t>{0x1E61, 0x4800, 0x1C0D}));
  // Each key taken within a frame of its coming, on the console's clock.
  EXPECT_GE(io.now, 300 * kMs);
  EXPECT_LT(io.now, 300 * kMs + 4 * pc::kFrameNs);
  // The screen drawn in the alternate buffer and left; the last screen in
  // the normal one, after it; the console as it was, title and all.
  const std::size_t drawn = io.written.find("HELLO");
  const std::size_t left = io.written.find("\x1B[?1049l");
  EXPECT_EQ(io.written.rfind("\x1B[?1049h", 0), 0u);
  ASSERT_NE(drawn, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(drawn, left);
  EXPECT_NE(io.written.find("HELLO", left), std::string::npos);
  EXPECT_EQ(api.state, ShellsConsole());
  EXPECT_EQ(io.titles_kept, 1);
  EXPECT_EQ(io.titles_given_back, 1);
}

TEST(ConsoleBackEnd, AWindowTooSmallIsAskedToBeEnlargedWithTheKeysKept) {
  // The classic console reports its buffer's size changes; a window that
  // only changes its own is seen by looking at it.
  for (const bool with_event : {true, false}) {
    SCOPED_TRACE(with_event ? "with the console's event" : "from the size alone");
    FakeConsole api;
    api.state = ShellsConsole();
    FakeIo io;
    io.Resize(100 * kMs, {70, 20}, with_event);
    io.Type(1000 * kMs, 0x1E, 'A', 'a');
    io.Resize(3000 * kMs, {100, 30}, with_event);
    io.Type(3500 * kMs, 0x1C, 0x0D, '\r');
    const ConsoleRun run = RunOnConsole(api, io);
    ASSERT_TRUE(run.opened) << run.error;
    EXPECT_EQ(run.result.exit_code, 3);
    const std::size_t asked = io.written.find("Please enlarge the terminal to at least 80x25 (it is 70x20).");
    ASSERT_NE(asked, std::string::npos) << io.written;
    // Asked within the time a size is looked at, and drawn again once
    // enlarged, the key typed meanwhile given to the program then.
    EXPECT_GT(io.written.find("HELLO", asked), asked);
    EXPECT_EQ(key_taking::keys_taken, (std::vector<std::uint16_t>{0x1E61, 0x1C0D}));
    EXPECT_EQ(api.state, ShellsConsole());
  }
}

TEST(ConsoleBackEnd, KeysBeyondItsBoundWaitInTheConsoleWhileTheWindowIsTooSmall) {
  FakeConsole api;
  api.state = ShellsConsole();
  FakeIo io;
  io.Resize(0, {70, 20}, true);
  const int flood = static_cast<int>(host::ConsoleBackEnd::kMaxWaitingKeys) + 500;
  for (int i = 0; i < flood; ++i) io.Type(100 * kMs, 0x1E, 'A', 'a');
  io.Type(100 * kMs, 0x1C, 0x0D, '\r');
  io.Resize(2000 * kMs, {100, 30}, true);
  const ConsoleRun run = RunOnConsole(api, io);
  ASSERT_TRUE(run.opened) << run.error;
  EXPECT_EQ(run.result.exit_code, 3);
  // The back end held its bound and left the rest to the console, which
  // gave them later: every key came, in order.
  EXPECT_GT(io.reads_leaving_input, 0);
  ASSERT_EQ(key_taking::keys_taken.size(), static_cast<std::size_t>(flood) + 1);
  EXPECT_EQ(std::count(key_taking::keys_taken.begin(), key_taking::keys_taken.end(), 0x1E61), flood);
  EXPECT_EQ(key_taking::keys_taken.back(), 0x1C0D);
}

TEST(ConsoleBackEnd, AControlEventEndsTheRunAtOnceWithThePosixCode) {
  // As SIGINT ends the POSIX terminal's run, and SIGHUP when the terminal is
  // gone; Ctrl+Break is Windows' SIGBREAK (21).
  struct Case {
    const char* what;
    std::optional<ConsoleEvent> event;  // none: the console's input broke
    int exit_code;
  } cases[] = {
      {"Ctrl+C", ConsoleEvent::kCtrlC, 128 + 2},
      {"Ctrl+Break", ConsoleEvent::kCtrlBreak, 128 + 21},
      {"the console closed", ConsoleEvent::kClose, 128 + 1},
      {"input that cannot be read", std::nullopt, 128 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole api;
    api.state = ShellsConsole();
    FakeIo io;
    io.Type(100 * kMs, 0x1E, 'A', 'a');
    if (c.event) {
      io.Event(400 * kMs, *c.event);
    } else {
      io.Break(400 * kMs);
    }
    io.Type(2000 * kMs, 0x1C, 0x0D, '\r');
    const ConsoleRun run = RunOnConsole(api, io);
    ASSERT_TRUE(run.opened) << run.error;
    EXPECT_EQ(run.result.exit_code, c.exit_code);
    EXPECT_TRUE(run.result.run_error.empty());
    EXPECT_EQ(io.now, 400 * kMs);
    EXPECT_EQ(key_taking::keys_taken, std::vector<std::uint16_t>{0x1E61});
    EXPECT_EQ(api.state, ShellsConsole());
    EXPECT_NE(io.written.find("\x1B[?1049l"), std::string::npos);
  }
}

TEST(ConsoleBackEnd, AConsoleWithoutEscapeSequencesIsRefusedAndLeftAsItWas) {
  FakeConsole api;
  api.state = ShellsConsole();
  api.has_escape_sequences = false;
  FakeIo io;
  const ConsoleRun run = RunOnConsole(api, io);
  EXPECT_FALSE(run.opened);
  EXPECT_NE(run.error.find("escape sequences"), std::string::npos) << run.error;
  EXPECT_EQ(api.state, ShellsConsole());
  EXPECT_EQ(io.written, "");
}

TEST(ConsoleBackEnd, TheColoursFollowTheConsoleOrColorterm) {
  struct Case {
    const char* colorterm;
    std::uint32_t build;
    host::ColorMode mode;
  } cases[] = {
      {nullptr, 19045, host::ColorMode::kTrueColor},    // Windows 10 22H2
      {nullptr, 22631, host::ColorMode::kTrueColor},    // Windows 11
      {nullptr, 14393, host::ColorMode::k16},           // Windows 10 1607
      {"truecolor", 14393, host::ColorMode::kTrueColor},
      {"24bit", 0, host::ColorMode::kTrueColor},
      {"yes", 10586, host::ColorMode::k16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ConsoleColorMode(c.colorterm, c.build), c.mode) << (c.colorterm ? c.colorterm : "-") << c.build;
  }
}

}  // namespace
