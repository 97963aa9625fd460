#include "host/common/frame_pacer.h"

#include <algorithm>

namespace host {

FramePacer::FramePacer(PacerIo io, PacerSettings settings)
    : io_(std::move(io)), settings_(settings), lead_(settings.lead_start_ns) {}

void FramePacer::Key(std::uint16_t word, Ns received) {
  if (holding_ || !in_frame_) {
    held_.emplace_back(word, received);
    woken_ = true;
    return;
  }
  io_.press(word, received);
}

void FramePacer::Attention() { woken_ = true; }

void FramePacer::HandOverHeldKeys() {
  // Swapped out first: a press may deliver events that bring more keys.
  std::vector<std::pair<std::uint16_t, Ns>> keys;
  keys.swap(held_);
  for (const auto& [word, received] : keys) io_.press(word, received);
}

void FramePacer::NoteChanges(const MachineFrame& frame) {
  if (pc::PictureMayDiffer(frame.changed, previous_changed_)) draw_due_ = true;
  previous_changed_ = frame.changed;
  if (frame.blinks && settings_.blink_frames > 0 && frame.completed % settings_.blink_frames == 0) {
    draw_due_ = true;
  }
}

void FramePacer::OnFrame(const MachineFrame& frame) {
  in_frame_ = true;
  if (index_ < catch_up_end_) {
    CatchUpFrame(frame);
    in_frame_ = false;
    return;
  }
  if (index_ == 0) {
    // Keys that came before the program's first frame.
    HandOverHeldKeys();
  }
  NoteChanges(frame);
  PacedFrame paced{index_, 0, PacedFrame::Kind::kOnTime, draw_due_};
  bool drawn = false;
  if (index_ == 0) {
    // The schedule starts when the first frame is ready to be shown.
    last_drawn_ = io_.now();
    drawn = io_.draw(paced);
    draw_due_ = false;
    t0_ = io_.now();
    restart_due_ = false;
  }
  const Ns woke = io_.now();
  paced.moment = Moment(index_);
  // Late by what the display took is made up by dropping frames; only a host
  // held up elsewhere (suspended, stopped) starts the schedule again.
  const Ns excused = settings_.drop_for_slow_display ? display_time_ : 0;
  if (restart_due_ || woke - paced.moment - excused > settings_.resync_ns) {
    t0_ += woke - paced.moment;
    paced.moment = woke;
    paced.kind = PacedFrame::Kind::kResync;
    restart_due_ = false;
  }
  // Once the next frame is due, showing this one would only hold it up.
  bool late = woke >= paced.moment + settings_.frame_ns;
  if (!late) display_time_ = 0;
  if (late && settings_.longest_without_drawing_ns > 0 && woke - last_drawn_ >= settings_.longest_without_drawing_ns) {
    last_drawn_ = woke;
    draw_due_ = false;
    if (Timed([&] { return io_.draw(paced); })) {
      paced.kind = PacedFrame::Kind::kLateShown;
      late = false;
      drawn = true;
    }
  }
  Ns shown = -1;
  if (late) {
    paced.kind = PacedFrame::Kind::kLate;
  } else {
    if (index_ != 0 && paced.kind != PacedFrame::Kind::kLateShown) {
      last_drawn_ = woke;
      drawn = Timed([&] { return io_.draw(paced); });
      draw_due_ = false;
    }
    if (index_ == woken_frame_) paced.kind = PacedFrame::Kind::kWoken;
    // The work the lead has to cover: the drawing and the show, not the
    // wait for the moment between them.
    Ns work_done = io_.now();
    if (drawn) {
      // Shown at its moment, whatever the lead, so that frames follow one
      // another at the VGA's pace; one that a key woke is shown at once.
      if (settings_.show_at_moment && index_ != 0 && paced.kind != PacedFrame::Kind::kWoken) {
        // The frame a sleep ended for is shown as soon as it is ready when
        // what is left of the wait is within the lead's margin: at most that
        // early, and not worth waking once more for.
        const Ns at = paced.moment - settings_.show_allowance_ns;
        if (index_ != slept_for_frame_ || at - io_.now() > settings_.lead_margin_ns) io_.wait(at, false);
      }
      const Ns show_start = io_.now();
      io_.show(paced);
      shown = io_.now();
      work_done += shown - show_start;
      display_time_ += shown - show_start;
    } else if (paced.kind == PacedFrame::Kind::kOnTime) {
      paced.kind = PacedFrame::Kind::kStill;
    }
    if (paced.kind == PacedFrame::Kind::kOnTime || paced.kind == PacedFrame::Kind::kStill) NoteWork(work_done);
  }
  if (io_.observe) io_.observe(paced, woke, shown);
  ++index_;
  WaitForNextFrame(frame);
  in_frame_ = false;
}

template <typename F>
bool FramePacer::Timed(F&& draw) {
  const Ns start = io_.now();
  const bool drawn = draw();
  display_time_ += io_.now() - start;
  return drawn;
}

// A frame slept through: its moment has passed, and it is shown only if,
// against expectation, it changed the picture.
void FramePacer::CatchUpFrame(const MachineFrame& frame) {
  NoteChanges(frame);
  const PacedFrame paced{index_, Moment(index_), PacedFrame::Kind::kCatchUp, draw_due_};
  const Ns woke = io_.now();
  last_drawn_ = woke;
  const bool drawn = io_.draw(paced);
  draw_due_ = false;
  Ns shown = -1;
  if (drawn) {
    io_.show(paced);
    shown = io_.now();
  }
  if (io_.observe) io_.observe(paced, woke, shown);
  ++index_;
  if (index_ == catch_up_end_) {
    // The next frame runs on schedule, with the keys that came meanwhile.
    const Ns now = io_.now();
    catch_up_frame_ns_ = (now - catch_up_start_) / static_cast<Ns>(index_ - catch_up_first_);
    HandOverHeldKeys();
    WaitFor(EmulationMoment(index_));
  }
}

// Frames from index_ on that will show nothing new if no key comes: the
// program only polls the keyboard (or has ended), nothing is left to draw,
// and the text blinks next at the frame after them. 0 when there are too
// few to be worth a longer sleep.
std::uint64_t FramePacer::FramesWithNothingToShow(const MachineFrame& frame) const {
  if (draw_due_ || pc::PictureMayDiffer(frame.changed, previous_changed_) || !held_.empty()) return 0;
  if (!finished_ && !frame.waiting_for_key) return 0;
  if (io_.quiet && !io_.quiet()) return 0;
  std::uint64_t frames = settings_.most_frames_slept_through;
  if (frame.blinks && settings_.blink_frames > 0) {
    // The next frame completes `completed + 1`.
    frames = std::min(frames, settings_.blink_frames - 1 - frame.completed % settings_.blink_frames);
  }
  return frames >= 2 ? frames : 0;
}

// Until frame index_'s emulation moment or, when the frames ahead show
// nothing new, until the first that may.
void FramePacer::WaitForNextFrame(const MachineFrame& frame) {
  const std::uint64_t idle = FramesWithNothingToShow(frame);
  if (idle == 0) {
    WaitFor(EmulationMoment(index_));
    return;
  }
  const std::uint64_t shown = index_ + idle;
  woken_ = false;
  holding_ = true;
  // Early by what running the slept-through frames took last time, so that
  // the one after them is on schedule. The frame the sleep is for is then
  // run and shown without waking again (see OnFrame): at rest a blink costs
  // one wake-up, not two. So the sleep ends no earlier than that frame's
  // work and half the lead's margin before its show needs (a lead held up
  // by its minimum, or by a slow frame a while ago, would leave a wait).
  slept_for_frame_ = shown;
  Ns wake = EmulationMoment(shown);
  if (settings_.show_at_moment) {
    wake = std::max(wake, Moment(shown) - settings_.show_allowance_ns - recent_work_ - settings_.lead_margin_ns / 2);
  }
  io_.wait(wake - static_cast<Ns>(idle) * catch_up_frame_ns_, true);
  holding_ = false;
  if (woken_) slept_for_frame_ = ~std::uint64_t{0};
  const Ns now = io_.now();
  if (now < EmulationMoment(index_)) {
    // Woken before the next frame was due: an ordinary wait from here.
    HandOverHeldKeys();
    WaitFor(EmulationMoment(index_));
    return;
  }
  // The frames whose moments passed in the sleep are run at once; the last
  // of them on schedule.
  std::uint64_t due = shown;
  if (woken_) {
    due = index_;
    while (due < shown && EmulationMoment(due + 1) <= now) ++due;
  }
  catch_up_end_ = due;
  catch_up_first_ = index_;
  catch_up_start_ = now;
  if (woken_) woken_frame_ = due;
  if (catch_up_end_ == index_) HandOverHeldKeys();
  wait_ended_ = io_.now();
}

void FramePacer::WaitFor(Ns deadline) {
  io_.wait(deadline, false);
  wait_ended_ = io_.now();
}

// A frame on schedule took until `done` to be ready and shown, not counting
// any wait for its moment before the show.
void FramePacer::NoteWork(Ns done) {
  if (wait_ended_ < 0) return;
  const auto frames = static_cast<Ns>(index_ - work_noted_frame_);
  work_noted_frame_ = index_;
  recent_work_ = std::max(done - wait_ended_, recent_work_ - frames * settings_.lead_decay_ns);
  lead_ = std::clamp(recent_work_ + settings_.lead_margin_ns, settings_.lead_min_ns, settings_.lead_max_ns);
}

}  // namespace host
