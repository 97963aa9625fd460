// The terminal on POSIX, as the session's back end (back_end.h): standard
// input and output with termios, and every signal that concerns a run in the
// terminal, caught for the back end's lifetime once it is open.
//
// The signals whose default action ends the process end the run with
// 128 + S; Ctrl+Z suspends it, SIGCONT and SIGWINCH have the terminal drawn
// anew. Faults, SIGABRT, SIGTRAP and the real-time signals the C library
// keeps for itself (32 and 33) give the terminal back in their handler, then
// take their default action. Output goes through a description of the
// terminal of its own that does not block; where there is none, writes that
// wait are bounded by a timer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/terminal/back_end.h"

namespace host {

// Standard input and output are both terminals, and TERM names one that can
// move its cursor (set, and not "dumb"); when not, *why_not (if given) says
// which of these is missing.
bool PosixTerminalAvailable(std::string* why_not);

class PosixTty final : public TerminalBackEnd {
 public:
  PosixTty();
  // Gives the terminal back if it is still taken, puts every signal's action
  // back (but see SignalScope in posix_tty.cpp) and closes what it opened.
  ~PosixTty() override;
  PosixTty(const PosixTty&) = delete;
  PosixTty& operator=(const PosixTty&) = delete;

  // Reads the terminal's settings and catches the signals; false, with why
  // in *error, when the settings cannot be read.
  bool Open(std::string* error);

  Ns Now() override;
  TerminalSize Size() override;
  void Enter() override;
  void Leave(std::string_view then) override;
  bool Write(std::string_view bytes) override;
  bool Wait(Ns deadline, std::string* input) override;
  TerminalEvents TakeEvents() override;
  int stop_reason() const override;
  void Suspend() override;
  void Resume() override;

 private:
  // The terminal's modes and the signals' handlers (posix_tty.cpp).
  struct State;
  std::unique_ptr<State> state_;
  bool hung_up_ = false;
};

}  // namespace host
