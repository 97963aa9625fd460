// What the text mode shows of the machine in the frame being drawn: the one
// place that knows the blink phases, the cursor rule and how a view runs off
// the end of the text page. The renderer, the terminal's picture and the text
// dump all draw from it.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace pc {

// The VGA's text mode turns by itself, counted in completed frames: the
// cursor every 16 frames (on for the first 16 of every 32), blinking
// characters every 32 (their foreground off for the second 32 of every 64).
inline constexpr std::uint64_t kCursorBlinkFrames = 16;
inline constexpr std::uint64_t kCharacterBlinkFrames = 32;

// Whether the screen can turn by itself: the cursor and blinking characters
// of video mode 3. Mode 0x13's picture changes only when it is written to.
inline bool TextBlinks(const Machine& machine) { return machine.video_mode() == 3; }

// Whether a frame's picture may differ from the one before it: the frame
// changed what is shown, or the frame before did, since a colour changed
// part-way down a frame shows on the lines above only in the next.
inline bool PictureMayDiffer(bool changed, bool previous_changed) { return changed || previous_changed; }

struct TextView {
  // 32 KB of character/attribute pairs; a view that runs off the end of
  // them continues at their start.
  static constexpr unsigned kCells = 0x4000;
  static constexpr unsigned kCellMask = kCells - 1;
  static constexpr unsigned kColumns = 80;

  const std::uint8_t* memory;
  unsigned start;   // cell of the top row's first character
  int row_scan;     // the top row's first scan line shown
  // A blinking character in its off phase (kCharacterBlinkFrames) has its
  // foreground shown as background.
  bool blink_off;
  // CR0A bit 5 turns the cursor off; a start after the end shows none on a
  // VGA. It blinks twice as fast as characters (kCursorBlinkFrames; 86Box,
  // DOSBox Staging: count & 16).
  bool cursor_enabled;
  bool cursor_on;   // enabled and in its on phase
  int cursor_first, cursor_last;  // its scan lines in the cell
  unsigned cursor_cell;

  // The cell `offset` cells on from the top row's first.
  unsigned Cell(unsigned offset) const { return (start + offset) & kCellMask; }
  std::uint8_t Char(unsigned cell) const { return memory[2 * cell]; }
  std::uint8_t Attr(unsigned cell) const { return memory[2 * cell + 1]; }
  // The colour a cell's character is drawn in, blink applied.
  static std::uint8_t Background(std::uint8_t attr) { return static_cast<std::uint8_t>((attr >> 4) & 7); }
  std::uint8_t Foreground(std::uint8_t attr) const {
    return blink_off && (attr & 0x80) ? Background(attr) : static_cast<std::uint8_t>(attr & 15);
  }
  // How far the cursor is past cell `from`, wrapping with the page.
  unsigned CursorOffsetFrom(unsigned from) const { return (cursor_cell - from) & kCellMask; }
};

inline TextView ViewOfText(const Machine& machine) {
  TextView v;
  v.memory = machine.text_memory();
  v.start = machine.shown_start_address() & TextView::kCellMask;
  v.row_scan = machine.shown_row_scan() & 0x1F;
  const std::uint64_t frame = machine.frames_completed();
  v.blink_off = (frame & kCharacterBlinkFrames) != 0;
  const std::uint8_t cursor_start = machine.crtc(0x0A);
  v.cursor_first = cursor_start & 0x1F;
  v.cursor_last = machine.crtc(0x0B) & 0x1F;
  v.cursor_enabled = (cursor_start & 0x20) == 0 && v.cursor_first <= v.cursor_last;
  v.cursor_on = v.cursor_enabled && (frame & kCursorBlinkFrames) == 0;
  v.cursor_cell = machine.cursor_location() & TextView::kCellMask;
  return v;
}

}  // namespace pc
