// A run of the program on keys made beforehand, held on the screen they lead
// to: how an application file is shown as the form itself. Until then the
// frames are the program's; once held, the keys of whoever looks at it do
// not go to the program but say where to go next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct Showing {
  // What is shown (a file's name), in UTF-8, fit for a title: Printable.
  std::string title;
  // Each group is pressed once the screen has settled waiting for a key; the
  // run is held once it has settled after the last.
  std::vector<std::vector<std::uint16_t>> keys;
};

// What a key pressed on a held showing (or on its way there) asks for.
enum class ShowingAction : std::uint8_t { kNone, kNext, kPrevious, kLeave };
// Esc leaves; Left, Up, Page Up (the grey keys or the keypad's without Num
// Lock) and Backspace go back one; any other key goes on to the next.
ShowingAction ActionForKey(std::uint16_t word);

// A screen that never settles is not waited for longer than this many
// frames, by a showing as by a headless script's `settle`.
inline constexpr std::uint64_t kSettleFrameLimit = 10000;

// Settled as a headless script's `settle` is: a whole frame with nothing on
// screen changed, spent waiting for a key with none left to take.
bool ScreenSettled(const pc::Machine& machine);

// Presses a showing's keys into a machine frame by frame.
class ShowingDriver {
 public:
  explicit ShowingDriver(const Showing& showing) : showing_(&showing) {}
  // The machine's frame hook, before anything else looks at the frame.
  // True once the showing is held.
  bool OnFrame(pc::Machine& machine);
  bool held() const { return held_; }

 private:
  const Showing* showing_;
  std::size_t next_ = 0;
  std::uint64_t frames_waited_ = 0;
  bool held_ = false;
};

// The title for showing `index` of `count`, with what the keys do.
std::string ShowingTitle(const Showing& showing, std::size_t index, std::size_t count);

}  // namespace host
