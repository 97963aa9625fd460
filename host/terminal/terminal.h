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
// no system, and the POSIX terminal under it (posix_tty.h).
#pragma once

#include <memory>

#include "host/common/exit_codes.h"
#include "host/common/front_end.h"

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
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();

}  // namespace host
