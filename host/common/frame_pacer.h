// When the machine's frames are emulated and shown in real time: the one
// schedule behind every front end that runs the program as it happens.
//
// Frame n is shown at t0 + n x pc::kFrameNs (the VGA's 70.087 Hz), t0 being
// when the first frame was ready. It is emulated a little before that, by
// the lead, so that keys that came during the wait reach the program in the
// frame shown next. A frame that is late by a whole frame is not shown
// (unless none has been for too long), however late a slow display made
// it: the machine keeps real time and the display shows the latest frame
// when it is free again. One that is late by far more for another reason
// (the host was suspended) starts the schedule again from now instead of
// racing to catch up.
//
// While the program only waits for a key and nothing on the screen moves,
// the frames up to the next one that can show something (a blink of the
// cursor) are slept through and emulated back to back when it comes. A key
// that comes in the sleep ends it; it is held and handed to the program once
// the frames whose moments passed are done, so that it shows as soon as it
// would have without the sleep.
//
// The pacer knows no clock, no display and no event source: the front end
// gives it the time, a wait (during which it delivers its events), and a way
// to draw and show a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "host/common/clock.h"
#include "pc/machine.h"
#include "pc/text_view.h"
#include "pc/timing.h"

namespace host {

// What the pacer needs to know of a frame the machine has just completed.
struct MachineFrame {
  std::uint64_t completed = 0;   // frames_completed()
  bool changed = true;           // last_frame_changed()
  bool waiting_for_key = false;  // waiting_for_key()
  // Something on the screen turns on and off by itself every
  // PacerSettings::blink_frames: the text mode's cursor and blinking
  // characters (pc::TextBlinks).
  bool blinks = true;

  static MachineFrame Of(const pc::Machine& machine) {
    return {machine.frames_completed(), machine.last_frame_changed(), machine.waiting_for_key(),
            pc::TextBlinks(machine)};
  }
};

struct PacerSettings {
  Ns frame_ns = pc::kFrameNs;
  // Further behind than this, the schedule starts again from now.
  Ns resync_ns = 200'000'000;
  // Lateness that drawing and showing caused is made up by dropping frames,
  // however much of it there is; off, it restarts the schedule like any
  // other (the terminal, whose input is read in the waits that a restart
  // brings back).
  bool drop_for_slow_display = true;
  // A late frame is drawn and shown all the same when nothing has been
  // drawn for this long (0: never), so that a display that is always
  // behind (a slow terminal) still shows the picture now and then.
  Ns longest_without_drawing_ns = 0;
  // The emulation lead follows the time the last frames took from the end of
  // their wait to being shown, plus a margin, within [min, max]; a long frame
  // raises it at once, and it comes down by `lead_decay_ns` a frame. With
  // min == max it stays put.
  Ns lead_start_ns = 2'000'000;
  Ns lead_min_ns = 1'000'000;
  Ns lead_max_ns = 4'000'000;
  Ns lead_margin_ns = 750'000;
  Ns lead_decay_ns = 20'000;
  // A drawn frame is shown at its moment (less about what a present takes),
  // not as soon as it is ready; off for a display that shows at its own
  // refresh anyway.
  bool show_at_moment = true;
  Ns show_allowance_ns = 500'000;
  // At most this many frames slept through in one wait.
  std::uint64_t most_frames_slept_through = 16;
  // What MachineFrame::blinks turns every this many frames, counted in
  // completed frames (0: nothing turns by itself): the cursor's blink.
  std::uint64_t blink_frames = pc::kCursorBlinkFrames;
};

// One frame as the pacer handles it.
struct PacedFrame {
  enum class Kind : char {
    kOnTime = 'P',     // on schedule, drawn and shown
    kStill = 'S',      // on schedule, nothing to show
    kResync = 'R',     // the schedule started again at this one
    kLate = 'D',       // a frame late: dropped, not drawn
    kLateShown = 'L',  // a frame late, shown since nothing had been for too long
    kCatchUp = 'C',    // slept through; run back to back after the sleep
    kWoken = 'K',      // run at once after a key ended a sleep
  };
  std::uint64_t index = 0;  // frames since the pacer started
  Ns moment = 0;       // when it is to be shown
  Kind kind = Kind::kOnTime;
  // The machine's picture may differ from the one last drawn: this frame
  // or the one before changed it (pc::PictureMayDiffer), or the blink
  // turned.
  bool picture_due = true;
};

struct PacerIo {
  std::function<Ns()> now;
  // Returns at `deadline` (at once if it has passed); with `interruptible`,
  // as soon as Key() or Attention() has been called (FramePacer::woken()).
  // Events that come meanwhile are delivered through Key() and Attention().
  std::function<void(Ns deadline, bool interruptible)> wait;
  // Draws the frame if `picture_due` (or for reasons of the front end's
  // own); true when something was drawn that `show` is to make visible.
  std::function<bool(const PacedFrame&)> draw;
  std::function<void(const PacedFrame&)> show;
  // A key goes to the program (machine.PressKey); `received` is when it
  // came. Called from Key(), or later for keys held through a sleep.
  std::function<void(std::uint16_t word, Ns received)> press;
  // Optional: false while the front end has something of its own to show
  // soon (a redraw, a message that times out), which keeps it awake.
  std::function<bool()> quiet;
  // Optional: each frame once handled; `woke` when its work began, `shown`
  // when it was shown (-1: not shown).
  std::function<void(const PacedFrame&, Ns woke, Ns shown)> observe;
};

class FramePacer {
 public:
  explicit FramePacer(PacerIo io, PacerSettings settings = {});

  // The machine's frame hook.
  void OnFrame(const MachineFrame& frame);
  // A key has come: it goes to the program now, or after the frames of a
  // sleep it ends; before the first frame it waits for that.
  void Key(std::uint16_t word) { Key(word, io_.now()); }
  // The same for a key that came at `received` (the event's own time).
  void Key(std::uint16_t word, Ns received);
  // Something must be shown soon (the display was resized or uncovered):
  // ends a sleep.
  void Attention();
  // The schedule starts again from now at the next frame on schedule (the
  // display was away: resized, suspended), rather than catching up.
  void Restart() { restart_due_ = true; }
  // From now on the program has ended: frames are idle ones, slept through
  // whatever the keyboard.
  void Finish() { finished_ = true; }

  Ns t0() const { return t0_; }
  // Whether a sleep (the wait the pacer asks for as interruptible) is to
  // end: a key or Attention() came since it began. The front end's wait
  // asks it as the events it delivers come.
  bool woken() const { return holding_ && woken_; }
  // Keys that came and wait to be handed to the program.
  std::size_t held_keys() const { return held_.size(); }
  Ns lead() const { return lead_; }
  std::uint64_t frames() const { return index_; }
  // When frame `index` is to be emulated.
  Ns EmulationMoment(std::uint64_t index) const { return Moment(index) - lead_; }

 private:
  Ns Moment(std::uint64_t index) const { return t0_ + static_cast<Ns>(index) * settings_.frame_ns; }
  void NoteChanges(const MachineFrame& frame);
  std::uint64_t FramesWithNothingToShow(const MachineFrame& frame) const;
  void CatchUpFrame(const MachineFrame& frame);
  void WaitForNextFrame(const MachineFrame& frame);
  void WaitFor(Ns deadline);
  void NoteWork(Ns done);
  void HandOverHeldKeys();
  // Runs a draw, counting its time as the display's.
  template <typename F>
  bool Timed(F&& draw);

  PacerIo io_;
  PacerSettings settings_;
  std::uint64_t index_ = 0;
  Ns t0_ = 0;
  bool draw_due_ = true;
  bool previous_changed_ = true;
  bool finished_ = false;
  bool restart_due_ = false;
  Ns last_drawn_ = -1;  // when a frame was last drawn (or offered to draw)
  // Frames before this one were slept through and are run back to back.
  std::uint64_t catch_up_end_ = 0;
  std::uint64_t woken_frame_ = ~std::uint64_t{0};
  // The frame a sleep ended for, run as late as its work allows and shown as
  // soon as it is ready (none: ~0).
  std::uint64_t slept_for_frame_ = ~std::uint64_t{0};
  std::uint64_t catch_up_first_ = 0;
  Ns catch_up_start_ = 0;
  Ns catch_up_frame_ns_ = 0;  // what one slept-through frame took to run
  bool holding_ = false;
  bool in_frame_ = false;
  bool woken_ = false;  // a key or Attention() came during an interruptible wait
  std::vector<std::pair<std::uint16_t, Ns>> held_;
  Ns lead_;
  Ns recent_work_ = 0;
  std::uint64_t work_noted_frame_ = 0;
  Ns wait_ended_ = -1;
  // What drawing and showing took since a frame was last on schedule: a
  // display slower than the frames makes the schedule late by this much,
  // which dropping frames makes up.
  Ns display_time_ = 0;
};

}  // namespace host
