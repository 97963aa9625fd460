// The ending signals on Windows (ending_signals.h): the console's control
// events, taken by a handler that the system runs on a thread of its own.
#include "host/platform/ending_signals.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace host::platform {
namespace {

// SIGHUP's number, which Windows' C library does not name: the console
// went away.
constexpr int kHangUp = 1;

std::atomic<int> g_caught{0};
std::atomic<DWORD> g_thread{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  int sig = 0;
  switch (event) {
    case CTRL_C_EVENT: sig = SIGINT; break;
    case CTRL_BREAK_EVENT: sig = SIGBREAK; break;
    case CTRL_CLOSE_EVENT: case CTRL_LOGOFF_EVENT: case CTRL_SHUTDOWN_EVENT: sig = kHangUp; break;
    default: return FALSE;
  }
  int none = 0;
  g_caught.compare_exchange_strong(none, sig);
  if (const DWORD thread = g_thread.load(); thread != 0) PostThreadMessageW(thread, WM_NULL, 0, 0);
  // The system ends the process once this returns from a close, logoff or
  // shutdown event: it waits here for the front end to finish and exit
  // with its code (the system gives it a few seconds).
  if (sig == kHangUp) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

const std::vector<int>& EndingSignalNumbers() {
  static const std::vector<int> numbers = {SIGINT, SIGBREAK, SIGTERM, kHangUp};
  return numbers;
}

EndingSignalScope::EndingSignalScope() {
  g_caught = 0;
  g_thread = GetCurrentThreadId();
  installed_ = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

EndingSignalScope::~EndingSignalScope() {
  g_thread = 0;
  // A second Ctrl+C after the first must not end the process before it
  // exits with its code: then the handler stays.
  if (installed_ && g_caught == 0) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

int EndingSignalScope::caught() const { return g_caught; }

}  // namespace host::platform
