// The system's console for ConsoleSession (console_session.h), on Windows,
// and its key events as ConsoleKeyEvent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/terminal/console_back_end.h"
#include "host/terminal/console_keys.h"
#include "host/terminal/console_session.h"

namespace host {

// The console of standard input and output.
std::unique_ptr<ConsoleApi> SystemConsole();

// Its input, output, clock and window (console_back_end.h). A control event
// (ConsoleEventScope) wakes its Read.
std::unique_ptr<ConsoleIo> SystemConsoleIo();

// Standard input and output are both a console; when not, *why_not (if
// given) says so.
bool ConsoleAvailable(std::string* why_not);

// The build number of the Windows running (Windows 10's 10240 and later),
// whatever compatibility the executable declares; 0 when not to be had.
std::uint32_t WindowsBuildNumber();

// While it lives, the console's control events go to `session` (and to no
// handler before it); the last to be made gets them.
class ConsoleEventScope {
 public:
  explicit ConsoleEventScope(ConsoleSession& session);
  ~ConsoleEventScope();
  ConsoleEventScope(const ConsoleEventScope&) = delete;
  ConsoleEventScope& operator=(const ConsoleEventScope&) = delete;
};

// Waits up to `timeout_ms` for input on the console and reads the key
// events there are (others, such as focus and size changes, are taken and
// left out); false when the console cannot be read.
bool ReadConsoleKeys(unsigned timeout_ms, std::vector<ConsoleKeyEvent>* keys);

}  // namespace host
