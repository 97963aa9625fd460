/*
 * Turns off the machine's fast-forward when the variable is exactly "1", and otherwise leaves the
 * setting alone.
 */
#include "host/headless/machine_switches.h"

#include <cstdlib>
#include <cstring>

namespace host {

void ApplyMachineSwitches(pc::Machine& machine) {
  const char* poll_by_poll = std::getenv("APPFORM_POLL_BY_POLL");
  if (poll_by_poll != nullptr && std::strcmp(poll_by_poll, "1") == 0) machine.set_fast_forward(false);
}

}  // namespace host
