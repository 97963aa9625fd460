// The signals whose default action ends the process, as the front ends that
// run in real time take them: a handler that only takes note and wakes a
// wait through a pipe, so that the front end acts between frames, on the
// program's own stack, and ends with 128 + the signal's number as a shell
// reports a process the signal ended. On Windows the same for the console's
// events (ending_signals_windows.cpp): Ctrl+C is SIGINT, Ctrl+Break
// SIGBREAK, and closing the console, logging off or shutting down SIGHUP's
// number, 1.
#pragma once

#include <algorithm>
#include <csignal>
#include <vector>

namespace host::platform {

// SIGINT, SIGTERM, SIGHUP, SIGQUIT and the rest whose default action ends
// the process without a core dump being the point of it, real-time signals
// included. SIGXFSZ is among them; a signal that was ignored when the
// process started stays ignored.
const std::vector<int>& EndingSignalNumbers();
// One of those: the same test on every system, whatever its list.
inline bool IsEndingSignal(int sig) {
  const std::vector<int>& numbers = EndingSignalNumbers();
  return std::find(numbers.begin(), numbers.end(), sig) != numbers.end();
}

// Catches the ending signals for its lifetime. Once one has come, a second
// (another Ctrl+C, or the same one passed on by a wrapper) must not end the
// process before it exits with its code: those stay caught after the scope.
class EndingSignalScope {
 public:
  EndingSignalScope();
  ~EndingSignalScope();
  EndingSignalScope(const EndingSignalScope&) = delete;
  EndingSignalScope& operator=(const EndingSignalScope&) = delete;

#ifndef _WIN32
  // Readable once a signal has come; -1 when no pipe could be made.
  int wake_fd() const { return wake_read_; }
#endif
  // The first signal that came, 0 for none.
  int caught() const;

 private:
#ifdef _WIN32
  // Windows: a message posted to the thread that made the scope wakes its
  // wait (PreciseTimer::WaitMessagesUntil).
  bool installed_ = false;
#else
  struct Saved {
    int sig;
    struct sigaction action;
  };
  int wake_read_ = -1, wake_write_ = -1;
  std::vector<Saved> saved_;
#endif
};

}  // namespace host::platform
