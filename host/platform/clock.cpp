// The host's steady clock (host/common/clock.h), from the system's.
#include <chrono>

#include "host/common/clock.h"

namespace host {

Ns Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace host
