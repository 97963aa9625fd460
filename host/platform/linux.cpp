#include "host/platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

// x86-64's kernel delivers a signal only to a handler that names the code
// its return goes to (SA_RESTORER): the C library names its own, which a
// handler installed by the bare system call cannot. This is that code: the
// rt_sigreturn call, with the stack as the kernel left it. (aarch64's kernel
// returns through its vDSO's code when no restorer is named.)
#if defined(__x86_64__)
#define APPFORM_STRINGIZE2(x) #x
#define APPFORM_STRINGIZE(x) APPFORM_STRINGIZE2(x)
extern "C" void appform_signal_restorer();
asm(".text\n"
    ".local appform_signal_restorer\n"
    ".type appform_signal_restorer, @function\n"
    "appform_signal_restorer:\n"
    "  mov $" APPFORM_STRINGIZE(SYS_rt_sigreturn) ", %rax\n"
    "  syscall\n"
    "  hlt\n"
    ".size appform_signal_restorer, .-appform_signal_restorer\n");
#endif

namespace host::platform {
namespace {

#if defined(__x86_64__) || defined(__aarch64__)
#define APPFORM_RAW_SIGNALS 1
// The kernel's struct sigaction on both, and its 64-bit signal set.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};
// As <asm/signal.h> has it on both; that header cannot be included beside
// <signal.h>.
constexpr unsigned long kSaRestorer = 0x04000000;

int RawSigaction(int sig, const KernelSigaction* action, KernelSigaction* old) {
  return static_cast<int>(syscall(SYS_rt_sigaction, sig, action, old, sizeof(std::uint64_t)));
}

std::uint64_t SignalBit(int sig) { return std::uint64_t{1} << (sig - 1); }
#endif

// The kernel's first real-time signal, from which the C library keeps its
// own up to its SIGRTMIN.
constexpr int kKernelFirstRealTimeSignal = 32;

}  // namespace

const std::vector<int>& ReservedSignalNumbers() {
  static const std::vector<int> numbers = [] {
    std::vector<int> n;
#ifdef APPFORM_RAW_SIGNALS
    for (int sig = kKernelFirstRealTimeSignal; sig < SIGRTMIN; ++sig) n.push_back(sig);
#endif
    return n;
  }();
  return numbers;
}

bool CatchReservedSignal(int sig, void (*handler)(int)) {
#ifdef APPFORM_RAW_SIGNALS
  KernelSigaction old{};
  if (RawSigaction(sig, nullptr, &old) != 0 || old.handler != SIG_DFL) return false;
  KernelSigaction ours{};
  ours.handler = handler;
  ours.flags = SA_RESTART;
#if defined(__x86_64__)
  ours.flags |= kSaRestorer;
  ours.restorer = appform_signal_restorer;
#endif
  return RawSigaction(sig, &ours, nullptr) == 0;
#else
  (void)sig;
  (void)handler;
  return false;
#endif
}

void ReleaseReservedSignal(int sig, void (*handler)(int)) {
#ifdef APPFORM_RAW_SIGNALS
  KernelSigaction current{};
  if (RawSigaction(sig, nullptr, &current) != 0 || current.handler != handler) return;
  KernelSigaction default_action{};
  default_action.handler = SIG_DFL;
  RawSigaction(sig, &default_action, nullptr);
#else
  (void)sig;
  (void)handler;
#endif
}

void EndByReservedSignal(int sig) {
#ifdef APPFORM_RAW_SIGNALS
  KernelSigaction default_action{};
  default_action.handler = SIG_DFL;
  RawSigaction(sig, &default_action, nullptr);
  const std::uint64_t set = SignalBit(sig);
  syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &set, nullptr, sizeof set);
  // Unblocked, with its default action: it ends the process as the call
  // returns.
  syscall(SYS_tgkill, getpid(), static_cast<pid_t>(syscall(SYS_gettid)), sig);
#endif
  _exit(128 + sig);  // as a shell would report it, should it not have
}

Ns ProcessAgeNs() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command's name, in parentheses, may hold spaces: fields are
  // counted from after its closing one. starttime is field 22.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return -1;
  }
  const long ticks_per_s = sysconf(_SC_CLK_TCK);
  if (ticks_per_s <= 0) return -1;
  const unsigned long long ticks = std::stoull(field);
  // starttime counts from boot, suspensions included: CLOCK_BOOTTIME.
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return -1;
  const std::int64_t boot_now = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  const auto per_s = static_cast<unsigned long long>(ticks_per_s);
  const std::int64_t started = static_cast<std::int64_t>(ticks / per_s) * 1'000'000'000 +
                               static_cast<std::int64_t>(ticks % per_s) * 1'000'000'000 / ticks_per_s;
  return boot_now - started;
}

const char* ProgramName() { return program_invocation_short_name; }

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

int OpenFile(const std::string& path, int flags, int mode) { return ::open(path.c_str(), flags | O_CLOEXEC, mode); }

void RemovePartialFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// Linux sleeps to the microsecond as it is.
PreciseTimer::PreciseTimer() = default;
PreciseTimer::~PreciseTimer() = default;

void PreciseTimer::SleepUntil(Ns when_ns) {
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(when_ns)));
}

bool MakeWakePipe(int fds[2]) { return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0; }

int WaitEitherReadable(int fd1, int fd2, Ns timeout_ns) {
  pollfd watched[2] = {{fd1, POLLIN, 0}, {fd2, POLLIN, 0}};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  const int ready = ppoll(watched, 2, &timeout, nullptr);
  return ready > 0 ? 1 : ready;
}

int WaitReadable(int fd, Ns timeout_ns, const sigset_t* mask) {
  pollfd watched{fd, POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  const int ready = ppoll(&watched, 1, &timeout, mask);
  return ready > 0 ? 1 : ready;
}

}  // namespace host::platform
