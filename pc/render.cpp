#include "pc/render.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "pc/font.h"

namespace pc {
namespace {

constexpr int kTextWidth = 720;
constexpr int kTextHeight = 400;
constexpr int kColumns = 80;
constexpr int kCellBytes = 9 * 3;           // 9 dots of RGB
constexpr int kTextLineBytes = kTextWidth * 3;
constexpr unsigned kTextCellMask = 0x3FFF;  // 32 KB of character/attribute pairs
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr unsigned kPlaneMask = 0xFFFF;     // 64 KB a plane

// Half a cell row: 16 bytes worked on at once (SSE2 or NEON where there is
// one; GCC and Clang vector extension).
using Vec16 = std::uint8_t __attribute__((vector_size(16)));

// One cell's row of 27 RGB bytes, padded to 32.
struct CellRow {
  Vec16 lo, hi;
};

// What can be worked out once, for all frames.
struct Tables {
  // masks[c][r]: row r of character c as a byte mask over the cell's RGB
  // bytes, 0xFF where a dot is set. Nine dots wide: with line graphics on
  // (mode 3's attribute mode control 0x0C) the 9th repeats the 8th for
  // 0xC0-0xDF so box-drawing lines join up; for every other character it is
  // background.
  CellRow masks[256][16];

  Tables() {
    for (int ch = 0; ch < 256; ++ch) {
      for (int row = 0; row < 16; ++row) {
        const unsigned bits = kVgaFont[ch][row];
        std::uint8_t bytes[32] = {};
        for (int dot = 0; dot < 9; ++dot) {
          const unsigned source = dot < 8 ? dot : (ch >= 0xC0 && ch <= 0xDF ? 7 : 8);
          if (source < 8 && (bits & (0x80u >> source))) std::memset(bytes + 3 * dot, 0xFF, 3);
        }
        std::memcpy(&masks[ch][row], bytes, sizeof bytes);
      }
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The 8-bit RGB of a DAC entry repeated over a cell row: a cell filled with
// one colour.
CellRow FillPattern(const DacColor& c) {
  const std::uint8_t rgb[3] = {Widen6(c.r), Widen6(c.g), Widen6(c.b)};
  std::uint8_t bytes[32];
  for (int i = 0; i < 32; ++i) bytes[i] = rgb[i % 3];
  CellRow pattern;
  std::memcpy(&pattern, bytes, sizeof bytes);
  return pattern;
}

// A cell's colours for a run of lines: its background pattern and the
// difference to its foreground.
struct CellColours {
  CellRow background, difference;
};

// One cell down `lines` scan lines from `dst`, glyph rows from `mask` on.
// The second store of each row writes kTail bytes: 16 runs 5 bytes into the
// next cell, which overwrites them later; a line's last cell must not spill
// past the picture.
template <std::size_t kTail>
void DrawCellColumn(const CellColours& colours, const CellRow* mask, int lines,
                    std::uint8_t* dst) {
  const CellColours c = colours;
  for (int i = 0; i < lines; ++i, dst += kTextLineBytes) {
    const Vec16 lo = c.background.lo ^ (c.difference.lo & mask[i].lo);
    const Vec16 hi = c.background.hi ^ (c.difference.hi & mask[i].hi);
    std::memcpy(dst, &lo, 16);
    std::memcpy(dst + 16, &hi, kTail);
  }
}

// Walks a frame's DAC changes line by line.
class LinePalette {
 public:
  explicit LinePalette(const FramePalette& palette)
      : dac_(palette.start), changes_(palette.changes) {}

  // Brings the DAC to what `line` shows; true if anything changed.
  bool AdvanceTo(int line) {
    bool changed = false;
    while (next_ < changes_.size() && changes_[next_].line <= line) {
      const DacChange& change = changes_[next_++];
      dac_[change.index] = change.color;
      changed = true;
    }
    return changed;
  }
  const std::array<DacColor, 256>& dac() const { return dac_; }
  // The first line after those applied at which the colours change again.
  int NextChangeLine() const {
    return next_ < changes_.size() ? changes_[next_].line : std::numeric_limits<int>::max();
  }

 private:
  std::array<DacColor, 256> dac_;
  const std::vector<DacChange>& changes_;
  std::size_t next_ = 0;
};

void RenderText(const Machine& machine, std::uint8_t* out) {
  const Tables& tables = GetTables();
  const std::uint8_t* memory = machine.text_memory();

  const unsigned start = machine.shown_start_address();
  const int row_scan = machine.shown_row_scan() & 0x1F;
  const std::uint64_t frame = machine.frames_completed();

  // Text colours of each attribute for this frame. A blinking character in
  // its off phase (the second 32 of every 64 frames) has its foreground shown
  // as background, which leaves the whole cell background.
  const bool blink_off = (frame & 32) != 0;
  std::uint8_t foreground[256], background[256];
  for (unsigned attr = 0; attr < 256; ++attr) {
    background[attr] = static_cast<std::uint8_t>((attr >> 4) & 7);
    foreground[attr] =
        blink_off && (attr & 0x80) ? background[attr] : static_cast<std::uint8_t>(attr & 15);
  }

  // The cursor blinks twice as fast: on for the first 16 of every 32 frames.
  // CR0A bit 5 turns it off; a start after the end shows none on VGA.
  const std::uint8_t cursor_start_reg = machine.crtc(0x0A);
  const int cursor_first = cursor_start_reg & 0x1F;
  const int cursor_last = machine.crtc(0x0B) & 0x1F;
  const bool cursor_on =
      (frame & 16) == 0 && (cursor_start_reg & 0x20) == 0 && cursor_first <= cursor_last;
  const unsigned cursor_cell = machine.cursor_location() & kTextCellMask;

  LinePalette palette(machine.frame_palette());
  // A pattern per text colour, and the DAC colour it was made from: a raster
  // effect may change an entry on every line, and only the rows showing that
  // colour need their cells' colours worked out again.
  CellRow patterns[16];
  std::array<DacColor, 16> pattern_colours{};
  bool have_patterns = false;
  std::uint8_t wrapped[2 * kColumns];
  CellColours colours[kColumns];  // of the row being drawn

  // A text row at a time, and within it a cell at a time down all its scan
  // lines, so a cell's colours are looked up once for up to 16 lines. A DAC
  // change within the row splits it into runs of lines drawn alike.
  int line = 0;
  while (line < kTextHeight) {
    const int text_row = (row_scan + line) >> 4;
    const int row_end = std::min(kTextHeight, (text_row + 1) * 16 - row_scan);
    const unsigned row_base =
        (start + static_cast<unsigned>(text_row) * kColumns) & kTextCellMask;
    // A row that runs off the end of text memory continues at its start.
    const std::uint8_t* cells = memory + 2 * row_base;
    if (row_base + kColumns > kTextCellMask + 1) {
      for (unsigned x = 0; x < kColumns; ++x) {
        const unsigned cell = (row_base + x) & kTextCellMask;
        wrapped[2 * x] = memory[2 * cell];
        wrapped[2 * x + 1] = memory[2 * cell + 1];
      }
      cells = wrapped;
    }
    unsigned row_colours = 0;  // bit per text colour the row shows
    for (int x = 0; x < kColumns; ++x) {
      const std::uint8_t attr = cells[2 * x + 1];
      row_colours |= 1u << foreground[attr] | 1u << background[attr];
    }

    for (int run = line; run < row_end;) {
      palette.AdvanceTo(run);
      unsigned changed = 0;
      for (std::size_t colour = 0; colour < 16; ++colour) {
        const DacColor& c = palette.dac()[kTextAttributePalette[colour]];
        if (!have_patterns || c != pattern_colours[colour]) {
          pattern_colours[colour] = c;
          patterns[colour] = FillPattern(c);
          changed |= 1u << colour;
        }
      }
      have_patterns = true;
      if (run == line || (changed & row_colours) != 0) {
        for (int x = 0; x < kColumns; ++x) {
          const std::uint8_t attr = cells[2 * x + 1];
          const CellRow& fg = patterns[foreground[attr]];
          const CellRow& bg = patterns[background[attr]];
          colours[x].background = bg;
          colours[x].difference.lo = fg.lo ^ bg.lo;
          colours[x].difference.hi = fg.hi ^ bg.hi;
        }
      }
      const int run_end = std::min(row_end, palette.NextChangeLine());
      const int first_glyph_row = (row_scan + run) & 15;
      const int lines = run_end - run;

      std::uint8_t* const run_out = out + static_cast<std::ptrdiff_t>(run) * kTextLineBytes;
      for (int x = 0; x < kColumns - 1; ++x) {
        DrawCellColumn<16>(colours[x], tables.masks[cells[2 * x]] + first_glyph_row, lines,
                           run_out + x * kCellBytes);
      }
      DrawCellColumn<kCellBytes - 16>(colours[kColumns - 1],
                                      tables.masks[cells[2 * (kColumns - 1)]] + first_glyph_row,
                                      lines, run_out + (kColumns - 1) * kCellBytes);

      // The cursor: its scan lines in the cell's foreground colour, across
      // all nine dots.
      const unsigned cursor_x = (cursor_cell - row_base) & kTextCellMask;
      if (cursor_on && cursor_x < kColumns) {
        const CellRow& fg = patterns[cells[2 * cursor_x + 1] & 15];
        for (int l = run; l < run_end; ++l) {
          const int glyph_row = (row_scan + l) & 15;
          if (glyph_row < cursor_first || glyph_row > cursor_last) continue;
          std::memcpy(out + static_cast<std::ptrdiff_t>(l) * kTextLineBytes + cursor_x * kCellBytes,
                      &fg, kCellBytes);
        }
      }
      run = run_end;
    }
    line = row_end;
  }
}

void RenderGraphics(const Machine& machine, std::uint8_t* out) {
  // Unchained 256 colours: pixel x of a row is in plane x mod 4, 4 pixels to a
  // byte address. Each row is scanned twice; the first of its two lines
  // chooses its colours.
  const std::uint8_t* planes[4] = {machine.plane(0), machine.plane(1), machine.plane(2),
                                   machine.plane(3)};
  const unsigned start = machine.shown_start_address();
  LinePalette palette(machine.frame_palette());
  std::uint8_t rgb[256][4];
  bool rebuild = true;

  for (int y = 0; y < kGraphicsHeight; ++y) {
    rebuild |= palette.AdvanceTo(2 * y);
    if (rebuild) {
      for (std::size_t i = 0; i < 256; ++i) {
        const DacColor& c = palette.dac()[i];
        rgb[i][0] = Widen6(c.r);
        rgb[i][1] = Widen6(c.g);
        rgb[i][2] = Widen6(c.b);
        rgb[i][3] = 0;
      }
      rebuild = false;
    }
    const unsigned row_base = start + static_cast<unsigned>(y) * (kGraphicsWidth / 4);
    std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y) * kGraphicsWidth * 3;
    // 4-byte stores, each overwritten by the next pixel's, except at the end
    // of a row.
    for (int q = 0; q < kGraphicsWidth / 4; ++q) {
      const unsigned address = (row_base + static_cast<unsigned>(q)) & kPlaneMask;
      std::memcpy(dst + 0, rgb[planes[0][address]], 4);
      std::memcpy(dst + 3, rgb[planes[1][address]], 4);
      std::memcpy(dst + 6, rgb[planes[2][address]], 4);
      if (q < kGraphicsWidth / 4 - 1) {
        std::memcpy(dst + 9, rgb[planes[3][address]], 4);
      } else {
        std::memcpy(dst + 9, rgb[planes[3][address]], 3);
      }
      dst += 12;
    }
  }
}

}  // namespace

void RenderFrame(const Machine& machine, RgbFrame& out) {
  const bool graphics = machine.video_mode() == 0x13;
  const int width = graphics ? kGraphicsWidth : kTextWidth;
  const int height = graphics ? kGraphicsHeight : kTextHeight;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (graphics) {
    RenderGraphics(machine, out.rgb.data());
  } else {
    RenderText(machine, out.rgb.data());
  }
}

}  // namespace pc
