// Counters a front end keeps about its own run, written at its end for
// --stats FILE: frames, start-up times and how long keys take to show.
//
// Times are on the host's clock (clock.h), in ns. Start-up is counted from main's
// entry (NoteProcessEntry) and from the process's start as the kernel
// records it (on Linux in clock ticks, so up to one tick, 10 ms on most
// systems, too long).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/clock.h"
#include "host/headless/output_file.h"

namespace host {

// At the top of main(); without it, main's entry is taken to be the first
// time anything here is asked for.
void NoteProcessEntry();
Ns ProcessEntryTime();
// The process's start on the steady clock, or -1 when unknown.
Ns ProcessStartTime();

// A key not seen by now is taken to have had nothing to show.
inline constexpr Ns kKeyVisibleWithinNs = 1'000'000'000;
// The intro is fully faded in this many frames after the first is shown.
inline constexpr std::uint64_t kIntroFadeFrames = 66;

class RunStats {
 public:
  // A key reached the host at `received` and was handed to the machine
  // while frame `frame` (frames_completed) was the last one completed.
  void KeyReceived(Ns received, std::uint64_t frame);
  // Once for every frame hook: frame `frame` was presented at `when` (with
  // a picture that differs from the one before when `changed`), or not
  // presented; `dropped` when it was skipped for being late.
  void FrameDone(std::uint64_t frame, Ns when, bool presented, bool changed, bool dropped);

  // "key value" lines; `front_end` names the front end.
  std::string Text(const std::string& front_end) const;
  // False, with what failed in *failed, when `path` cannot be written whole.
  bool Write(const std::string& path, const std::string& front_end, FailedOutput* failed) const;

  std::uint64_t frames_emulated() const { return frames_emulated_; }
  std::uint64_t frames_presented() const { return frames_presented_; }
  std::uint64_t keys_shown() const { return keys_shown_; }
  Ns first_frame_at() const { return first_frame_at_; }

 private:
  struct PendingKey {
    Ns received;
    std::uint64_t frame;
    bool taken = false;  // a frame has run with it
  };
  std::uint64_t frames_emulated_ = 0, frames_presented_ = 0, frames_dropped_ = 0;
  Ns first_frame_at_ = -1, faded_in_at_ = -1, last_frame_at_ = -1;
  std::uint64_t first_frame_ = 0;
  std::vector<PendingKey> pending_;
  std::uint64_t keys_shown_ = 0, keys_unseen_ = 0;
  Ns latency_sum_ = 0, latency_max_ = 0;
  // To the end of the first frame that ran with the key, whether or not the
  // program showed anything in it: the front end's own part of the latency.
  std::uint64_t keys_taken_ = 0;
  Ns taken_sum_ = 0, taken_max_ = 0;
};

// The start-up lines common to all front ends: "NAME_ms_from_main",
// "NAME_ms_from_exec" and "NAME_realtime_ns" (CLOCK_REALTIME) for an event
// at `when` (nothing when it is < 0).
std::string StartupLines(const std::string& name, Ns when);

// The statistics `text` to `path`; false, with what failed in *failed ("the
// statistics 'PATH'" and the reason), when it cannot be written whole.
bool WriteStatsFile(const std::string& path, const std::string& text, FailedOutput* failed);

}  // namespace host
