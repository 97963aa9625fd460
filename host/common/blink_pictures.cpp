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
  if (!have_base_) return;
  have_base_ = false;
  for (Patch& p : patches_) p.known = false;
}

void BlinkPictures::Learn(int phase, const pc::RgbFrame& picture) {
  if (phase < 0 || phase >= kPhases || picture.width <= 0 || picture.height <= 0) {
    Forget();
    return;
  }
  Patch& patch = patches_[static_cast<std::size_t>(phase)];
  if (!have_base_ || base_.width != picture.width || base_.height != picture.height) {
    Forget();
    base_.width = picture.width;
    base_.height = picture.height;
    base_.rgb = picture.rgb;
    have_base_ = true;
    patch.known = true;
    patch.area = FrameArea{};
    patch.rgb.clear();
  } else if (!patch.known) {
    patch.known = true;
    patch.area = ChangedArea(picture, base_);
    patch.rgb.resize(static_cast<std::size_t>(patch.area.w) * static_cast<std::size_t>(patch.area.h) * 3);
    Copy(picture, patch.area, patch.rgb.data());
  }
  current_ = phase;
}

bool BlinkPictures::Turn(int phase, pc::RgbFrame& picture, FrameArea* area) {
  *area = FrameArea{};
  if (!have_base_ || phase < 0 || phase >= kPhases || !patches_[static_cast<std::size_t>(phase)].known ||
      picture.width != base_.width || picture.height != base_.height) {
    return false;
  }
  if (phase == current_) return true;
  const Patch& from = patches_[static_cast<std::size_t>(current_)];
  const Patch& to = patches_[static_cast<std::size_t>(phase)];
  // Back to the base where the old phase differed from it, then the new
  // phase's own pixels.
  if (!from.area.empty()) {
    for (int y = from.area.y; y < from.area.y + from.area.h; ++y) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(base_.width) +
                              static_cast<std::size_t>(from.area.x)) * 3;
      std::memcpy(picture.rgb.data() + at, base_.rgb.data() + at, static_cast<std::size_t>(from.area.w) * 3);
    }
  }
  if (!to.area.empty()) Paste(to.rgb.data(), to.area, picture);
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
