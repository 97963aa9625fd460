/*
 * Follows frames and keys through a run and turns the totals into "name value" lines. KeyReceived
 * queues a key; each FrameDone then goes over the queue, dropping keys that were shown or have
 * waited too long, and Text counts those still queued as without effect. Start-up times are
 * measured from g_entry, shared by the whole process, so NoteProcessEntry has to come before
 * anything that asks for the entry time.
 */
#include "host/headless/run_stats.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "host/headless/output_file.h"
#include "host/platform/platform.h"

namespace host {

namespace {

// Negative until the entry is known; ProcessEntryTime tests for that and then keeps the value it
// took for later callers.
Ns g_entry = -1;

std::string Ms(Ns ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ns) / 1e6);
  return buf;
}

}  // namespace

void NoteProcessEntry() { g_entry = Now(); }

Ns ProcessEntryTime() {
  if (g_entry < 0) g_entry = Now();
  return g_entry;
}

Ns ProcessStartTime() {
  const std::int64_t age = platform::ProcessAgeNs();
  return age < 0 ? -1 : Now() - age;
}

void RunStats::KeyReceived(Ns received, std::uint64_t frame) { pending_.push_back({received, frame}); }

void RunStats::FrameDone(std::uint64_t frame, Ns when, bool presented, bool changed, bool dropped) {
  ++frames_emulated_;
  last_frame_at_ = when;
  if (dropped) ++frames_dropped_;
  if (presented) {
    ++frames_presented_;
    if (first_frame_at_ < 0) {
      first_frame_at_ = when;
      first_frame_ = frame;
    }
  }
  // Goes by frame numbers, so frames that were not presented count too: with a first frame of 10,
  // this is the first call with frame 76 or higher.
  if (first_frame_at_ >= 0 && faded_in_at_ < 0 && frame >= first_frame_ + kIntroFadeFrames) faded_in_at_ = when;
  // A key handed over while frame N was the last completed shows, at the
  // earliest, in frame N + 1.
  std::size_t kept = 0;
  // Keys that stay pending move to the front of the same vector; kept never passes the key being
  // read, so no unread key is overwritten.
  for (PendingKey& key : pending_) {
    if (!key.taken && frame > key.frame) {
      key.taken = true;
      const Ns latency = when - key.received;
      ++keys_taken_;
      taken_sum_ += latency;
      if (latency > taken_max_) taken_max_ = latency;
    }
    // Tested before the shown case: a key whose first changed frame comes 1.2 s later counts as
    // unseen and stays out of the latency figures.
    if (when - key.received > kKeyVisibleWithinNs) {
      ++keys_unseen_;
    } else if (presented && changed && frame > key.frame) {
      const Ns latency = when - key.received;
      ++keys_shown_;
      latency_sum_ += latency;
      if (latency > latency_max_) latency_max_ = latency;
    } else {
      pending_[kept++] = key;
    }
  }
  pending_.resize(kept);
}

std::string StartupLines(const std::string& name, Ns when) {
  if (when < 0) return {};
  std::string out = name + "_ms_from_main " + Ms(when - ProcessEntryTime()) + "\n";
  if (const Ns start = ProcessStartTime(); start >= 0) out += name + "_ms_from_exec " + Ms(when - start) + "\n";
  // On the wall clock too, for comparing with the moment a script started
  // the process.
  const Ns realtime_now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
  // Now() - when is the event's age on the host's clock; an event 2 s old gets the present wall
  // time less 2 s.
  const Ns wall = realtime_now - (Now() - when);
  out += name + "_realtime_ns " + std::to_string(wall) + "\n";
  return out;
}

std::string RunStats::Text(const std::string& front_end) const {
  std::string out = "front_end " + front_end + "\n";
  out += "frames_emulated " + std::to_string(frames_emulated_) + "\n";
  out += "frames_presented " + std::to_string(frames_presented_) + "\n";
  out += "frames_dropped " + std::to_string(frames_dropped_) + "\n";
  out += StartupLines("first_frame", first_frame_at_);
  out += StartupLines("intro_faded_in", faded_in_at_);
  out += "keys_shown " + std::to_string(keys_shown_) + "\n";
  out += "keys_without_visible_effect " + std::to_string(keys_unseen_ + pending_.size()) + "\n";
  // Without a shown key there is no mean, and the division would be by zero.
  if (keys_shown_ > 0) {
    out += "key_latency_mean_ms " + Ms(latency_sum_ / static_cast<Ns>(keys_shown_)) + "\n";
    out += "key_latency_max_ms " + Ms(latency_max_) + "\n";
  }
  if (keys_taken_ > 0) {
    out += "key_to_frame_mean_ms " + Ms(taken_sum_ / static_cast<Ns>(keys_taken_)) + "\n";
    out += "key_to_frame_max_ms " + Ms(taken_max_) + "\n";
  }
  return out;
}

bool WriteStatsFile(const std::string& path, const std::string& text, FailedOutput* failed) {
  std::string reason;
  if (WriteWholeFile(path, text, &reason)) return true;
  *failed = {"the statistics '" + path + "'", reason};
  return false;
}

bool RunStats::Write(const std::string& path, const std::string& front_end, FailedOutput* failed) const {
  return WriteStatsFile(path, Text(front_end), failed);
}

}  // namespace host
