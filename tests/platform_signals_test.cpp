// The real-time signals the C library keeps for itself, caught through the
// kernel's own calls: each in a child of its own, whose end tells how the
// signal was taken.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/platform/platform.h"

namespace {

namespace platform = host::platform;

volatile sig_atomic_t g_taken = 0;
extern "C" void NoteSignal(int) { g_taken = g_taken + 1; }
extern "C" void EndBySignal(int sig) { platform::EndByReservedSignal(sig); }

// Runs `child` in a process of its own; its wait status.
template <typename Child>
int StatusOf(Child child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  return status;
}

TEST(ReservedSignalsTest, AreGlibcsOwnBelowSigrtmin) {
  const std::vector<int>& reserved = platform::ReservedSignalNumbers();
  if (reserved.empty()) GTEST_SKIP() << "not caught on this system";
  EXPECT_EQ(reserved.front(), 32);
  EXPECT_EQ(reserved.back(), SIGRTMIN - 1);
  // What sigaction refuses, which is why the kernel's call is used.
  struct sigaction action{};
  action.sa_handler = SIG_IGN;
  EXPECT_NE(::sigaction(reserved.front(), &action, nullptr), 0);
}

TEST(ReservedSignalsTest, AHandlerThatReturnsGoesOnAndTheDefaultComesBack) {
  for (int sig : platform::ReservedSignalNumbers()) {
    SCOPED_TRACE(sig);
    const int status = StatusOf([sig] {
      if (!platform::CatchReservedSignal(sig, NoteSignal)) return 1;
      // Installed once only: the action is no longer the default one.
      if (platform::CatchReservedSignal(sig, NoteSignal)) return 2;
      for (int i = 0; i < 3; ++i) ::kill(::getpid(), sig);
      if (g_taken != 3) return 3;
      platform::ReleaseReservedSignal(sig, NoteSignal);
      ::kill(::getpid(), sig);
      return 4;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  }
}

TEST(ReservedSignalsTest, EndingByTheSignalFromItsHandlerEndsTheProcessByIt) {
  for (int sig : platform::ReservedSignalNumbers()) {
    SCOPED_TRACE(sig);
    const int status = StatusOf([sig] {
      if (!platform::CatchReservedSignal(sig, EndBySignal)) return 1;
      ::kill(::getpid(), sig);
      return 2;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  }
}

}  // namespace
