// Must be refused by cmake/HostCorePure.cmake: a source of the host core
// that reads a file through the system, and the run's statistics beside it.
#include <unistd.h>

#include <cstdio>

#include "host/common/keys.h"
#include "host/headless/run_stats.h"

int HostCoreReadsAFile(int fd) {
  char c;
  return static_cast<int>(read(fd, &c, 1));
}
