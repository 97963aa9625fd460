// The terminal front end: the program in real time in a terminal, over SSH
// or locally, with nothing but termios.
//
// The display shows as 80x25 cells in the alternate screen (the intro
// picture scaled to fit, two pixels a cell); keys typed become BIOS key
// words. Frames are paced to the wall clock at 70.087 Hz, and between frames
// the process sleeps until a key or the next frame is due. When the program
// ends, its last screen is printed into the normal buffer, above the shell's
// prompt.
//
// The run (terminal.cpp) puts together the session (session.h), which knows
// no system, and the terminal under it: the POSIX terminal (posix_tty.h), or
// on Windows the console (console_back_end.h).
#pragma once

#include <memory>
#include <optional>

#include "host/common/exit_codes.h"
#include "host/common/front_end.h"
#include "host/terminal/back_end.h"
#include "host/terminal/screen_writer.h"
#include "host/terminal/terminfo.h"

namespace host {

// The terminal as a real-time front end (front_end.h), named "terminal".
// Available when standard input and output are both terminals and TERM names
// one that can move its cursor (set, and not "dumb"); *why_not says which is
// missing. Its run gives the program's exit code (N after a run-time error
// N), or 128 + S when signal S ended it (Ctrl+C: SIGINT, 130; nothing is
// written then). With the request's showings, the program is run once for
// each in turn: its frames unseen until the showing is held, then paced and
// shown, the showing's title in the row below the picture (where the
// terminal has one) and in its status line or title; keys go to the showing,
// not the program (ShowingAction). That run gives 0 once the last is left,
// or 128 + S for a signal. It is not opened when the terminal's settings
// cannot be read. The result's messages say when TERM names a terminal the
// terminfo database does not describe (256 colours are assumed then);
// `request.notes` is not used, the screen being the terminal's. When the run
// cannot go on (out of memory, a fault of ours), the terminal is given back
// all the same, the result's error says why and the code is kExitInternal
// (exit_codes.h). Every signal whose default action ends the process gives
// the terminal back first: faults, SIGABRT, SIGTRAP and the real-time
// signals the C library keeps for itself (32 and 33) then take their default
// action, the others end the run with 128 + S.
//
// On Windows it is the console of standard input and output (the classic
// console or Windows Terminal): available when both are one, and not opened
// where it has no escape sequences (before Windows 10), which the result's
// error says. Ctrl+C ends the run with 130 as SIGINT would, Ctrl+Break with
// 128 + 21 (SIGBREAK); the console closed gives it back at once, and Windows
// then ends the process.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();

// How the run draws: its colours, and where a showing's title goes besides
// the row below the picture (nowhere else when none).
struct TerminalLook {
  ColorMode mode = ColorMode::kTrueColor;
  std::optional<StatusLine> titles;
};

// The front end's run on a terminal back end already open, whatever the
// system under it: entered here and left on every way out, with the result
// and exit code as MakeTerminalFrontEnd's run gives them.
FrontEndResult RunInTerminalOn(TerminalBackEnd& back_end, const TerminalLook& look, void (*entry)(),
                               const RealTimeRequest& request);

}  // namespace host
