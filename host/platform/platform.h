// What the front ends ask of the system beyond standard C++: the few calls
// that are the system's own. linux.cpp gives them on Linux, windows.cpp on
// Windows; a port to another system gives its own file in their place. (The
// machine's file service asks for its part through pc/host_files.h, which
// posix_files.cpp and windows_files.cpp give.)
#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "host/common/clock.h"

namespace host::platform {

// How long ago, in ns, the system started this process; -1 when it does not
// say.
Ns ProcessAgeNs();

// The name this program was started under, for the start of its messages
// ("appform", without Windows' ".exe").
const char* ProgramName();

// The command line's arguments in UTF-8, the program's name first. On
// Windows argv is in the ANSI code page, which cannot hold every name a
// file may have: there they come from the wide command line.
std::vector<std::string> Arguments(int argc, char** argv);

// open(2) for the program's own outputs and inputs, the name in UTF-8: not
// inherited by a child, the bytes as they are (no text-mode line ends on
// Windows). -1 with errno set on failure.
int OpenFile(const std::string& path, int flags, int mode = 0666);

// Removes what a failed write left at `path` if it is a regular file (not a
// device such as /dev/stdout or NUL, nor a directory).
void RemovePartialFile(const std::string& path);

// Sleeps to moments on the host's clock (host/common/clock.h) more precisely
// than the system's usual sleep does: on Windows, whose sleeps are counted
// in ticks of 15.6 ms unless asked otherwise, with a high-resolution
// waitable timer, or where the system has none with the
// timer resolution raised to 1 ms while this lives. One for a front end's
// run, on the thread that waits.
class PreciseTimer {
 public:
  PreciseTimer();
  ~PreciseTimer();
  PreciseTimer(const PreciseTimer&) = delete;
  PreciseTimer& operator=(const PreciseTimer&) = delete;

  void SleepUntil(Ns when_ns);
#ifdef _WIN32
  // Until `when_ns`, or until a message comes for this thread (input for
  // one of its windows, or one posted to it, as an ending event does): 1
  // for a message, 0 when the moment came.
  int WaitMessagesUntil(Ns when_ns);
#endif

 private:
#ifdef _WIN32
  void* timer_ = nullptr;       // the waitable timer
  bool raised_period_ = false;  // timeBeginPeriod(1) is in force
#endif
};

#ifdef _WIN32
// Whether this process is alone on its console: a console Windows made for
// it, as for a console program started from Explorer, not the one of a
// shell it was started from.
bool ConsoleIsOwnAlone();
// Hides that console's window and lets go of it, for a run in a window
// started from Explorer; what it would have said goes to ShowMessage.
void LeaveOwnConsole();
// A message box titled `title` with `text` (UTF-8), for messages that have
// no console to go to.
void ShowMessage(const std::string& title, const std::string& text);
#endif

#ifndef _WIN32
// A pipe of which neither end blocks nor is inherited by a child, for a
// signal handler to wake a wait: fds[0] reads, fds[1] writes.
bool MakeWakePipe(int fds[2]);

// Waits until `fd` can be read, `timeout_ns` pass or a signal comes, with the
// signal mask `mask` in force only while waiting (so that a signal blocked
// elsewhere cannot slip in between a test and the wait). 1 when readable,
// 0 on the timeout, -1 on a signal or an error.
int WaitReadable(int fd, Ns timeout_ns, const sigset_t* mask);

// The same for whichever of two descriptors becomes readable first (-1
// for one not to watch): 1 when one is, 0 on the timeout, -1 on a signal
// or an error.
int WaitEitherReadable(int fd1, int fd2, Ns timeout_ns);

// The real-time signals below SIGRTMIN that the C library keeps for its
// threads' own use (glibc: 32 and 33, for pthread_cancel and set*id calls
// in a process with threads). Their default action ends the process, but
// sigaction() and sigprocmask() will not touch them; the calls below go to
// the kernel directly. Empty where that is not done (see CatchReservedSignal).
const std::vector<int>& ReservedSignalNumbers();

// Installs `handler` for the reserved signal `sig` if its action is still
// the default one (the C library installs its own only once a process uses
// what it keeps the signal for). The handler runs with `sig` blocked, and
// calls interrupted by it go on. False when the action is not the default
// one, or the handler could not be installed (on systems other than x86-64
// and aarch64 Linux it never is: the signals keep their default action).
bool CatchReservedSignal(int sig, void (*handler)(int));

// Puts back the default action of `sig` where `handler` is still installed.
void ReleaseReservedSignal(int sig, void (*handler)(int));

// From a handler of a reserved signal: the default action is put back,
// the signal unblocked and sent to this thread again, so that the process
// ends by it as it would have without the handler. Async-signal-safe; does
// not return.
[[noreturn]] void EndByReservedSignal(int sig);
#endif

}  // namespace host::platform
