/*
 * Carries out the console session's and back end's requests as Win32 calls on the handles of
 * standard input and output. Console reads and sets modes, code pages and cursor, while Io waits
 * for input records, measures the window and writes text. A control event reaches OnConsoleEvent
 * on a thread that Windows makes for it, which finds the session through g_session and then ends
 * Io's wait through g_wake. Those two globals are all the handler shares with the rest, so a
 * ConsoleEventScope must exist for events to reach a session, and an Io for them to wake a Read.
 */
#include "host/terminal/windows_console.h"

#include "host/common/clock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace host {

namespace {

class Console : public ConsoleApi {
 public:
  Console() : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
  // All three queries must succeed before *state is touched, so a caller never sees it half
  // filled. The mode queries fail on a handle that is a file or a pipe, which is what
  // ConsoleAvailable relies on.
  bool Get(ConsoleState* state) override {
    DWORD in_mode = 0, out_mode = 0;
    CONSOLE_CURSOR_INFO cursor{};
    if (!GetConsoleMode(in_, &in_mode) || !GetConsoleMode(out_, &out_mode) || !GetConsoleCursorInfo(out_, &cursor)) {
      return false;
    }
    state->input_mode = in_mode;
    state->output_mode = out_mode;
    state->input_code_page = GetConsoleCP();
    state->output_code_page = GetConsoleOutputCP();
    state->cursor_visible = cursor.bVisible != FALSE;
    state->cursor_size = cursor.dwSize;
    return true;
  }
  bool SetInputMode(std::uint32_t mode) override { return SetConsoleMode(in_, mode) != 0; }
  bool SetOutputMode(std::uint32_t mode) override { return SetConsoleMode(out_, mode) != 0; }
  bool SetCodePages(std::uint32_t input, std::uint32_t output) override {
    // The output page is set even when the input page was refused; the result is true only if both
    // were accepted.
    const bool in_ok = SetConsoleCP(input) != 0;
    return SetConsoleOutputCP(output) != 0 && in_ok;
  }
  bool SetCursor(bool visible, std::uint32_t size) override {
    CONSOLE_CURSOR_INFO cursor{size, visible ? TRUE : FALSE};
    return SetConsoleCursorInfo(out_, &cursor) != 0;
  }

 private:
  HANDLE in_, out_;
};

// Atomic because OnConsoleEvent reads it on another thread than the one that sets it.
std::atomic<ConsoleSession*> g_session{nullptr};
// Set by a control event, to end the wait of the console's Read at once.
std::atomic<HANDLE> g_wake{nullptr};

ConsoleEvent EventOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return ConsoleEvent::kCtrlC;
    case CTRL_BREAK_EVENT: return ConsoleEvent::kCtrlBreak;
    case CTRL_CLOSE_EVENT: return ConsoleEvent::kClose;
    case CTRL_LOGOFF_EVENT: return ConsoleEvent::kLogoff;
    default: return ConsoleEvent::kShutdown;
  }
}

// The session is told before the wake event is set, so a Read that wakes finds the event already
// noted. After a close event Windows ends the process once the handler returns, so whatever
// OnEvent has to do for it must be done by then.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  ConsoleSession* session = g_session.load();
  if (session == nullptr || event > CTRL_SHUTDOWN_EVENT) return FALSE;
  session->OnEvent(EventOf(event));
  if (HANDLE wake = g_wake.load()) SetEvent(wake);
  return TRUE;
}

class Io : public ConsoleIo {
 public:
  Io() : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    // Auto-reset and not set at first: a control event that comes between two Reads stays set and
    // ends the next wait at once, and that wait resets it. If it cannot be made, Read does without
    // it.
    wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_wake = wake_;
  }
  ~Io() override {
    g_wake = nullptr;
    if (wake_ != nullptr) CloseHandle(wake_);
  }
  Io(const Io&) = delete;
  Io& operator=(const Io&) = delete;

  Ns Now() override { return host::Now(); }

  // True means only that the console still works: records may have gained nothing, after a wake, a
  // timeout or the one-minute cap on a wait. The caller has to look at its clock and its session
  // again. With 1.5 ms left the wait is (1,500,000 + 999,999) / 1,000,000 = 2 ms; with the
  // deadline past it is 0, which still collects what is there.
  bool Read(Ns deadline, bool take, std::vector<ConsoleInputRecord>* records) override {
    const Ns left = deadline - Now();
    // Rounded up: a wait that ends early only comes back for the rest.
    const DWORD ms = left <= 0 ? 0 : static_cast<DWORD>(std::min<Ns>((left + 999'999) / 1'000'000, 60'000));
    HANDLE handles[2];
    DWORD count = 0;
    if (wake_ != nullptr) handles[count++] = wake_;
    // Without take the input handle stays out of the wait; otherwise keys left in the queue would
    // end each wait at once.
    if (take) handles[count++] = in_;
    // WaitForMultipleObjects refuses an empty list, so with nothing to wait on the time is simply
    // slept.
    if (count == 0) {
      Sleep(ms);
      return true;
    }
    const DWORD waited = WaitForMultipleObjects(count, handles, FALSE, ms);
    if (waited == WAIT_FAILED) return false;
    if (!take) return true;
    // Whatever ended the wait, the records there are are read: a console
    // that does not signal its input handle (Wine's) still has its keys
    // taken, if only as often as the wait ends.
    DWORD waiting = 0;
    // ReadConsoleInputW blocks until there is a record, so the count is asked first and zero
    // returns early.
    if (!GetNumberOfConsoleInputEvents(in_, &waiting)) return false;
    if (waiting == 0) return true;
    INPUT_RECORD read[64];
    DWORD n = 0;
    // At most 64 records are taken at a time. With 100 waiting, 36 stay in the queue for the next
    // Read.
    if (!ReadConsoleInputW(in_, read, std::min<DWORD>(waiting, 64), &n)) return false;
    for (DWORD i = 0; i < n; ++i) {
      ConsoleInputRecord record;
      if (read[i].EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = read[i].Event.KeyEvent;
        record.kind = ConsoleInputRecord::Kind::kKey;
        record.key = ConsoleKeyEvent{k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode, k.wVirtualScanCode,
                                     static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
      } else if (read[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
        record.kind = ConsoleInputRecord::Kind::kBufferSize;
      }
      records->push_back(record);
    }
    return true;
  }

  // The window's edges are inclusive, hence the + 1: Left 0 and Right 79 make 80 columns. It is
  // the visible window that is measured, as the buffer may hold many more rows.
  TerminalSize WindowSize() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out_, &info)) return {};
    return {info.srWindow.Right - info.srWindow.Left + 1, info.srWindow.Bottom - info.srWindow.Top + 1};
  }

  // As UTF-16, which the console takes whatever its code page, and whole
  // characters however the bytes are cut.
  bool Write(std::string_view utf8) override {
    if (utf8.empty()) return true;
    // The first conversion only measures. Empty text has returned by now, since a length of zero
    // is an error to MultiByteToWideChar.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    std::size_t done = 0;
    // The console may take less than it is given, so the loop goes on from what was written.
    // 40,000 units go as 16,384, 16,384 and 7,232 when each call takes its whole chunk. A call
    // that writes nothing counts as a failure, or the loop would never end.
    while (done < wide.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
      DWORD written = 0;
      if (!WriteConsoleW(out_, wide.data() + done, chunk, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }

  void KeepTitle() override {
    wchar_t title[1024];
    const DWORD length = GetConsoleTitleW(title, 1024);
    title_kept_ = length > 0;
    if (title_kept_) title_.assign(title, length);
  }
  // Clearing the flag makes a second call do nothing until KeepTitle has run again.
  void GiveBackTitle() override {
    if (title_kept_) SetConsoleTitleW(title_.c_str());
    title_kept_ = false;
  }

 private:
  HANDLE in_, out_;
  HANDLE wake_ = nullptr;
  std::wstring title_;
  bool title_kept_ = false;
};

}  // namespace

std::unique_ptr<ConsoleApi> SystemConsole() { return std::make_unique<Console>(); }

std::unique_ptr<ConsoleIo> SystemConsoleIo() { return std::make_unique<Io>(); }

bool ConsoleAvailable(std::string* why_not) {
  ConsoleState state;
  if (Console().Get(&state)) return true;
  if (why_not != nullptr) *why_not = "standard input and output are not a console";
  return false;
}

std::uint32_t WindowsBuildNumber() {
  // RtlGetVersion tells the truth where GetVersionEx may not.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return 0;
  const auto get_version =
      reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (get_version == nullptr) return 0;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get_version(&info) != 0) return 0;
  // Versions before 10 give 0 like a failure, so a caller can compare the number with Windows 10
  // builds directly: 8.1 (6.3, build 9600) gives 0, not 9600.
  return info.dwMajorVersion >= 10 ? info.dwBuildNumber : 0;
}

ConsoleEventScope::ConsoleEventScope(ConsoleSession& session) {
  // The session is in place before the handler is registered, so the handler's first event already
  // finds it.
  g_session = &session;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

ConsoleEventScope::~ConsoleEventScope() {
  // After an event the handler stays, so that a second Ctrl+C cannot end
  // the process before it exits with its code; it then only says it took it.
  const ConsoleSession* session = g_session.load();
  if (session == nullptr || session->caught() == 0) SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_session = nullptr;
}

// A single wait, on the input alone: g_wake does not end it. A timeout is a success that adds no
// keys, and so is a batch holding only other events. Keys are appended to what the vector already
// holds.
bool ReadConsoleKeys(unsigned timeout_ms, std::vector<ConsoleKeyEvent>* keys) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const DWORD waited = WaitForSingleObject(in, timeout_ms);
  if (waited == WAIT_TIMEOUT) return true;
  if (waited != WAIT_OBJECT_0) return false;
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!ReadConsoleInputW(in, records, 64, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    keys->push_back(ConsoleKeyEvent{k.bKeyDown != FALSE, k.wRepeatCount, k.wVirtualKeyCode, k.wVirtualScanCode,
                                    static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
  }
  return true;
}

}  // namespace host
