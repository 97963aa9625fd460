// The host's time: nanoseconds on one steady clock, for every front end,
// the pacer's schedule, the run's statistics and the events' own times.
// host/platform reads it from the system (platform/clock.cpp); the browser
// page from the browser's performance clock, on which its events' times are
// given (web/page.cpp). The pacer is handed it (PacerIo::now), and its
// tests a virtual one.
#pragma once

#include <cstdint>

namespace host {

// A moment, or a span between two, in ns.
using Ns = std::int64_t;

// Now on the host's steady clock.
Ns Now();

}  // namespace host
