// What the terminal session (session.h) needs of the terminal under it: bytes
// out and in, its size, a wait, and what the system asks of the run. The
// POSIX terminal and its signals give it (posix_tty.h), the Windows console
// its own (console_back_end.h), the session staying as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/clock.h"

namespace host {

// In character cells; 0 where the terminal does not say.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// What has come since it was last asked: acted on between frames.
struct TerminalEvents {
  bool resized = false;    // the size may have changed
  bool suspend = false;    // the user asked to suspend the run (Ctrl+Z)
  bool continued = false;  // the process goes on after it was stopped from outside
};

class TerminalBackEnd {
 public:
  virtual ~TerminalBackEnd() = default;

  // The clock the waits are measured on: the host's (clock.h), or a test's.
  virtual Ns Now() = 0;
  virtual TerminalSize Size() = 0;

  // Takes the terminal over for the run: its modes, the alternate screen.
  virtual void Enter() = 0;
  // Gives it back as it was, with `then` written into the normal buffer,
  // where it stays in the scrollback. Does nothing when not entered.
  virtual void Leave(std::string_view then) = 0;
  // Writes all of `bytes`, however slowly the terminal takes them, unless
  // the run is ending (then only for a short grace). False once the
  // terminal is gone.
  virtual bool Write(std::string_view bytes) = 0;

  // Sleeps until `deadline` (on Now's clock), until input comes or until
  // something wakes it: an event, or a reason to stop. Input that came is
  // appended to *input; with `input` null it is left waiting. False when the
  // input has ended (the terminal hung up): stop_reason() then says so.
  virtual bool Wait(Ns deadline, std::string* input) = 0;
  // Keys that came whole rather than as bytes (a console's key events, which
  // carry the PC's scan code), as the PC's key words, by the last Wait given
  // `input`: moved to the end of *keys. A terminal of bytes has none.
  virtual void TakeKeys(std::vector<std::uint16_t>* /*keys*/) {}
  // The events that came since the last call, each once.
  virtual TerminalEvents TakeEvents() = 0;
  // Non-zero once the run is to end: the number of the signal that ends it,
  // as the exit code 128 + N reports it (SIGHUP's when the terminal hung up).
  virtual int stop_reason() const = 0;

  // Gives the terminal back, stops the process as the suspend key's default
  // action would, and takes the terminal again once the process goes on.
  virtual void Suspend() = 0;
  // Takes the terminal again after the process was stopped and continued
  // from outside: its settings may have been changed meanwhile.
  virtual void Resume() = 0;
};

}  // namespace host
