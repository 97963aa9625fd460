// The pictures of a screen that only blinks. A text screen that nothing
// writes to shows one of four pictures, one for each pair of the cursor's
// and the characters' blink phases; once a phase has been rendered, turning
// to it again is a copy of the few pixels it differs in (the cursor's cell,
// the blinking characters), not a whole frame rendered and compared anew.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/common/frame_difference.h"
#include "pc/machine.h"
#include "pc/render.h"

namespace host {

// Which of those pictures the machine's frame shows: its cursor's and its
// characters' blink phases in text mode, 0 in graphics (nothing blinks).
int BlinkPhase(const pc::Machine& machine);

class BlinkPictures {
 public:
  static constexpr int kPhases = 4;

  // The screen has changed: the pictures known are of another screen.
  void Forget();
  // `picture` is phase `phase` of the screen now, rendered in a frame that
  // changed nothing, so that the frames after it show it again in that phase
  // until the screen changes. The picture a caller keeps is `picture` from
  // now on, until it is given to Turn().
  void Learn(int phase, const pc::RgbFrame& picture);
  // With the picture of `phase` known: `picture`, the one last learned or
  // turned to, is made that of `phase`, and *area is where it may differ.
  // False, `picture` untouched, when that phase of this screen is not known.
  bool Turn(int phase, pc::RgbFrame& picture, FrameArea* area);

 private:
  struct Patch {
    bool known = false;
    FrameArea area;                  // where this phase differs from the base
    std::vector<std::uint8_t> rgb;   // its pixels there, row by row
  };
  static void Copy(const pc::RgbFrame& from, const FrameArea& area, std::uint8_t* to);
  static void Paste(const std::uint8_t* from, const FrameArea& area, pc::RgbFrame& to);

  // The first phase learned of this screen, whole; the others as patches on
  // it.
  pc::RgbFrame base_;
  bool have_base_ = false;
  std::array<Patch, kPhases> patches_;
  int current_ = 0;  // the phase the caller's picture shows
};

}  // namespace host
