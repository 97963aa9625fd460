#include "host/platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace host::platform {

std::int64_t ProcessAgeNs() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command's name, in parentheses, may hold spaces: fields are
  // counted from after its closing one. starttime is field 22.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(fields >> field)) return -1;
  }
  const long ticks_per_s = sysconf(_SC_CLK_TCK);
  if (ticks_per_s <= 0) return -1;
  const unsigned long long ticks = std::stoull(field);
  // starttime counts from boot, suspensions included: CLOCK_BOOTTIME.
  timespec ts{};
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return -1;
  const std::int64_t boot_now = static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  const auto per_s = static_cast<unsigned long long>(ticks_per_s);
  const std::int64_t started = static_cast<std::int64_t>(ticks / per_s) * 1'000'000'000 +
                               static_cast<std::int64_t>(ticks % per_s) * 1'000'000'000 / ticks_per_s;
  return boot_now - started;
}

const char* ProgramName() { return program_invocation_short_name; }

bool MakeWakePipe(int fds[2]) { return pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0; }

int WaitEitherReadable(int fd1, int fd2, std::int64_t timeout_ns) {
  pollfd watched[2] = {{fd1, POLLIN, 0}, {fd2, POLLIN, 0}};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  const int ready = ppoll(watched, 2, &timeout, nullptr);
  return ready > 0 ? 1 : ready;
}

int WaitReadable(int fd, std::int64_t timeout_ns, const sigset_t* mask) {
  pollfd watched{fd, POLLIN, 0};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  const int ready = ppoll(&watched, 1, &timeout, mask);
  return ready > 0 ? 1 : ready;
}

}  // namespace host::platform
