#include "host/common/showing.h"


namespace host {

ShowingAction ActionForKey(std::uint16_t word) {
  const auto scan = static_cast<std::uint8_t>(word >> 8);
  const auto character = static_cast<std::uint8_t>(word & 0xFF);
  if (character == 0x1B) return ShowingAction::kLeave;
  if (word == 0x0E08) return ShowingAction::kPrevious;  // Backspace
  // Left, Up and Page Up, of the grey block or the keypad without Num Lock
  // (a keypad digit types its character and goes on, as any key does).
  const bool cursor_key = character == 0 || character == 0xE0;
  if (cursor_key && (scan == 0x4B || scan == 0x48 || scan == 0x49)) return ShowingAction::kPrevious;
  return ShowingAction::kNext;
}

bool ScreenSettled(const pc::Machine& machine) {
  return !machine.last_frame_changed() && machine.waiting_for_key();
}

bool ShowingDriver::OnFrame(pc::Machine& machine) {
  if (held_) return true;
  // A program that never settles is not waited for longer than a script's
  // `settle` would be.
  if (!ScreenSettled(machine) && ++frames_waited_ < kSettleFrameLimit) return false;
  frames_waited_ = 0;
  if (next_ >= showing_->keys.size()) {
    held_ = true;
    return true;
  }
  for (const std::uint16_t word : showing_->keys[next_]) machine.PressKey(word);
  ++next_;
  return false;
}

std::string ShowingTitle(const Showing& showing, std::size_t index, std::size_t count) {
  std::string title = showing.title;
  if (count > 1) title += " (" + std::to_string(index + 1) + " of " + std::to_string(count) + ")";
  const bool last = index + 1 >= count;
  title += " - ";
  if (!last) title += "any key: next, ";
  if (index > 0) title += "Left: back, ";
  title += last ? "any key or Esc: leave" : "Esc: leave";
  return title;
}

}  // namespace host
