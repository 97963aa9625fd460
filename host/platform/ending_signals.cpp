/*
 * Records the first ending signal and wakes a waiting front end through a pipe. The constructor
 * makes the pipe, publishes its write end to the handler, then installs the handler; the handler
 * and the scope share only two globals. The destructor puts the old actions back only if no signal
 * came.
 */
#include "host/platform/ending_signals.h"

#include <errno.h>
#include <unistd.h>

#include "host/platform/platform.h"

namespace host::platform {
namespace {

volatile std::sig_atomic_t g_caught = 0;
int g_wake = -1;

extern "C" void OnEndingSignal(int sig) {
  // write() may change errno under the code this handler interrupted.
  const int saved_errno = errno;
  if (g_caught == 0) g_caught = sig;
  if (g_wake >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(g_wake, &byte, 1);
  }
  errno = saved_errno;
}

}  // namespace

const std::vector<int>& EndingSignalNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> n = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGXCPU,
                          SIGXFSZ, SIGPIPE, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT};
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) n.push_back(sig);
    return n;
  }();
  return numbers;
}

EndingSignalScope::EndingSignalScope() {
  int fds[2];
  if (MakeWakePipe(fds)) {
    wake_read_ = fds[0];
    wake_write_ = fds[1];
  }
  g_caught = 0;
  g_wake = wake_write_;
  for (int sig : EndingSignalNumbers()) {
    struct sigaction old{};
    // The current action is read first, so a signal that is ignored stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction ours{};
    ours.sa_handler = OnEndingSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    if (sigaction(sig, &ours, nullptr) == 0) saved_.push_back(Saved{sig, old});
  }
}

EndingSignalScope::~EndingSignalScope() {
  if (g_caught == 0) {
    for (const Saved& s : saved_) sigaction(s.sig, &s.action, nullptr);
  }
  // Cleared before the close: a handler left installed must not write to a closed or reused
  // descriptor.
  g_wake = -1;
  if (wake_read_ >= 0) close(wake_read_);
  if (wake_write_ >= 0) close(wake_write_);
}

int EndingSignalScope::caught() const { return g_caught; }

}  // namespace host::platform
