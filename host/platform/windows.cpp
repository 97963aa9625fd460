// The system's own calls on Windows (platform.h).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <string>

#include "host/platform/platform.h"
#include "windows_text.h"

// Windows 10 1803 and later; the headers of older MinGW lack the name.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace host::platform {

namespace {

// 100 ns units since 1601, as FILETIME counts.
std::int64_t Ticks(const FILETIME& t) {
  // The high half is widened before the shift: high 1 and low 0 give 4294967296.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

}  // namespace

Ns ProcessAgeNs() {
  FILETIME created, exited, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return -1;
  GetSystemTimePreciseAsFileTime(&now);
  const std::int64_t age = Ticks(now) - Ticks(created);
  // Both times are wall-clock, so a clock set back since the start can make the age negative; that
  // counts as unknown. Otherwise 100 ns units become ns: 5 gives 500.
  return age < 0 ? -1 : age * 100;
}

const char* ProgramName() {
  static const std::string name = [] {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      // A path that does not fit is cut and the buffer's full size returned, so only a smaller
      // result is complete; otherwise the buffer doubles, 260 to 520 and so on.
      const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (n == 0) return std::string("appform");
      if (n < path.size()) {
        path.resize(n);
        break;
      }
      path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring base = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Compared without regard to case; a name that is nothing but ".exe" is kept whole.
    if (base.size() > 4 && _wcsicmp(base.c_str() + base.size() - 4, L".exe") == 0) base.resize(base.size() - 4);
    return Utf8(base);
  }();
  return name.c_str();
}

std::vector<std::string> Arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(Utf8(wide[i]));
  // The array and its strings are one block, freed only after each has been copied to UTF-8.
  LocalFree(wide);
  return out;
}

int OpenFile(const std::string& path, int flags, int mode) {
  // Only the owner's write bit counts here: 0666 gives a writable file, 0444 a read-only one.
  const int pmode = (mode & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
  return _wopen(Wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, pmode);
}

void RemovePartialFile(const std::string& path) {
  const std::wstring name = Wide(path);
  // Opens a link itself rather than its target, so the attributes below show the reparse point and
  // it is left alone. A directory fails to open without backup semantics, which also ends here.
  HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  CloseHandle(h);
  if (regular) DeleteFileW(name.c_str());
}

bool ConsoleIsOwnAlone() {
  if (GetConsoleWindow() == nullptr) return false;
  DWORD processes[2];
  // The call returns the number of processes attached even when the array is too small, so two
  // entries are enough to tell one from more.
  return GetConsoleProcessList(processes, 2) == 1;
}

void LeaveOwnConsole() {
  if (HWND console = GetConsoleWindow(); console != nullptr) ShowWindow(console, SW_HIDE);
  FreeConsole();
}

void ShowMessage(const std::string& title, const std::string& text) {
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

PreciseTimer::PreciseTimer() {
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (timer_ != nullptr) return;
  // Before Windows 10 1803: a plain timer, which keeps to the system's
  // timer resolution, raised for the run.
  timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  // Raised even if the plain timer could not be made, since the Sleep fallback depends on the same
  // resolution. The result is kept so that the destructor undoes only a successful call.
  raised_period_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

PreciseTimer::~PreciseTimer() {
  if (timer_ != nullptr) CloseHandle(timer_);
  if (raised_period_) timeEndPeriod(1);
}

namespace {

// Sets `timer` to go off at `when_ns`; false when the moment has come.
bool Arm(void* timer, std::int64_t when_ns) {
  const std::int64_t left = when_ns - host::Now();
  if (left <= 0) return false;
  LARGE_INTEGER due;
  // Rounded up so that the wait does not end early: 150 ns left becomes 2 units, 200 ns.
  due.QuadPart = -((left + 99) / 100);  // negative: relative, in 100 ns units
  return SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

DWORD Milliseconds(std::int64_t when_ns) {
  const std::int64_t left = when_ns - host::Now();
  // Rounded up to whole milliseconds: 1 ns left gives 1, 1500000 ns gives 2; a moment already past
  // gives 0.
  return left <= 0 ? 0 : static_cast<DWORD>((left + 999999) / 1000000);
}

}  // namespace

void PreciseTimer::SleepUntil(Ns when_ns) {
  if (timer_ != nullptr) {
    // A past moment leaves the timer unset, and waiting on it then could last forever.
    if (Arm(timer_, when_ns)) WaitForSingleObject(timer_, INFINITE);
    return;
  }
  if (const DWORD ms = Milliseconds(when_ns); ms > 0) Sleep(ms);
}

int PreciseTimer::WaitMessagesUntil(Ns when_ns) {
  // Input already queued (seen or not) ends the wait at once.
  const DWORD wake = QS_ALLINPUT;
  if (timer_ == nullptr) {
    const DWORD r = MsgWaitForMultipleObjectsEx(0, nullptr, Milliseconds(when_ns), wake, MWMO_INPUTAVAILABLE);
    // With no handles passed, WAIT_OBJECT_0 itself means a message; a timeout gives 0.
    return r == WAIT_OBJECT_0 ? 1 : 0;
  }
  // Once the moment has come this returns 0 without looking at the message queue.
  if (!Arm(timer_, when_ns)) return 0;
  HANDLE timer = timer_;
  const DWORD r = MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, wake, MWMO_INPUTAVAILABLE);
  // With one handle, WAIT_OBJECT_0 is the timer and the next value up a message. The timer is then
  // still running, so it is cancelled.
  if (r == WAIT_OBJECT_0 + 1) {
    CancelWaitableTimer(timer_);
    return 1;
  }
  return 0;
}

}  // namespace host::platform
