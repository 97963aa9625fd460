// The terminal session over a back end of the test's own: bytes typed reach
// the machine as keys, a frame goes out as bytes, a terminal too small gets
// the request to enlarge it, what the back end says ends the run, and a
// showing's keys say where to go on, its title in the row below the picture
// and the terminal's title. The clock is the back end's: virtual, moved on
// by the waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/common/showing.h"
#include "host/terminal/back_end.h"
#include "host/terminal/session.h"
#include "host/terminal/terminfo.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/key_taking_program.h"
#include "pc/timing.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

class FakeBackEnd final : public host::TerminalBackEnd {
 public:
  struct Typed {
    std::int64_t at;
    std::string bytes;
  };

  std::int64_t Now() override { return now; }
  host::TerminalSize Size() override { return size; }
  void Enter() override {}
  void Leave(std::string_view) override {}
  bool Write(std::string_view bytes) override {
    written += bytes;
    return true;
  }
  bool Wait(std::int64_t deadline, std::string* input) override {
    ++waits;
    if (input == nullptr) ++waits_without_input;
    if (on_wait) on_wait(*this);
    // A signal and a hang-up wake the wait, as the POSIX terminal's do.
    if (stop_at >= 0 && stop_at <= deadline && stop == 0) {
      now = std::max(now, stop_at);
      stop = stop_with;
      return true;
    }
    if (input_ends_at >= 0 && input_ends_at <= deadline && input != nullptr) {
      now = std::max(now, input_ends_at);
      hung_up = true;
      return false;
    }
    if (input != nullptr && next < typed.size() && typed[next].at <= deadline) {
      now = std::max(now, typed[next].at);
      *input += typed[next++].bytes;
      return true;
    }
    now = std::max(now, deadline);
    return true;
  }
  host::TerminalEvents TakeEvents() override { return std::exchange(events, {}); }
  int stop_reason() const override { return stop != 0 ? stop : hung_up ? 1 : 0; }
  void Suspend() override { ++suspends; }
  void Resume() override {}

  std::int64_t now = 0;
  host::TerminalSize size{100, 30};
  std::vector<Typed> typed;
  std::size_t next = 0;
  std::int64_t input_ends_at = -1;  // the terminal hangs up then (-1: never)
  bool hung_up = false;
  std::int64_t stop_at = -1;  // a signal `stop_with` comes then (-1: never)
  int stop_with = 0;
  int stop = 0;
  host::TerminalEvents events;
  std::function<void(FakeBackEnd&)> on_wait;
  std::string written;
  int waits = 0, waits_without_input = 0, suspends = 0;
};

using key_taking::ShowAndTakeKeys;

struct SessionRun {
  pc::RunResult result;
  int stop_signal;
  std::string scrollback;
};

SessionRun RunSession(FakeBackEnd& back_end) {
  key_taking::keys_taken.clear();
  pc::Machine machine;
  host::TerminalSession session(back_end, host::ColorMode::kTrueColor, true);
  machine.SetFrameHook([&session](pc::Machine& m) { session.OnFrame(m); });
  const pc::RunResult result = machine.Run(&ShowAndTakeKeys);
  machine.SetFrameHook(nullptr);
  return {result, session.stop_signal(), session.ScrollbackLines(machine, true)};
}

TEST(TerminalSessionTest, BytesTypedReachTheMachineAsKeys) {
  FakeBackEnd back_end;
  // "a", then "b" with Enter in one read; the arrow's sequence split over two.
  back_end.typed = {{100 * kMs, "a"}, {200 * kMs, "\x1B["}, {201 * kMs, "B"}, {300 * kMs, "b\r"}};
  const SessionRun run = RunSession(back_end);
  EXPECT_EQ(run.result.kind, pc::RunResult::Kind::kExited);
  EXPECT_EQ(run.result.exit_code, 3);
  EXPECT_EQ(key_taking::keys_taken, (std::vector<std::uint16_t>{0x1E61, 0x5000, 0x3062, 0x1C0D}));
  // On the back end's clock, the run took as long as its keys came.
  EXPECT_GE(back_end.now, 300 * kMs);
  EXPECT_LT(back_end.now, 300 * kMs + 4 * pc::kFrameNs);
}

TEST(TerminalSessionTest, AFrameGoesOutAsBytesAndTheLastScreenStaysAsText) {
  FakeBackEnd back_end;
  back_end.typed = {{500 * kMs, "\r"}};
  const SessionRun run = RunSession(back_end);
  EXPECT_EQ(run.result.exit_code, 3);
  // The whole screen drawn once, in 24-bit colour; the idle frames after it
  // write nothing.
  EXPECT_NE(back_end.written.find("HELLO"), std::string::npos);
  EXPECT_NE(back_end.written.find("\x1B[38;2;"), std::string::npos);
  EXPECT_EQ(back_end.written.find("HELLO"), back_end.written.rfind("HELLO"));
  EXPECT_EQ(run.scrollback.rfind("HELLO", 0), 0u) << run.scrollback;
  EXPECT_EQ(run.scrollback.find('\x1B'), std::string::npos);
}

TEST(TerminalSessionTest, ATerminalTooSmallIsAskedToBeEnlargedAndInputWaits) {
  FakeBackEnd back_end;
  back_end.size = {70, 20};
  back_end.typed = {{0, "\r"}};
  back_end.on_wait = [](FakeBackEnd& b) {
    // Enlarged after a few seconds, and said so.
    if (b.now >= 3000 * kMs && b.size.columns == 70) {
      b.size = {100, 30};
      b.events.resized = true;
    }
  };
  const SessionRun run = RunSession(back_end);
  EXPECT_EQ(run.result.exit_code, 3);
  const std::size_t asked = back_end.written.find("Please enlarge the terminal to at least 80x25 (it is 70x20).");
  ASSERT_NE(asked, std::string::npos) << back_end.written;
  // Asked once, looked at every second meanwhile, with the Enter typed left
  // waiting until the program could be seen.
  EXPECT_EQ(asked, back_end.written.rfind("Please enlarge"));
  EXPECT_GE(back_end.waits_without_input, 3);
  EXPECT_GT(back_end.written.find("HELLO"), asked);
  EXPECT_EQ(key_taking::keys_taken, std::vector<std::uint16_t>{0x1C0D});
}

TEST(TerminalSessionTest, WhatTheBackEndSaysEndsTheRunOrSuspendsIt) {
  // Both at 200 ms, while the program waits for a key: the run ends then,
  // with the signal's number or with SIGHUP's.
  struct Case {
    const char* what;
    std::int64_t stop_at, input_ends_at;
    int stop_signal;
  } cases[] = {
      {"a signal", 200 * kMs, -1, 15},
      {"a hang-up", -1, 200 * kMs, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBackEnd back_end;
    back_end.stop_at = c.stop_at;
    back_end.stop_with = 15;
    back_end.input_ends_at = c.input_ends_at;
    const SessionRun run = RunSession(back_end);
    EXPECT_EQ(run.result.kind, pc::RunResult::Kind::kStopped);
    EXPECT_EQ(run.stop_signal, c.stop_signal);
    EXPECT_EQ(back_end.now, 200 * kMs);
  }
  // A suspension: the back end is asked to suspend, and the screen is drawn
  // again once it is back.
  FakeBackEnd back_end;
  back_end.on_wait = [](FakeBackEnd& b) {
    if (b.now >= 100 * kMs && b.suspends == 0) b.events.suspend = true;
  };
  back_end.typed = {{400 * kMs, "\r"}};
  const SessionRun run = RunSession(back_end);
  EXPECT_EQ(run.result.exit_code, 3);
  EXPECT_EQ(back_end.suspends, 1);
  EXPECT_NE(back_end.written.find("HELLO"), back_end.written.rfind("HELLO"));
}

TEST(TerminalSessionTest, AShowingsKeysSayWhereToGoAndItsTitleIsShown) {
  // Held once "ab" has been pressed and the screen has settled; then a key
  // typed, which asks for what it does and never reaches the program.
  struct Case {
    const char* typed;
    host::ShowingAction action;
  } cases[] = {
      {"x", host::ShowingAction::kNext},
      {"\x1B[D", host::ShowingAction::kPrevious},
      {"\x7F", host::ShowingAction::kPrevious},
      {"\x1B", host::ShowingAction::kLeave},
  };
  const host::Showing showing{"f.ApP", {{0x1E61}, {0x3062}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    key_taking::keys_taken.clear();
    FakeBackEnd back_end;
    back_end.typed = {{500 * kMs, c.typed}};
    pc::Machine machine;
    host::TerminalSession session(back_end, host::ColorMode::kTrueColor, false);
    session.ShowTitlesIn(host::StatusLine{"\x1B]2;", "\x07", true}, "appform");
    session.BeginShowing(showing, 1, 3);
    machine.SetFrameHook([&session](pc::Machine& m) { session.OnFrame(m); });
    const pc::RunResult result = machine.Run(&ShowAndTakeKeys);
    machine.SetFrameHook(nullptr);
    session.EndShowings();

    EXPECT_EQ(result.kind, pc::RunResult::Kind::kStopped);
    EXPECT_EQ(session.TakeAction(), c.action);
    EXPECT_EQ(session.TakeAction(), host::ShowingAction::kNone);
    EXPECT_EQ(session.stop_signal(), 0);
    EXPECT_EQ(key_taking::keys_taken, (std::vector<std::uint16_t>{0x1E61, 0x3062}));
    // The way to the held screen is not waited for: the run ends about when
    // the key came.
    EXPECT_GE(back_end.now, 500 * kMs);
    EXPECT_LT(back_end.now, 500 * kMs + 100 * kMs);
    const std::string title = "f.ApP (2 of 3) - any key: next, Left: back, Esc: leave";
    const std::string& w = back_end.written;
    // The user's title kept, the showing's set, the user's given back.
    const std::size_t kept = w.find("\x1B[22;2t");
    const std::size_t set = w.find("\x1B]2;appform - " + title + "\x07");
    const std::size_t given_back = w.rfind("\x1B[23;2t");
    ASSERT_NE(kept, std::string::npos);
    ASSERT_NE(set, std::string::npos);
    ASSERT_NE(given_back, std::string::npos);
    EXPECT_LT(kept, set);
    EXPECT_LT(set, given_back);
    // On a 100x30 terminal the 25 rows start at row 3: the title goes in
    // row 28, after the picture.
    const std::size_t row = w.find("\x1B[28;1H\x1B[0m\x1B[2K" + title + "\x1B" "8");
    ASSERT_NE(row, std::string::npos) << w;
    EXPECT_GT(row, w.find("HELLO"));
  }
}

}  // namespace
