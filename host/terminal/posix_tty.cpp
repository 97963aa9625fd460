#include "host/terminal/posix_tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/printable.h"
#include "host/platform/ending_signals.h"
#include "host/platform/platform.h"

namespace host {
namespace {
constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;

// ---- Signals ------------------------------------------------------------------
// The handlers of the signals that end the process only take note and wake
// the frame hook, which acts on the program's own stack, where it may stop
// the run; the terminal is given back on the way out. Faults (abort and
// traps among them) and the real-time signals the C library keeps for
// itself cannot wait for that: their handler gives the terminal back
// itself, with async-signal-safe calls only, and lets the signal end the
// process as it would have.

volatile std::sig_atomic_t g_stop_signal = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_suspend = 0;
volatile std::sig_atomic_t g_continued = 0;
int g_wake_write = -1;
int g_wake_read = -1;

// What a fault's handler needs to give the terminal back.
volatile std::sig_atomic_t g_tty_entered = 0;
int g_tty_out = -1;
bool g_tty_out_blocks = false;  // writes to g_tty_out wait for the terminal
termios g_tty_saved{};

// How long the terminal is waited for once the process is to end.
constexpr Ns kGraceNs = 250'000'000;

// ---- Writes that wait, bounded -------------------------------------------------
// Where the terminal could not be opened anew by its name (run as another
// user than the terminal's owner, say), output goes to standard output's
// own description, whose writes wait while the terminal does not read.
// That description is shared with the shell and whatever else runs on the
// terminal: made non-blocking, it would be non-blocking for them too, and
// stay so if this process were killed before it could set it back (a shell
// then fails its reads). Instead an interval timer interrupts a write that
// waits: SIGALRM, caught without SA_RESTART, ends the write with EINTR
// (or with what it wrote so far) every kWriteCheckNs while one is under way,
// so that a signal that came meanwhile is seen within that time and the
// output given up once its grace has passed. The timer runs only during
// such writes; nothing of it outlives the process.
constexpr Ns kWriteCheckNs = 20'000'000;

// The timer's SIGALRM is told from one that was sent by who sent it: the
// kernel's own (SI_KERNEL) is the timer's. A sent one is an ending signal,
// unless SIGALRM was ignored when the run began.
volatile std::sig_atomic_t g_alarm_timer_ready = 0;
bool g_alarm_ends_run = false;

void SetAlarmTimer(Ns first_ns, Ns every_ns) {
  itimerval timer{};
  timer.it_value = {static_cast<time_t>(first_ns / 1'000'000'000),
                    static_cast<suseconds_t>(first_ns % 1'000'000'000 / 1000)};
  timer.it_interval = {static_cast<time_t>(every_ns / 1'000'000'000),
                       static_cast<suseconds_t>(every_ns % 1'000'000'000 / 1000)};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// Interrupts the writes of its lifetime every kWriteCheckNs, where they
// wait and the timer is there.
class WriteTimer {
 public:
  explicit WriteTimer(bool writes_wait) : armed_(writes_wait && g_alarm_timer_ready != 0) {
    if (armed_) SetAlarmTimer(kWriteCheckNs, kWriteCheckNs);
  }
  ~WriteTimer() {
    if (armed_) SetAlarmTimer(0, 0);
  }
  WriteTimer(const WriteTimer&) = delete;
  WriteTimer& operator=(const WriteTimer&) = delete;

 private:
  bool armed_;
};

// Alternate screen, bracketed paste, no autowrap (so the bottom right cell
// never scrolls), a blinking underline for a cursor like the VGA's, hidden
// until the picture places it.
// Then the key and mouse reports an earlier program may have left on are
// switched off, so that keys come in the forms every terminal sends: the
// Kitty keyboard protocol by pushing no flags onto its stack (the alternate
// screen's own), xterm's modifyOtherKeys by setting it to 0, and every
// mouse mode (X10, normal, button and any motion; UTF-8, SGR and urxvt
// coordinates). A terminal that knows none of these ignores them; the
// decoder takes what comes in any case.
constexpr std::string_view kEnterSequence =
    "\x1B[?1049h\x1B[?2004h\x1B[?7l\x1B[3 q\x1B[?25l\x1B[>0u\x1B[>4;0m"
    "\x1B[?9l\x1B[?1000l\x1B[?1002l\x1B[?1003l\x1B[?1005l\x1B[?1006l\x1B[?1015l\x1B[0m\x1B[2J";
// CAN first: it ends any sequence that output broken off left open. The
// Kitty flags are popped before the alternate screen is left, as its stack
// is that screen's, and modifyOtherKeys goes back to the terminal's own
// setting, both before SGR 0, which sets right a terminal that took one for
// SGR. The mouse modes stay off: which were on cannot be learnt without
// waiting for the terminal's replies, and a shell wants none.
constexpr std::string_view kLeaveSequence =
    "\x18\x1B[?2026l\x1B[<u\x1B[>4m\x1B[0m\x1B[?2004l\x1B[?7h\x1B[0 q\x1B[?25h\x1B[?1049l";

extern "C" void OnSignal(int sig);

extern "C" void OnAlarm(int sig, siginfo_t* info, void*) {
  if (info != nullptr && info->si_code == SI_KERNEL) return;  // the write timer: it only interrupts
  if (g_alarm_ends_run) OnSignal(sig);
}

extern "C" void OnSignal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGWINCH: g_resized = 1; break;
    case SIGTSTP: g_suspend = 1; break;
    case SIGCONT: g_continued = 1; break;
    default:
      if (g_stop_signal == 0) g_stop_signal = sig;
      break;
  }
  if (g_wake_write >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = write(g_wake_write, &byte, 1);
  }
  errno = saved_errno;
}

// The signals whose default action ends the process
// (platform::EndingSignalNumbers) are noted and acted on between frames.
// SIGXFSZ is among them only where nobody ignored it first (main does, so
// that a write past a file-size limit fails with EFBIG and ends the program
// with its run-time error).
// Signals that cannot wait: the terminal is given back in the handler.
// SIGTRAP is among them, not among the ending signals: raised by the code
// itself (a breakpoint instruction, a single step) it is a fault, which must
// not be returned from as if noted (on x86 the handler's return goes on past
// the int3, and the run would go on to end later with a code instead of the
// signal, its core lost). A debugger that traces the process sees the trap
// before any handler does; one sent by kill ends the process as its default
// action would all the same, once the terminal is given back.
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr int kOtherSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

struct sigaction g_fatal_previous[std::size(kFatalSignals)];

// Async-signal-safe: one write that does not wait (or, where writes wait,
// that the timer ends after kGraceNs), then the settings. (setitimer is
// the bare system call, as alarm, which POSIX lists as safe, is.)
void GiveBackNow() {
  if (g_tty_entered == 0) return;
  g_tty_entered = 0;
  const int fd = g_tty_out >= 0 ? g_tty_out : STDOUT_FILENO;
  const bool bounded = g_tty_out_blocks && g_alarm_timer_ready != 0;
  if (bounded) SetAlarmTimer(kGraceNs, 0);
  [[maybe_unused]] const ssize_t n = write(fd, kLeaveSequence.data(), kLeaveSequence.size());
  if (bounded) SetAlarmTimer(0, 0);
  tcsetattr(STDIN_FILENO, TCSANOW, &g_tty_saved);
}

extern "C" void OnFatalSignal(int sig, siginfo_t* info, void*) {
  GiveBackNow();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_fatal_previous[i], nullptr);
  }
  // A fault happens again on return, now to whatever handled it before (the
  // default action, or a sanitizer's report); a signal that was sent must
  // be sent again, and so must a trap, which does not happen again: the
  // instruction that raised it is done with. It stays blocked until this
  // handler returns.
  if (info == nullptr || info->si_code <= 0 || sig == SIGABRT || sig == SIGTRAP) raise(sig);
}

// The real-time signals the C library keeps for itself (32 and 33 with
// glibc) end the process by default, and its sigaction() refuses them, so
// the ending signals' handler cannot be theirs. Where their action is still
// the default one (the terminal front end never cancels a thread nor calls
// set*id with threads running, which is what glibc keeps them for), the
// kernel's own call installs this handler instead: as a fault's handler it
// gives the terminal back, async-signal-safe, then puts back the default
// action, unblocks the signal and sends it again, so the process ends by
// it without this handler ever returning. Once the run is ending on
// another signal it does nothing, as the ending signals' handler then does.
extern "C" void OnReservedSignal(int sig) {
  if (g_stop_signal != 0) return;
  GiveBackNow();
  platform::EndByReservedSignal(sig);
}

using platform::IsEndingSignal;

// Installs the handlers for its lifetime, with the pipe they wake the hook
// through. A signal that was ignored when we started (nohup, a background
// job without job control) stays ignored.
class SignalScope {
 public:
  SignalScope() {
    int fds[2];
    if (platform::MakeWakePipe(fds)) {
      wake_read_ = fds[0];
      wake_write_ = fds[1];
    }
    g_stop_signal = 0;
    g_resized = 0;
    g_suspend = 0;
    g_continued = 0;
    g_wake_write = wake_write_;
    g_wake_read = wake_read_;
    for (int sig : platform::EndingSignalNumbers()) {
      if (sig != SIGALRM) Install(sig, true);
    }
    InstallAlarm();
    for (int sig : kOtherSignals) Install(sig, false);
    InstallFatal();
    for (int sig : platform::ReservedSignalNumbers()) {
      if (platform::CatchReservedSignal(sig, OnReservedSignal)) reserved_.push_back(sig);
    }
  }
  ~SignalScope() {
    // Ending on a signal, a second one (another Ctrl+C, or the same one
    // passed on by a wrapper such as timeout) must not kill the process
    // before it exits with its code: those stay caught, and do nothing now;
    // so do the reserved signals. Otherwise every action is put back as it
    // was (the reserved signals' default one included).
    const bool ending = g_stop_signal != 0;
    for (const Saved& s : saved_) {
      if (ending && IsEndingSignal(s.sig)) continue;
      sigaction(s.sig, &s.action, nullptr);
    }
    for (std::size_t i = 0; i < fatal_installed_; ++i) {
      sigaction(kFatalSignals[i], &g_fatal_previous[i], nullptr);
    }
    if (!ending) {
      for (int sig : reserved_) platform::ReleaseReservedSignal(sig, OnReservedSignal);
    }
    g_alarm_timer_ready = 0;
    g_wake_write = -1;
    g_wake_read = -1;
    if (wake_read_ >= 0) close(wake_read_);
    if (wake_write_ >= 0) close(wake_write_);
  }
  SignalScope(const SignalScope&) = delete;
  SignalScope& operator=(const SignalScope&) = delete;

  int wake_fd() const { return wake_read_; }
  void Drain() const {
    char buf[64];
    while (wake_read_ >= 0 && read(wake_read_, buf, sizeof buf) > 0) {
    }
  }

 private:
  struct Saved {
    int sig;
    struct sigaction action;
  };
  void Install(int sig, bool keep_ignored) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (keep_ignored && old.sa_handler == SIG_IGN) return;
    struct sigaction ours{};
    ours.sa_handler = OnSignal;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    if (sigaction(sig, &ours, nullptr) == 0) saved_.push_back(Saved{sig, old});
  }

  // SIGALRM's handler serves the write timer as well, so it is installed
  // even where SIGALRM was ignored (a sent one stays ignored then). The
  // timer is used only where SIGALRM can come: not blocked.
  void InstallAlarm() {
    struct sigaction old{};
    if (sigaction(SIGALRM, nullptr, &old) != 0) return;
    g_alarm_ends_run = old.sa_handler != SIG_IGN;
    struct sigaction ours{};
    ours.sa_sigaction = OnAlarm;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_SIGINFO;  // not SA_RESTART: it is to interrupt a write
    if (sigaction(SIGALRM, &ours, nullptr) != 0) return;
    saved_.push_back(Saved{SIGALRM, old});
    sigset_t blocked;
    if (sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGALRM) == 0) {
      g_alarm_timer_ready = 1;
    }
  }

  // On a stack of their own where there is none yet, so that a stack
  // overflow still gives the terminal back.
  void InstallFatal() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
      alt_stack_.resize(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
      stack_t ours{};
      ours.ss_sp = alt_stack_.data();
      ours.ss_size = alt_stack_.size();
      if (sigaltstack(&ours, nullptr) != 0) alt_stack_.clear();
    }
    for (; fatal_installed_ < std::size(kFatalSignals); ++fatal_installed_) {
      struct sigaction ours{};
      ours.sa_sigaction = OnFatalSignal;
      sigemptyset(&ours.sa_mask);
      ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
      if (sigaction(kFatalSignals[fatal_installed_], &ours, &g_fatal_previous[fatal_installed_]) != 0) break;
    }
  }

  int wake_read_ = -1, wake_write_ = -1;
  std::vector<Saved> saved_;
  std::size_t fatal_installed_ = 0;
  std::vector<int> reserved_;  // the reserved signals our handler was installed for
  std::vector<char> alt_stack_;
};

// ---- The terminal ---------------------------------------------------------------

// The terminal's modes, taken over and given back.
class Tty {
 public:
  ~Tty() {
    if (g_tty_out == out_) g_tty_out = -1;
    if (out_ != STDOUT_FILENO) close(out_);
  }

  bool Open(std::string* error) {
    if (tcgetattr(kIn, &saved_) != 0) {
      *error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
      return false;
    }
    // Output goes through a description of the terminal of our own, made
    // non-blocking: a terminal that does not read must not hold off a
    // signal that ends the run, and standard output's own description is
    // shared with the shell. Where the terminal cannot be opened by its
    // name, standard output's writes wait, bounded by the write timer.
    if (const char* name = ttyname(kOut)) {
      const int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) out_ = fd;
    }
    const int flags = fcntl(out_, F_GETFL);
    out_blocks_ = flags >= 0 && (flags & O_NONBLOCK) == 0;
    return true;
  }

  // Raw input except for the signal characters (Ctrl+C, Ctrl+Z and the
  // quit character keep their meaning). No output processing: every byte is placed.
  void Enter() {
    termios raw = saved_;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                          IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_tty_saved = saved_;
    g_tty_out = out_;
    g_tty_out_blocks = out_blocks_;
    g_tty_entered = 1;
    tcsetattr(kIn, TCSANOW, &raw);
    entered_ = true;
    output_ok_ = Put(kEnterSequence);
  }

  // Gives the terminal back as it was; `then` is written in the normal
  // buffer before the settings are restored. Bytes already written are
  // processed as they were, so the settings need not wait for them.
  void Leave(std::string_view then = {}) {
    if (!entered_) return;
    entered_ = false;
    g_tty_entered = 0;
    std::string out(kLeaveSequence);
    out += then;
    if (output_ok_) Put(out);
    tcsetattr(kIn, TCSANOW, &saved_);
  }

  // Back from a suspension: settings may have been changed meanwhile.
  void Resume() {
    if (!entered_) tcgetattr(kIn, &saved_);
    Enter();
  }

  bool Write(std::string_view data) {
    if (output_ok_) output_ok_ = Put(data);
    return output_ok_;
  }

 private:
  // Writes `data` whole, however slowly the terminal takes it, unless an
  // ending signal has come: then only for kGraceNs more (nothing more
  // between frames), and the rest is dropped. False when the terminal is
  // gone.
  bool Put(std::string_view data) {
    Ns give_up = -1;
    const bool between_frames = entered_;
    const WriteTimer timer(out_blocks_);
    while (!data.empty()) {
      const ssize_t n = write(out_, data.data(), data.size());
      const int error = n < 0 ? errno : 0;
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        if (data.empty()) break;
      } else if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
        return false;  // the terminal is gone
      }
      // Not all taken: a write that would wait, or was interrupted by a
      // signal or the write timer.
      int timeout_ms = -1;
      if (g_stop_signal != 0) {
        const Ns now = Now();
        if (give_up < 0) give_up = between_frames ? now : now + kGraceNs;
        if (now >= give_up) return true;
        timeout_ms = static_cast<int>((give_up - now + 999'999) / 1'000'000);
      }
      if (error != EAGAIN && error != EWOULDBLOCK) continue;  // the write waits by itself
      pollfd fds[2] = {{out_, POLLOUT, 0}, {g_wake_read, POLLIN, 0}};
      poll(fds, 2, timeout_ms);
      // The flags tell what woke us; the session looks at them.
      char buf[64];
      if (fds[1].revents != 0) {
        while (read(g_wake_read, buf, sizeof buf) > 0) {
        }
      }
    }
    return true;
  }

  termios saved_{};
  int out_ = STDOUT_FILENO;
  bool out_blocks_ = false;  // its writes wait for the terminal
  bool entered_ = false;
  bool output_ok_ = true;
};

}  // namespace

// ---- The back end -----------------------------------------------------------------

bool PosixTerminalAvailable(std::string* why_not) {
  const char* term = std::getenv("TERM");
  std::string why;
  if (isatty(kIn) == 0) {
    why = "standard input is not a terminal";
  } else if (isatty(kOut) == 0) {
    why = "standard output is not a terminal";
  } else if (term == nullptr) {
    why = "TERM is not set";
  } else if (*term == '\0' || std::strcmp(term, "dumb") == 0) {
    why = "TERM is '" + Printable(term) + "'";
  }
  if (!why.empty() && why_not != nullptr) *why_not = why;
  return why.empty();
}

struct PosixTty::State {
  Tty tty;
  // Once the terminal's settings could be read.
  std::optional<SignalScope> signals;
};

PosixTty::PosixTty() : state_(std::make_unique<State>()) {}

PosixTty::~PosixTty() {
  // The terminal first, then the handlers that would give it back, then
  // what the terminal was written through.
  state_->tty.Leave();
  state_->signals.reset();
}

bool PosixTty::Open(std::string* error) {
  if (!state_->tty.Open(error)) return false;
  state_->signals.emplace();
  return true;
}

Ns PosixTty::Now() { return host::Now(); }

TerminalSize PosixTty::Size() {
  winsize ws{};
  if (ioctl(kOut, TIOCGWINSZ, &ws) == 0) return {ws.ws_col, ws.ws_row};
  return {};
}

void PosixTty::Enter() { state_->tty.Enter(); }
void PosixTty::Leave(std::string_view then) { state_->tty.Leave(then); }
bool PosixTty::Write(std::string_view bytes) { return state_->tty.Write(bytes); }

bool PosixTty::Wait(Ns deadline, std::string* input) {
  // Whole milliseconds, rounded up: the deadlines themselves keep the pace
  // exact, this only decides when to look again.
  const Ns wait = std::max<Ns>(0, deadline - Now());
  const int timeout_ms = static_cast<int>((wait + 999'999) / 1'000'000);
  const SignalScope& signals = *state_->signals;
  pollfd fds[2] = {{signals.wake_fd(), POLLIN, 0}, {input != nullptr ? kIn : -1, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready <= 0) return true;
  if (fds[0].revents != 0) signals.Drain();
  if (fds[1].revents == 0) return true;
  char buf[4096];
  const ssize_t n = read(kIn, buf, sizeof buf);
  if (n > 0) {
    input->append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // The terminal hung up.
    hung_up_ = true;
    return false;
  }
  return true;
}

TerminalEvents PosixTty::TakeEvents() {
  TerminalEvents events;
  if (g_suspend != 0) {
    g_suspend = 0;
    events.suspend = true;
  }
  if (g_continued != 0) {
    g_continued = 0;
    events.continued = true;
  }
  if (g_resized != 0) {
    g_resized = 0;
    events.resized = true;
  }
  return events;
}

int PosixTty::stop_reason() const {
  if (g_stop_signal != 0) return g_stop_signal;
  return hung_up_ ? SIGHUP : 0;
}

// Ctrl+Z: the terminal is given back, then the process stops as the
// default action would; it goes on here after SIGCONT.
void PosixTty::Suspend() {
  Tty& tty = state_->tty;
  tty.Leave();
  struct sigaction default_action{}, ours{};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(SIGTSTP, &default_action, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  g_continued = 0;
  tty.Resume();
}

void PosixTty::Resume() { state_->tty.Resume(); }

}  // namespace host
