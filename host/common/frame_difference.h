// Where two pictures differ, so that a front end shows only that part again:
// a blinking cursor is a few pixels of a frame.
#pragma once

#include "pc/render.h"

namespace host {

struct FrameArea {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// The bounding box of the pixels in which two frames of one size differ;
// empty when they are the same.
FrameArea ChangedArea(const pc::RgbFrame& a, const pc::RgbFrame& b);

}  // namespace host
