#include "host/common/blink_pictures.h"

#include <algorithm>
#include <cstring>

#include "pc/text_view.h"

namespace host {

int BlinkPhase(const pc::Machine& machine) {
  if (!pc::TextBlinks(machine)) return 0;
  const pc::TextView view = pc::ViewOfText(machine);
  return (view.blink_off ? 2 : 0) | (view.cursor_on ? 1 : 0);
}

void BlinkPictures::Forget() {
  if (!have_first_) return;
  have_first_ = false;
  for (Patch& p : patches_) {
    p.known = false;
    p.area = FrameArea{};
    // Emptied, their room kept: the next screen's patches are of the
    // same few cells.
    p.own.clear();
    p.first.clear();
  }
}

void BlinkPictures::Learn(int phase, const pc::RgbFrame& picture, const pc::RgbFrame& before) {
  if (phase < 0 || phase >= kPhases || picture.width <= 0 || picture.height <= 0) {
    Forget();
    return;
  }
  Patch& patch = patches_[static_cast<std::size_t>(phase)];
  if (have_first_ && picture.width == width_ && picture.height == height_ && patch.known) {
    current_ = phase;
    return;
  }
  if (have_first_ && picture.width == width_ && picture.height == height_ && before.width == width_ &&
      before.height == height_) {
    LearnAnother(patch, picture, before);
    current_ = phase;
    return;
  }
  // The first phase of this screen: the others are told from it.
  Forget();
  width_ = picture.width;
  height_ = picture.height;
  have_first_ = true;
  patch.known = true;
  current_ = phase;
}

namespace {

// The first and last of `n` pixels in which the rows at `a` and `b`
// differ, from pixel `x` on: false when they are the same.
bool DifferingPixels(const std::uint8_t* a, const std::uint8_t* b, int x, int n, int* first, int* last) {
  if (n <= 0 || std::memcmp(a, b, static_cast<std::size_t>(n) * 3) == 0) return false;
  int i = 0;
  while (std::memcmp(a + 3 * i, b + 3 * i, 3) == 0) ++i;
  int j = n - 1;
  while (std::memcmp(a + 3 * j, b + 3 * j, 3) == 0) --j;
  *first = x + i;
  *last = x + j;
  return true;
}

}  // namespace

void BlinkPictures::LearnAnother(Patch& patch, const pc::RgbFrame& picture, const pc::RgbFrame& before) {
  // The first phase's picture is `before` but where phase current_ differs
  // from it, there the patch's pixels of the first. The new phase differs
  // from it where it differs from `before` outside that patch, and where
  // it differs from the first's pixels inside.
  const Patch& shown = patches_[static_cast<std::size_t>(current_)];
  const FrameArea& in = shown.area;
  const FrameArea changed = &picture == &before ? FrameArea{} : ChangedArea(picture, before);
  int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
  const auto note = [&](int y, int first, int last) {
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  };
  const auto row = [this](const pc::RgbFrame& f, int y, int x) {
    return f.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
  };
  int first = 0, last = 0;
  for (int y = changed.y; y < changed.y + changed.h; ++y) {
    // Outside the shown phase's patch, against `before`: left of it, right
    // of it, or all of the row.
    const bool crosses = !in.empty() && y >= in.y && y < in.y + in.h;
    const int a0 = changed.x, a1 = changed.x + changed.w;
    const int left_end = crosses ? std::min(a1, in.x) : a1;
    if (DifferingPixels(row(picture, y, a0), row(before, y, a0), a0, left_end - a0, &first, &last)) note(y, first, last);
    if (crosses) {
      const int right_start = std::max(a0, in.x + in.w);
      if (DifferingPixels(row(picture, y, right_start), row(before, y, right_start), right_start, a1 - right_start,
                          &first, &last)) {
        note(y, first, last);
      }
    }
  }
  const std::size_t in_row = static_cast<std::size_t>(std::max(in.w, 0)) * 3;
  for (int y = in.y; !in.empty() && y < in.y + in.h; ++y) {
    const std::uint8_t* kept = shown.first.data() + static_cast<std::size_t>(y - in.y) * in_row;
    if (DifferingPixels(row(picture, y, in.x), kept, in.x, in.w, &first, &last)) note(y, first, last);
  }
  patch.known = true;
  patch.area = x1 < 0 ? FrameArea{} : FrameArea{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  const FrameArea& a = patch.area;
  const std::size_t bytes = static_cast<std::size_t>(a.w) * static_cast<std::size_t>(a.h) * 3;
  patch.own.resize(bytes);
  patch.first.resize(bytes);
  if (a.empty()) return;
  Copy(picture, a, patch.own.data());
  // The first's pixels: `before`'s, and inside the shown phase's patch the
  // ones it keeps of the first.
  Copy(before, a, patch.first.data());
  const std::size_t row_bytes = static_cast<std::size_t>(a.w) * 3;
  const int oy0 = std::max(a.y, in.y), oy1 = std::min(a.y + a.h, in.y + in.h);
  const int ox0 = std::max(a.x, in.x), ox1 = std::min(a.x + a.w, in.x + in.w);
  for (int y = oy0; !in.empty() && y < oy1 && ox0 < ox1; ++y) {
    std::memcpy(patch.first.data() + static_cast<std::size_t>(y - a.y) * row_bytes + static_cast<std::size_t>(ox0 - a.x) * 3,
                shown.first.data() + static_cast<std::size_t>(y - in.y) * in_row + static_cast<std::size_t>(ox0 - in.x) * 3,
                static_cast<std::size_t>(ox1 - ox0) * 3);
  }
}

bool BlinkPictures::Turn(int phase, pc::RgbFrame& picture, FrameArea* area) {
  *area = FrameArea{};
  if (!have_first_ || phase < 0 || phase >= kPhases || !patches_[static_cast<std::size_t>(phase)].known ||
      picture.width != width_ || picture.height != height_) {
    return false;
  }
  if (phase == current_) return true;
  const Patch& from = patches_[static_cast<std::size_t>(current_)];
  const Patch& to = patches_[static_cast<std::size_t>(phase)];
  // Back to the first phase where the old phase differed from it, then the
  // new phase's own pixels.
  if (!from.area.empty()) Paste(from.first.data(), from.area, picture);
  if (!to.area.empty()) Paste(to.own.data(), to.area, picture);
  if (from.area.empty()) {
    *area = to.area;
  } else if (to.area.empty()) {
    *area = from.area;
  } else {
    const int x0 = std::min(from.area.x, to.area.x), y0 = std::min(from.area.y, to.area.y);
    const int x1 = std::max(from.area.x + from.area.w, to.area.x + to.area.w);
    const int y1 = std::max(from.area.y + from.area.h, to.area.y + to.area.h);
    *area = FrameArea{x0, y0, x1 - x0, y1 - y0};
  }
  current_ = phase;
  return true;
}

std::size_t BlinkPictures::kept_bytes() const {
  std::size_t bytes = 0;
  for (const Patch& p : patches_) bytes += p.own.capacity() + p.first.capacity();
  return bytes;
}

void BlinkPictures::Copy(const pc::RgbFrame& from, const FrameArea& area, std::uint8_t* to) {
  const std::size_t row = static_cast<std::size_t>(area.w) * 3;
  for (int y = 0; y < area.h; ++y) {
    const std::size_t at = (static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(from.width) +
                            static_cast<std::size_t>(area.x)) * 3;
    std::memcpy(to + static_cast<std::size_t>(y) * row, from.rgb.data() + at, row);
  }
}

void BlinkPictures::Paste(const std::uint8_t* from, const FrameArea& area, pc::RgbFrame& to) {
  const std::size_t row = static_cast<std::size_t>(area.w) * 3;
  for (int y = 0; y < area.h; ++y) {
    const std::size_t at = (static_cast<std::size_t>(area.y + y) * static_cast<std::size_t>(to.width) +
                            static_cast<std::size_t>(area.x)) * 3;
    std::memcpy(to.rgb.data() + at, from + static_cast<std::size_t>(y) * row, row);
  }
}

}  // namespace host
