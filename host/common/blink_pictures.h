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
  // until the screen changes. `before` is the picture the caller showed until
  // now, the one last learned or turned to (the same object as `picture`
  // where that was rendered into and kept as it was). The picture a caller
  // keeps is `picture` from now on, until it is given to Turn().
  void Learn(int phase, const pc::RgbFrame& picture, const pc::RgbFrame& before);
  // With the picture of `phase` known: `picture`, the one last learned or
  // turned to, is made that of `phase`, and *area is where it may differ.
  // False, `picture` untouched, when that phase of this screen is not known.
  bool Turn(int phase, pc::RgbFrame& picture, FrameArea* area);
  // The bytes of pixels kept: patches, never a whole picture.
  std::size_t kept_bytes() const;

 private:
  // The first phase learned of a screen is the one the others are told
  // from; none of it is kept whole. Each other phase is kept as a patch
  // where it differs from the first: its own pixels and the first's there,
  // so that a turn puts back the first's pixels where the phase left
  // differed and then the new phase's own.
  struct Patch {
    bool known = false;
    FrameArea area;                    // where this phase differs from the first
    std::vector<std::uint8_t> own;     // its pixels there, row by row
    std::vector<std::uint8_t> first;   // the first phase's pixels there
  };
  static void Copy(const pc::RgbFrame& from, const FrameArea& area, std::uint8_t* to);
  static void Paste(const std::uint8_t* from, const FrameArea& area, pc::RgbFrame& to);
  // Learns `picture` as a phase not known yet: `before` shows phase
  // current_.
  void LearnAnother(Patch& patch, const pc::RgbFrame& picture, const pc::RgbFrame& before);

  int width_ = 0, height_ = 0;
  bool have_first_ = false;
  std::array<Patch, kPhases> patches_;
  int current_ = 0;  // the phase the caller's picture shows
};

}  // namespace host
