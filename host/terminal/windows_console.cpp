#include "host/terminal/windows_console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace host {

namespace {

class Console : public ConsoleApi {
 public:
  Console() : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)) {}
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

std::atomic<ConsoleSession*> g_session{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  ConsoleSession* session = g_session.load();
  if (session == nullptr) return FALSE;
  switch (event) {
    case CTRL_C_EVENT: session->OnEvent(ConsoleEvent::kCtrlC); return TRUE;
    case CTRL_BREAK_EVENT: session->OnEvent(ConsoleEvent::kCtrlBreak); return TRUE;
    case CTRL_CLOSE_EVENT: session->OnEvent(ConsoleEvent::kClose); return TRUE;
    case CTRL_LOGOFF_EVENT: session->OnEvent(ConsoleEvent::kLogoff); return TRUE;
    case CTRL_SHUTDOWN_EVENT: session->OnEvent(ConsoleEvent::kShutdown); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

std::unique_ptr<ConsoleApi> SystemConsole() { return std::make_unique<Console>(); }

ConsoleEventScope::ConsoleEventScope(ConsoleSession& session) {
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
