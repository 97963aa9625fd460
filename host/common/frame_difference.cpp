#include "host/common/frame_difference.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace host {
namespace {

// Whether `n` bytes at `a` and `b` are the same. WebAssembly's C library
// compares byte by byte; eight at a time is several times faster there.
bool Same(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
#ifdef __EMSCRIPTEN__
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
#else
  return std::memcmp(a, b, n) == 0;
#endif
}

}  // namespace

FrameArea ChangedArea(const pc::RgbFrame& a, const pc::RgbFrame& b) {
  const std::size_t stride = static_cast<std::size_t>(a.width) * 3;
  int top = -1, bottom = -1, left = a.width, right = -1;
  for (int y = 0; y < a.height; ++y) {
    const std::uint8_t* p = a.rgb.data() + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* q = b.rgb.data() + static_cast<std::size_t>(y) * stride;
    if (Same(p, q, stride)) continue;
    if (top < 0) top = y;
    bottom = y;
    int x = 0;
    while (x < left && Same(p + 3 * x, q + 3 * x, 3)) ++x;
    left = std::min(left, x);
    int z = a.width - 1;
    while (z > right && Same(p + 3 * z, q + 3 * z, 3)) --z;
    right = std::max(right, z);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace host
