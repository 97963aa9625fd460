// The system's console for ConsoleSession (console_session.h), on Windows,
// and its key events as ConsoleKeyEvent.
#pragma once

#include <memory>

#include "host/terminal/console_keys.h"
#include "host/terminal/console_session.h"

namespace host {

// The console of standard input and output.
std::unique_ptr<ConsoleApi> SystemConsole();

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
