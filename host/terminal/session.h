// A run in the terminal as the machine's frame hook sees it, over any
// terminal back end (back_end.h): frames paced to the wall clock (the shared
// frame pacer) and drawn as cells (ScreenWriter), bytes typed decoded into
// key words (InputDecoder), the run's statistics, the request to enlarge a
// terminal smaller than 80x25, the last screen as text for the scrollback,
// and the showings of application files with their titles. It knows no
// system: what it needs of one the back end gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/frame_pacer.h"
#include "host/headless/run_stats.h"
#include "host/common/showing.h"
#include "host/terminal/back_end.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/screen_picture.h"
#include "host/terminal/screen_writer.h"
#include "host/terminal/terminfo.h"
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

  // Where the showings' titles go besides the row below the picture: the
  // terminal's status line, or an xterm's title (terminfo.h), after
  // "`program_name` - ". An xterm's title of its own is kept on its stack
  // from the first showing on, and given back by EndShowings.
  void ShowTitlesIn(const StatusLine& status, std::string program_name);
  // The next run is the showing `index` of `count` (showing.h): its frames
  // run unseen, as fast as the machine goes, until it is held; then they
  // are paced and shown, drawn whole from the first. Its keys say where to
  // go on and never reach the program: once one has, the frame hook stops
  // the run (TakeAction says what it asked for).
  void BeginShowing(const Showing& showing, std::size_t index, std::size_t count);
  // What a key asked of the showing, once; kNone when nothing yet.
  ShowingAction TakeAction() { return std::exchange(action_, ShowingAction::kNone); }
  // The showings are over: the terminal's title, if it was kept, is given back.
  void EndShowings();

  int stop_signal() const { return stop_signal_; }
  ColorMode mode() const { return mode_; }
  const RunStats& stats() const { return stats_; }

  // What is left in the scrollback once the run is over: the machine's text
  // screen as lines (plain when `plain`), nothing for the graphics mode.
  std::string ScrollbackLines(const pc::Machine& machine, bool plain) const;

 private:
  bool TooSmall() const { return columns_ < kTextColumns || rows_ < kTextRows; }
  bool Quiet() const;
  PacerIo Io();
  void Observe(const PacedFrame& frame, Ns woke, Ns shown);
  void NoteKey(bool taken, Ns received);
  void KeyFromInput(std::uint16_t key);
  void QuerySize();
  void ServiceEvents();
  void Redraw();
  void WaitUntilLargeEnough();
  bool Draw(const PacedFrame& frame);
  void WaitUntil(Ns deadline, bool interruptible);
  void TakeInput();
  void TakeInputNow();
  void ReadUntil(Ns until);
  void TakeKeyWords();
  void AppendStatusRow();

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
  std::vector<std::uint16_t> key_words_;  // keys the back end gave whole
  // When the bytes of the keys being decoded came; an Esc alone is known
  // only once its wait for more is over.
  Ns last_read_ = 0;
  RunStats stats_;
  // The showing run now, if any; its title and what a key asked of it.
  const Showing* showing_ = nullptr;
  std::optional<ShowingDriver> driver_;
  std::string showing_title_;
  ShowingAction action_ = ShowingAction::kNone;
  bool status_due_ = false;  // the status row is to be drawn with the next frame
  std::optional<StatusLine> status_line_;
  std::string program_name_;
  bool title_kept_ = false;  // an xterm's title is on its stack
  pc::Machine* machine_ = nullptr;  // during a frame hook
  FramePacer pacer_;
};

}  // namespace host
