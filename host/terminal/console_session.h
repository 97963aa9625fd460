// The Windows console taken for a run in it, and given back as it was on
// every way out: its input and output modes, its code pages and its cursor.
// For the run the input is raw key events (no line editing, no echo; Ctrl+C
// still a control event, as a terminal's interrupt), with the window's size
// changes among them and no Quick Edit selection to stop the program; the
// output takes escape sequences (virtual terminal processing), in UTF-8,
// with the cursor hidden. A console without escape sequences (before
// Windows 10's) is said so of, and left unchanged.
//
// What the console is asked goes through ConsoleApi: windows_console.cpp
// gives the system's, and tests give one of their own. A console control
// event (Ctrl+C, Ctrl+Break, the console closed, logging off) is noted;
// for the last two the console is given back at once, from the handler's
// thread, as the system ends the process when the handler returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace host {

struct ConsoleState {
  std::uint32_t input_mode = 0;
  std::uint32_t output_mode = 0;
  std::uint32_t input_code_page = 0;
  std::uint32_t output_code_page = 0;
  bool cursor_visible = true;
  std::uint32_t cursor_size = 25;  // per cent of a cell
  bool operator==(const ConsoleState&) const = default;
};

// GetConsoleMode and SetConsoleMode's bits, as wincon.h names them.
inline constexpr std::uint32_t kConsoleProcessedInput = 0x0001;
inline constexpr std::uint32_t kConsoleLineInput = 0x0002;
inline constexpr std::uint32_t kConsoleEchoInput = 0x0004;
inline constexpr std::uint32_t kConsoleWindowInput = 0x0008;
inline constexpr std::uint32_t kConsoleMouseInput = 0x0010;
inline constexpr std::uint32_t kConsoleInsertMode = 0x0020;
inline constexpr std::uint32_t kConsoleQuickEditMode = 0x0040;
inline constexpr std::uint32_t kConsoleExtendedFlags = 0x0080;
inline constexpr std::uint32_t kConsoleVirtualTerminalInput = 0x0200;
inline constexpr std::uint32_t kConsoleProcessedOutput = 0x0001;
inline constexpr std::uint32_t kConsoleWrapAtEol = 0x0002;
inline constexpr std::uint32_t kConsoleVirtualTerminalProcessing = 0x0004;
inline constexpr std::uint32_t kConsoleDisableNewlineAutoReturn = 0x0008;
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

class ConsoleApi {
 public:
  virtual ~ConsoleApi() = default;
  // False when standard input and output are not a console.
  virtual bool Get(ConsoleState* state) = 0;
  // Each false when the console refuses (an output mode it has not).
  virtual bool SetInputMode(std::uint32_t mode) = 0;
  virtual bool SetOutputMode(std::uint32_t mode) = 0;
  virtual bool SetCodePages(std::uint32_t input, std::uint32_t output) = 0;
  virtual bool SetCursor(bool visible, std::uint32_t size) = 0;
};

// The console's control events.
enum class ConsoleEvent { kCtrlC, kCtrlBreak, kClose, kLogoff, kShutdown };

class ConsoleSession {
 public:
  explicit ConsoleSession(ConsoleApi& api) : api_(api) {}
  ~ConsoleSession() { Restore(); }
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Takes the console for the run; false, with *error saying why and the
  // console as it was, when it cannot be.
  bool Enter(std::string* error);
  // Gives the console back as Enter found it, once: later calls, and calls
  // before Enter, do nothing. Safe from the control handler's thread.
  void Restore();
  // A control event: noted (the first one's signal number, as
  // caught() gives it: SIGINT's 2, SIGBREAK's 21, SIGHUP's 1 for the rest);
  // for those after which the system ends the process, the console is given
  // back here.
  void OnEvent(ConsoleEvent event);
  int caught() const { return caught_; }
  bool entered() const { return entered_; }
  // The state the run is in, for tests.
  static ConsoleState RunState(const ConsoleState& before);

 private:
  ConsoleApi& api_;
  ConsoleState saved_;
  bool entered_ = false;
  std::atomic<bool> restored_{false};
  std::atomic<int> caught_{0};
};

}  // namespace host
