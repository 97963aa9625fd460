// A run in the terminal as the machine's frame hook sees it, over any
// terminal back end (back_end.h): frames paced to the wall clock (the shared
// frame pacer) and drawn as cells (ScreenWriter), bytes typed decoded into
// key words (InputDecoder), the run's statistics, the request to enlarge a
// terminal smaller than 80x25, and the last screen as text for the
// scrollback. It knows no system: what it needs of one the back end gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/frame_pacer.h"
#include "host/common/run_stats.h"
#include "host/terminal/back_end.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/screen_picture.h"
#include "host/terminal/screen_writer.h"
#include "pc/machine.h"
#include "pc/render.h"

namespace host {

class TerminalSession {
 public:
  // `keep_stats`: key latencies are noted (for --stats).
  TerminalSession(TerminalBackEnd& back_end, ColorMode mode, bool keep_stats);

  // The machine's frame hook: events are acted on, the frame is drawn when
  // due, and the wait for the next one takes keys. Throws pc::StopRun once
  // the back end gives a reason to stop (stop_signal() is then that reason).
  void OnFrame(pc::Machine& machine);

  int stop_signal() const { return stop_signal_; }
  ColorMode mode() const { return mode_; }
  const RunStats& stats() const { return stats_; }

  // What is left in the scrollback once the run is over: the machine's text
  // screen as lines (plain when `plain`), nothing for the graphics mode.
  std::string ScrollbackLines(const pc::Machine& machine, bool plain) const;

 private:
  bool TooSmall() const { return columns_ < kTextColumns || rows_ < kTextRows; }
  bool Quiet() const;
  void Observe(const PacedFrame& frame, std::int64_t woke, std::int64_t shown);
  void NoteKey(bool taken, std::int64_t received);
  void KeyFromInput(std::uint16_t key) { pacer_.Key(key, last_read_); }
  void QuerySize();
  void ServiceEvents();
  void Redraw();
  void WaitUntilLargeEnough();
  bool Draw(const PacedFrame& frame);
  void WaitUntil(std::int64_t deadline, bool interruptible);
  void TakeInput();

  TerminalBackEnd& back_;
  ColorMode mode_;
  bool keep_stats_;
  ScreenWriter writer_;
  InputDecoder decoder_;
  int columns_ = kTextColumns, rows_ = kTextRows;
  bool redraw_due_ = true;  // all of the terminal is to be drawn anew
  bool input_open_ = true;
  int stop_signal_ = 0;
  std::string shown_message_;
  pc::RgbFrame rgb_;
  TermPicture picture_;
  std::string out_;
  std::string input_;  // bytes read in the last wait
  std::vector<std::uint16_t> keys_;
  // When the bytes of the keys being decoded came; an Esc alone is known
  // only once its wait for more is over.
  std::int64_t last_read_ = 0;
  RunStats stats_;
  pc::Machine* machine_ = nullptr;  // during a frame hook
  bool woken_ = false;              // input or a redraw came during this wait
  FramePacer pacer_;
};

}  // namespace host
