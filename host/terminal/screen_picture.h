// What the modelled display shows, as terminal cells: a code page 437
// character with a foreground and a background colour each.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine.h"
#include "pc/render.h"

namespace host {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct TermCell {
  std::uint8_t ch = ' ';  // code page 437
  Rgb fg, bg;
  bool operator==(const TermCell&) const = default;
};

// A block of cells and where it goes in the terminal (0-based).
struct TermPicture {
  int left = 0, top = 0;
  int width = 0, height = 0;
  std::vector<TermCell> cells;  // row by row
  bool cursor_visible = false;
  int cursor_x = 0, cursor_y = 0;  // within the picture
  bool blinking = false;           // some cell changes with the blink phase
  TermCell& at(int x, int y) { return cells[static_cast<std::size_t>(y * width + x)]; }
  const TermCell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * width + x)]; }
};

inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// The text page in view, 80x25, for the frame just completed. The view
// follows the start address by whole rows: the preset row scan picks the
// nearest row. A cell's colours are the averages of its foreground and its
// background over the 16 scan lines it covers, each line coloured with the
// DAC as it stood for that line, so a palette change down the screen shows
// as a gradient. Characters blinking in their off phase show as background;
// the hardware cursor, when it is on and in view, is given as the cursor.
void TextPicture(const pc::Machine& machine, TermPicture& out);

// A rendered mode 0x13 frame (320x200) fitted to `columns` x `rows` cells at
// the display's 4:3, two pixels a cell as the upper half block (foreground
// the upper pixel, background the lower), centred. Each terminal pixel is the
// average of the frame's pixels it covers, by area. However large the
// terminal, the picture is at most kMaxPictureColumns x kMaxPictureRows
// cells, a cell a pixel across.
inline constexpr int kMaxPictureColumns = 320;
inline constexpr int kMaxPictureRows = 120;
void GraphicsPicture(const pc::RgbFrame& frame, int columns, int rows, TermPicture& out);

}  // namespace host
