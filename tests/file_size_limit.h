// A lowered file-size limit (RLIMIT_FSIZE): how the tests make a write fail
// part-way, as on a full disk, without a disk of their own.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace appform_test {

// For a forked child about to exec an executable: files may grow to `bytes`.
// The signal the limit raises is put back to its default, which kills, as a
// shell's `ulimit -f` leaves it, so that the executable has to keep it from
// ending the run itself.
inline void LimitFileSizeForExec(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_DFL);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGXFSZ);
  ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  const rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// For the program run inside the test process, while this lives: files may
// grow to `bytes`, and the signal is ignored, as the executables ignore it
// from their start.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace appform_test
