// The window front end: the program in real time on the desktop, through
// SDL2.
//
// The machine runs on the main thread as always; at each completed frame the
// hook shows the frame at once and then sleeps until shortly before the next
// frame's moment on the host clock, t0 + n * 14.2679 ms, counted from the
// first frame so that errors do not add up; the next frame is emulated in
// that last stretch. The wait is on the connection to the window system, so a
// key wakes it and goes to the keyboard; the program sees it in the frame
// emulated next, which is the next one shown, within one frame period. A
// frame that could not be shown before the next one was due is skipped,
// never the emulation slowed. Frames that look
// the same as the one on screen are not drawn again, so while the program
// busy-waits the process costs one frame's emulation per frame.
//
// The picture fills a 4:3 area as on a VGA monitor, for 720x400 text and
// 320x200 graphics alike, sharp-edged (presenter.h); black bars where the
// window's shape differs. Alt+Enter toggles full screen; F12 saves the frame
// on screen as NAME-0001.png, NAME-0002.png, ... in the current directory,
// never overwriting. The title names the program and, once it has ended,
// says so (or gives its run-time error); a key then closes the window.
//
// When the environment has APPFORM_WINDOW_FRAME_LOG set, a line per frame is
// written to the file it names, for measuring the pacing
// (tools/measure_window.sh), after a first line "# presenter NAME, window
// WxH": its seven columns and seven kinds are frame_log.h's.
#pragma once

#include <memory>
#include <string>

#include "host/common/exit_codes.h"
#include "host/common/front_end.h"

namespace host {

struct WindowOptions {
  // The 4:3 area is scale x (720x540) pixels; 0 picks the largest that fits
  // the desktop.
  int scale = 0;
  bool fullscreen = false;
  // Names the window ("appform") and the screenshots.
  std::string title_name = "appform";
};

// The window as a real-time front end (front_end.h), named "window". Its
// run lasts until the program has ended and the user has dismissed its last
// screen (any key, or closing the window), or until the window is closed
// while it runs (kExitWindowClosed). The exit code is the program's: for a
// run-time error its number, with "Runtime error N" in the result. With the
// request's showings, the program is run once for each in turn, in the one
// window: its frames unseen until the showing is held, then paced and shown,
// the title naming it; keys go to the showing, not the program
// (ShowingAction). That run lasts until the last is left or the window
// closed (0), or a signal ends it (128 + S). Not opened with
// another_may_run when the display was reached but no window that can be
// drawn in could be made there (no GPU and no way around it). It is
// available when a display is reachable; *why_not says why not when one was
// named.
std::unique_ptr<FrontEnd> MakeWindowFrontEnd();

}  // namespace host
