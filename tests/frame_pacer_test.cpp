// The frame pacer on a fake clock: times below are milliseconds of test time.
#include "host/common/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace host {
namespace {

constexpr Ns kMs = 1'000'000;
constexpr Ns kT = pc::kFrameNs;

Ns Ms(double ms) { return static_cast<Ns>(std::llround(ms * 1e6)); }

// What the program does in each frame: changes the screen, waits for a key
// with nothing moving, or has ended (idle frames, no keyboard polls).
enum class Program { kAnimating, kWaiting, kEnded };

struct Shown {
  std::uint64_t index;
  Ns at;
  PacedFrame::Kind kind;
};

struct Pressed {
  std::uint16_t word;
  Ns received;
  Ns at;
  std::uint64_t frame;  // the first frame to run with the key
};

// A host whose clock moves only in waits and by the cost given to drawing.
class FakeHost {
 public:
  explicit FakeHost(PacerSettings settings = {})
      : pacer_(PacerIo{[this] { return now_; },
                       [this](Ns deadline, bool interruptible) { Wait(deadline, interruptible); },
                       [this](const PacedFrame& f) { return Draw(f); },
                       [this](const PacedFrame& f) { shown_.push_back({f.index, now_, f.kind}); },
                       [this](std::uint16_t word, Ns received) {
                         pressed_.push_back({word, received, now_, emulated_at_.size()});
                       },
                       [this] { return quiet_; },
                       [this](const PacedFrame& f, Ns, Ns) { kinds_[f.index] = f.kind; }},
               settings) {}

  // Runs `frames` machine frames; the program animates or waits by frame.
  void Run(std::uint64_t frames, Program program) {
    for (std::uint64_t i = 0; i < frames; ++i) {
      ++completed_;
      const bool animating = program == Program::kAnimating;
      const bool waiting = program == Program::kWaiting && pressed_.size() == keys_taken_;
      emulated_at_.push_back(now_);
      pacer_.OnFrame(MachineFrame{completed_, animating, waiting, text_});
      keys_taken_ = pressed_.size();
      now_ += emulate_cost_;
    }
  }

  void KeyAt(Ns when, std::uint16_t word = 0x1C0D) { keys_.emplace(when, word); }
  // The front end's own call for attention (a redraw), no key.
  void AttentionAt(Ns when) { keys_.emplace(when, kAttention); }
  void DrawCostAt(std::uint64_t index, Ns cost) { draw_cost_[index] = cost; }

  FramePacer pacer_;
  Ns now_ = 1000 * kMs;
  std::uint64_t completed_ = 0;
  bool text_ = false;
  bool quiet_ = true;
  Ns draw_cost_default_ = Ms(0.5);
  Ns emulate_cost_ = Ms(0.1);
  std::vector<Shown> shown_;
  std::vector<Pressed> pressed_;
  std::vector<Ns> emulated_at_;  // by frame index: when its emulation was done
  std::map<std::uint64_t, PacedFrame::Kind> kinds_;
  int waits_ = 0;  // waits that slept
  // What FramePacer::woken() said: at the start of a wait; after an event in
  // a sleep (true, false); after one in an ordinary wait (true).
  int woken_at_wait_start_ = 0;
  int sleeps_woken_ = 0;
  int sleeps_not_woken_ = 0;
  int woken_outside_sleeps_ = 0;

 private:
  void Wait(Ns deadline, bool interruptible) {
    if (deadline > now_) ++waits_;
    if (pacer_.woken()) ++woken_at_wait_start_;
    while (!keys_.empty() && keys_.begin()->first <= deadline) {
      const auto [when, word] = *keys_.begin();
      keys_.erase(keys_.begin());
      now_ = std::max(now_, when);
      if (word == kAttention) {
        pacer_.Attention();
      } else {
        pacer_.Key(word, when);
      }
      // As the front ends' waits end: when the pacer says so.
      if (interruptible) {
        if (pacer_.woken()) {
          ++sleeps_woken_;
          return;
        }
        ++sleeps_not_woken_;
      } else if (pacer_.woken()) {
        ++woken_outside_sleeps_;
      }
    }
    now_ = std::max(now_, deadline);
  }

  bool Draw(const PacedFrame& f) {
    const auto cost = draw_cost_.find(f.index);
    if (cost != draw_cost_.end()) {
      now_ += cost->second;
    } else if (f.picture_due) {
      now_ += draw_cost_default_;
    }
    return f.picture_due;
  }

  static constexpr std::uint16_t kAttention = 0;
  std::multimap<Ns, std::uint16_t> keys_;
  std::map<std::uint64_t, Ns> draw_cost_;
  std::size_t keys_taken_ = 0;
};

Ns ShownAt(const FakeHost& host, std::uint64_t index) {
  for (const Shown& s : host.shown_) {
    if (s.index == index) return s.at;
  }
  return -1;
}

TEST(FramePacer, PacerSteadyFramesAreShownAtTheirMomentsWithoutDrift) {
  FakeHost host;
  host.Run(1000, Program::kAnimating);
  ASSERT_EQ(host.shown_.size(), 1000u);
  const Ns t0 = host.pacer_.t0();
  EXPECT_EQ(host.shown_[0].at, t0);
  for (std::uint64_t n = 1; n < 1000; ++n) {
    ASSERT_EQ(host.shown_[n].at, t0 + static_cast<Ns>(n) * kT - Ms(0.5)) << n;
    ASSERT_EQ(host.shown_[n].kind, PacedFrame::Kind::kOnTime) << n;
  }
  // The lead settles at the work of a frame (its emulation and drawing; the
  // show costs nothing here) plus its margin.
  EXPECT_EQ(host.pacer_.lead(), Ms(0.1) + Ms(0.5) + Ms(0.75));
}

TEST(FramePacer, PacerFixedLeadEmulatesThatLongBeforeEachMoment) {
  PacerSettings settings;
  settings.lead_start_ns = settings.lead_min_ns = settings.lead_max_ns = 0;
  settings.show_at_moment = false;
  FakeHost host(settings);
  host.draw_cost_default_ = 0;
  host.emulate_cost_ = 0;
  host.Run(500, Program::kAnimating);
  // Each frame's hook begins at its moment exactly: the mean interval is the
  // VGA's frame to the nanosecond.
  const Ns t0 = host.pacer_.t0();
  for (std::uint64_t n = 1; n < 500; ++n) ASSERT_EQ(host.shown_[n].at, t0 + static_cast<Ns>(n) * kT) << n;
}

struct StallCase {
  const char* name;
  Ns stall;  // extra drawing time of frame 10
  std::vector<std::pair<std::uint64_t, PacedFrame::Kind>> kinds;
  bool resync;  // frames after it are shown a whole stall later
  bool elsewhere = false;  // the host held up between frames 10 and 11, not in the drawing
};

class PacerStall : public testing::TestWithParam<StallCase> {};

TEST_P(PacerStall, PacerLateFramesAreDroppedOrTheScheduleRestarts) {
  const StallCase& c = GetParam();
  FakeHost host;
  if (c.elsewhere) {
    host.Run(11, Program::kAnimating);
    host.now_ += c.stall;
    host.Run(29, Program::kAnimating);
  } else {
    host.DrawCostAt(10, c.stall);
    host.Run(40, Program::kAnimating);
  }
  for (const auto& [index, kind] : c.kinds) {
    EXPECT_EQ(static_cast<char>(host.kinds_.at(index)), static_cast<char>(kind)) << c.name << " frame " << index;
  }
  const Ns t0 = host.pacer_.t0();
  // From frame 30 the schedule holds again, shifted when it restarted.
  const Ns shown = ShownAt(host, 30);
  ASSERT_GE(shown, 0);
  const Ns expected = t0 + 30 * kT - Ms(0.5);
  EXPECT_EQ(shown, expected) << c.name;
  if (c.resync) {
    EXPECT_GT(t0, host.shown_[0].at) << c.name;
  } else {
    EXPECT_EQ(t0, host.shown_[0].at) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, PacerStall,
    testing::Values(
        // Frame 10 is shown late; 11 is still within its frame.
        StallCase{"late_by_less_than_a_frame", Ms(10), {{10, PacedFrame::Kind::kOnTime}, {11, PacedFrame::Kind::kOnTime}},
                  false},
        // Frame 11 wakes after frame 12's moment: dropped, 12 on time.
        StallCase{"late_by_two_frames", Ms(30),
                  {{11, PacedFrame::Kind::kLate}, {12, PacedFrame::Kind::kOnTime}, {13, PacedFrame::Kind::kOnTime}},
                  false},
        // A display that takes far longer to draw a frame: the machine keeps
        // real time, the frames until it is free again are dropped, and the
        // schedule holds.
        StallCase{"slow_display", Ms(250),
                  {{11, PacedFrame::Kind::kLate}, {26, PacedFrame::Kind::kLate}, {27, PacedFrame::Kind::kOnTime}},
                  false},
        // A host held up for far longer elsewhere starts again rather than racing.
        StallCase{"held_up", Ms(500), {{11, PacedFrame::Kind::kResync}, {12, PacedFrame::Kind::kOnTime}}, true, true}),
    [](const testing::TestParamInfo<StallCase>& param) { return param.param.name; });

TEST(FramePacer, PacerIdleFramesAreSleptThroughAndCaughtUp) {
  FakeHost host;
  host.Run(10, Program::kAnimating);
  const int waits_before = host.waits_;
  host.Run(320, Program::kWaiting);
  // Two frames after the last change the sleeps begin: one wait for up to
  // 16 frames (each catch-up's last frame waits for the next moment once).
  EXPECT_LE(host.waits_ - waits_before, 2 * 320 / 16 + 4);
  // Slept-through frames show nothing (the frame after the last change is
  // drawn as well), and the schedule is kept: no frame is emulated before
  // its moment, nor later than a sleep's length after it.
  EXPECT_EQ(host.shown_.size(), 11u);
  for (std::uint64_t n = 11; n < 330; ++n) {
    const Ns emulated = host.emulated_at_[n] - host.emulate_cost_;
    EXPECT_GE(emulated, host.pacer_.EmulationMoment(n) - Ms(0.01)) << n;
    EXPECT_LE(emulated, host.pacer_.EmulationMoment(n) + 16 * kT + Ms(2)) << n;
  }
}

TEST(FramePacer, PacerBlinkDuringASleepIsShownOnTime) {
  // The VGA's cursor turns every 16 frames; the terminal, which blinks its
  // own cursor, wakes only for blinking text, every 32.
  for (const std::uint64_t blink : {16u, 32u}) {
    PacerSettings settings;
    settings.blink_frames = blink;
    FakeHost host(settings);
    host.text_ = true;
    host.Run(5, Program::kAnimating);
    const int waits_animating = host.waits_;
    host.Run(100, Program::kWaiting);
    // Completed frames are index + 1; the blink turns at every `blink`th.
    std::vector<std::uint64_t> shown_blinks;
    for (const Shown& s : host.shown_) {
      if (s.index < 7) continue;
      EXPECT_EQ((s.index + 1) % blink, 0u) << s.index;
      EXPECT_EQ(s.kind, PacedFrame::Kind::kOnTime) << s.index;
      // The first sleep's catch-up makes its blink late by what it took; the
      // later sleeps end early by that, and by the frame's own work and half
      // the lead's margin, so that their blinks are shown as soon as they are
      // ready: on time, at most the margin early.
      const Ns moment = host.pacer_.t0() + static_cast<Ns>(s.index) * kT - Ms(0.5);
      if (shown_blinks.empty()) {
        EXPECT_LE(s.at, moment + 16 * host.emulate_cost_) << s.index;
      } else {
        // (Sleeps of 16 and 15 frames take turns where the blink comes every
        // 32: the one is early by what the other's catch-up took a frame,
        // which differs by a fraction of one frame's emulation.)
        EXPECT_GE(s.at, moment - settings.lead_margin_ns) << s.index;
        EXPECT_LE(s.at, moment + host.emulate_cost_) << s.index;
      }
      shown_blinks.push_back(s.index);
    }
    std::vector<std::uint64_t> expected;
    for (std::uint64_t n = blink - 1; n < 105; n += blink) expected.push_back(n);
    EXPECT_EQ(shown_blinks, expected) << blink;
    // At rest one wake-up a sleep of 16 frames at most, the sleep's: the
    // blink it woke for is run and shown without another (besides the last
    // animated frame's show).
    EXPECT_LE(host.waits_ - waits_animating, 100 / 16 + 2) << blink;
  }
}

// A key at every point of a frame, in a busy program and in an idle sleep:
// never lost, never before it came, and taken by a frame that shows within
// a frame and the lead of it.
TEST(FramePacer, PacerKeyAtEveryPointOfAFrameReachesTheNextFrameShown) {
  for (const Program program : {Program::kAnimating, Program::kWaiting}) {
    for (double offset = 0; offset < 14.27 * 3; offset += 0.25) {
      FakeHost host;
      host.Run(10, Program::kAnimating);
      const Ns key_at = host.pacer_.t0() + 40 * kT + Ms(offset);
      host.KeyAt(key_at);
      host.Run(80, program);
      ASSERT_EQ(host.pressed_.size(), 1u) << offset;
      const Pressed& p = host.pressed_[0];
      EXPECT_EQ(p.received, key_at) << offset;
      EXPECT_GE(p.at, key_at) << offset;
      // The frame that takes it runs after it came and is shown (or would
      // be, for a program that shows nothing of it) at most a frame later
      // than without any sleeping.
      const Ns emulated = host.emulated_at_[p.frame];
      EXPECT_GE(emulated, key_at) << offset;
      const Ns moment = host.pacer_.t0() + static_cast<Ns>(p.frame) * kT;
      EXPECT_LE(moment - key_at, kT + host.pacer_.lead()) << offset;
    }
  }
}

TEST(FramePacer, PacerKeysHeldThroughASleepKeepTheirOrderAndTimes) {
  FakeHost host;
  host.Run(10, Program::kAnimating);
  const Ns first = host.pacer_.t0() + 40 * kT + Ms(1);
  host.KeyAt(first, 0x1E61);
  host.KeyAt(first + Ms(0.1), 0x3062);
  host.KeyAt(first + Ms(0.2), 0x2E63);
  host.Run(40, Program::kWaiting);
  ASSERT_EQ(host.pressed_.size(), 3u);
  EXPECT_EQ(host.pressed_[0].word, 0x1E61);
  EXPECT_EQ(host.pressed_[1].word, 0x3062);
  EXPECT_EQ(host.pressed_[2].word, 0x2E63);
  EXPECT_EQ(host.pressed_[1].received, first + Ms(0.1));
}

TEST(FramePacer, PacerKeysBeforeTheFirstFrameGoToIt) {
  FakeHost host;
  host.pacer_.Key(0x011B);
  EXPECT_TRUE(host.pressed_.empty());
  host.Run(1, Program::kAnimating);
  ASSERT_EQ(host.pressed_.size(), 1u);
  EXPECT_EQ(host.pressed_[0].frame, 1u);
}

TEST(FramePacer, PacerAfterTheProgramEndedIdleFramesSleepWhateverTheKeyboard) {
  FakeHost host;
  host.Run(10, Program::kAnimating);
  host.pacer_.Finish();
  const int waits_before = host.waits_;
  host.Run(160, Program::kEnded);
  EXPECT_LE(host.waits_ - waits_before, 2 * 160 / 16 + 4);
}

TEST(FramePacer, PacerAttentionEndsASleepAndItsFrameRunsAtOnce) {
  FakeHost host;
  host.Run(10, Program::kAnimating);
  const Ns at = host.pacer_.t0() + 40 * kT + Ms(3);
  host.AttentionAt(at);
  host.Run(80, Program::kWaiting);
  // The frames whose moments passed in the sleep run at once after the
  // call, the last of them marked woken; and no frame ran before its moment.
  std::uint64_t first_after = 0;
  while (host.emulated_at_[first_after] < at) ++first_after;
  std::uint64_t woken = first_after;
  while (woken < 90 && host.kinds_.at(woken) == PacedFrame::Kind::kCatchUp) ++woken;
  EXPECT_EQ(static_cast<char>(host.kinds_.at(woken)), static_cast<char>(PacedFrame::Kind::kWoken));
  // As soon as the frames before it have run.
  EXPECT_LE(host.emulated_at_[woken] - at, static_cast<Ns>(woken - first_after + 1) * host.emulate_cost_);
  EXPECT_LE(host.pacer_.EmulationMoment(woken) - at, 0);
  for (std::uint64_t n = 11; n < 90; ++n) {
    EXPECT_GE(host.emulated_at_[n] - host.emulate_cost_, host.pacer_.EmulationMoment(n) - Ms(0.01)) << n;
  }
}

// The front ends end their waits on FramePacer::woken(): a key or a call
// for attention ends a sleep, and nothing else does or is told as one,
// whether it came in a sleep, between frames of an animation or before the
// first frame.
TEST(FramePacer, PacerWokenSaysASleepIsToEndAndNothingElse) {
  struct Case {
    const char* what;
    Program program;
    bool attention;
    bool in_sleep;
  };
  const Case cases[] = {
      {"key in a sleep", Program::kWaiting, false, true},
      {"attention in a sleep", Program::kWaiting, true, true},
      {"key while animating", Program::kAnimating, false, false},
      {"attention while animating", Program::kAnimating, true, false},
  };
  for (const Case& c : cases) {
    FakeHost host;
    host.pacer_.Key(0x1E61);  // before the first frame: held for it, no sleep to end
    EXPECT_FALSE(host.pacer_.woken()) << c.what;
    host.Run(10, Program::kAnimating);
    const Ns at = host.pacer_.t0() + 40 * kT + Ms(3);
    if (c.attention) {
      host.AttentionAt(at);
    } else {
      host.KeyAt(at);
    }
    host.Run(80, c.program);
    EXPECT_EQ(host.sleeps_woken_, c.in_sleep ? 1 : 0) << c.what;
    EXPECT_EQ(host.sleeps_not_woken_, 0) << c.what;
    EXPECT_EQ(host.woken_outside_sleeps_, 0) << c.what;
    EXPECT_EQ(host.woken_at_wait_start_, 0) << c.what;
    EXPECT_FALSE(host.pacer_.woken()) << c.what;
    ASSERT_EQ(host.pressed_.size(), c.attention ? 1u : 2u) << c.what;
  }
}

TEST(FramePacer, PacerFrontEndWithSomethingOfItsOwnToShowStaysAwake) {
  FakeHost host;
  host.quiet_ = false;
  host.Run(10, Program::kAnimating);
  const int waits_before = host.waits_;
  host.Run(100, Program::kWaiting);
  // A wait a frame, none slept through.
  EXPECT_GE(host.waits_ - waits_before, 99);
  for (const auto& [index, kind] : host.kinds_) EXPECT_NE(kind, PacedFrame::Kind::kCatchUp) << index;
  host.quiet_ = true;
  const int waits_quiet = host.waits_;
  host.Run(100, Program::kWaiting);
  EXPECT_LE(host.waits_ - waits_quiet, 2 * 100 / 16 + 4);
}

// A host whose emulation alone takes longer than a frame: every frame is
// late. Left to the drops, nothing would be shown until the schedule starts
// again; with a longest gap, a frame is shown at least that often.
TEST(FramePacer, PacerAlwaysLateStillShowsAFrameEveryLongestGap) {
  for (const Ns gap : {Ns{0}, 100 * kMs}) {
    PacerSettings settings;
    settings.lead_start_ns = settings.lead_min_ns = settings.lead_max_ns = 0;
    settings.show_at_moment = false;
    settings.resync_ns = 1000 * kMs;
    settings.longest_without_drawing_ns = gap;
    FakeHost host(settings);
    host.emulate_cost_ = Ms(20);
    host.Run(200, Program::kAnimating);
    Ns longest = 0;
    int late_shown = 0;
    for (std::size_t i = 1; i < host.shown_.size(); ++i) {
      longest = std::max(longest, host.shown_[i].at - host.shown_[i - 1].at);
      if (host.shown_[i].kind == PacedFrame::Kind::kLateShown) ++late_shown;
    }
    if (gap == 0) {
      // Only the restarts of the schedule show anything.
      EXPECT_GE(longest, settings.resync_ns) << gap;
      EXPECT_EQ(late_shown, 0);
    } else {
      // Within the gap and what one frame takes to emulate and draw.
      EXPECT_LE(longest, gap + Ms(20) + Ms(0.5)) << gap;
      EXPECT_GT(late_shown, 0);
      // The rest are still dropped.
      EXPECT_LT(host.shown_.size(), 200u / 4);
    }
  }
}

TEST(FramePacer, PacerRestartStartsTheScheduleAgainFromNow) {
  FakeHost host;
  host.Run(10, Program::kAnimating);
  // Held up by 50 ms (less than a resync): without a restart the frames
  // would be dropped until caught up.
  host.now_ += Ms(50);
  host.pacer_.Restart();
  const Ns restarted_at = host.now_;
  host.Run(20, Program::kAnimating);
  EXPECT_EQ(static_cast<char>(host.kinds_.at(10)), static_cast<char>(PacedFrame::Kind::kResync));
  for (std::uint64_t n = 11; n < 30; ++n) {
    EXPECT_EQ(static_cast<char>(host.kinds_.at(n)), static_cast<char>(PacedFrame::Kind::kOnTime)) << n;
  }
  // Frame 10's moment is when it began; the rest follow at the VGA's pace.
  EXPECT_EQ(host.pacer_.t0() + 10 * kT, restarted_at);
  EXPECT_EQ(ShownAt(host, 20), restarted_at + 10 * kT - Ms(0.5));
}

}  // namespace
}  // namespace host
