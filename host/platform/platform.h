// What the front ends ask of the system beyond standard C++ and POSIX: the
// few calls that are Linux's own. linux.cpp gives them; a port to another
// system gives its own file in its place. (The machine's file service asks
// for its part through pc/host_files.h, which posix_files.cpp gives.)
#pragma once

#include <signal.h>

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

// Waits until `fd` can be read, `timeout_ns` pass or a signal comes, with the
// signal mask `mask` in force only while waiting (so that a signal blocked
// elsewhere cannot slip in between a test and the wait). 1 when readable,
// 0 on the timeout, -1 on a signal or an error.
int WaitReadable(int fd, std::int64_t timeout_ns, const sigset_t* mask);

// The same for whichever of two descriptors becomes readable first (-1
// for one not to watch): 1 when one is, 0 on the timeout, -1 on a signal
// or an error.
int WaitEitherReadable(int fd1, int fd2, std::int64_t timeout_ns);

}  // namespace host::platform
