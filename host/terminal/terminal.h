// The terminal front end: the program in real time in a terminal, over SSH
// or locally, with nothing but termios.
//
// The display shows as 80x25 cells in the alternate screen (the intro
// picture scaled to fit, two pixels a cell); keys typed become BIOS key
// words. Frames are paced to the wall clock at 70.087 Hz, and between frames
// the process sleeps until a key or the next frame is due. When the program
// ends, its last screen is printed into the normal buffer, above the shell's
// prompt.
#pragma once

#include <string>
#include <vector>

#include "host/common/showing.h"

namespace host {

// Standard input and output are both terminals, and TERM names one that can
// move its cursor (set, and not "dumb").
bool TerminalAvailable();

// Runs `entry` on a fresh machine in the terminal; files go to the current
// directory. Returns the process's exit code: the program's own (N after a
// run-time error N), 128 + S when signal S ended it (Ctrl+C: SIGINT, 130;
// nothing is written then), or 2 when the terminal could not be used.
// `error` receives what to print on standard error once this returns (the
// terminal is given back by then): "Runtime error N", or why the terminal
// could not be used; empty otherwise. A last line says how many keys were
// discarded, if any (a flood beyond pc::Machine::kMaxPendingKeys).
// When `stats_path` is not empty, the run's RunStats are written there at
// its end.
// With `showings`, the program is run once for each in turn: its frames
// unseen until the showing is held, then paced and shown, the showing's
// title in the row below the picture (where the terminal has one) and in its
// status line; keys go to the showing, not the program (ShowingAction).
// Returns 0 once the last is left, or 128 + S for a signal.
// When the run cannot go on (out of memory, a fault of ours), the terminal
// is given back all the same, `error` says why and the code is
// kInternalErrorExit. Every signal whose default action ends the process
// gives the terminal back first: faults, SIGABRT, SIGTRAP and the real-time
// signals the C library keeps for itself (32 and 33) then take their default
// action, the others end the run with 128 + S.
// The command line's code for a failure of appform's own, as every mode gives it.
inline constexpr int kInternalErrorExit = 123;
int RunTerminal(void (*entry)(), std::string* error, const std::string& stats_path = {},
                const std::vector<Showing>* showings = nullptr);

}  // namespace host
