// What the front ends ask of the system beyond standard C++ and POSIX: the
// few calls that are Linux's own. linux.cpp gives them; a port to another
// system gives its own file in its place. (The machine's file service asks
// for its part through pc/host_files.h, which posix_files.cpp gives.)
#pragma once

#include <cstdint>

namespace host::platform {

// How long ago, in ns, the kernel started this process; -1 when it does not
// say.
std::int64_t ProcessAgeNs();

// The name this program was started under, for the start of its messages.
const char* ProgramName();

// A pipe of which neither end blocks nor is inherited by a child, for a
// signal handler to wake a wait: fds[0] reads, fds[1] writes.
bool MakeWakePipe(int fds[2]);

}  // namespace host::platform
