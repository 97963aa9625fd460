#include "pc/render.h"

#include <algorithm>
#include <bit>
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
  // Characters with no dot set in any row (space, 0x00, 0xFF): such a cell
  // shows its background only.
  bool blank[256];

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
      blank[ch] = true;
      for (int row = 0; row < 16; ++row) blank[ch] = blank[ch] && kVgaFont[ch][row] == 0;
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The 8-bit RGB of a DAC entry repeated over a cell row: a cell filled with
// one colour. Byte 16 is the sixth dot's green.
CellRow FillPattern(const DacColor& c) {
  const std::uint8_t r = Widen6(c.r), g = Widen6(c.g), b = Widen6(c.b);
  return CellRow{Vec16{r, g, b, r, g, b, r, g, b, r, g, b, r, g, b, r},
                 Vec16{g, b, r, g, b, r, g, b, r, g, b, r, g, b, r, g}};
}

// The text colours (bit per colour) that show DAC entry i.
struct EntryColours {
  std::uint16_t of[256] = {};
  constexpr EntryColours() {
    for (unsigned colour = 0; colour < 16; ++colour) {
      std::uint16_t& bits = of[kTextAttributePalette[colour]];
      bits = static_cast<std::uint16_t>(bits | 1u << colour);
    }
  }
};
constexpr EntryColours kEntryColours;

// A cell's colours for a run of lines: its background pattern and the
// difference to its foreground.
struct CellColours {
  CellRow background, difference;
};

// How a cell row's second 16 bytes are stored. kSpill: all of them, 5 bytes
// into the next cell, which overwrites them later. kKeepNext: the next cell
// is drawn already, so its 5 bytes are read back and kept. kLast: the line's
// last cell, which must not reach past the picture, stores just its 11.
enum class Tail { kSpill, kKeepNext, kLast };

// One cell down `lines` scan lines from `dst`, glyph rows from `mask` on.
// Inlined into each loop that draws cells, so the colours stay in registers.
template <Tail kTail>
inline __attribute__((always_inline)) void DrawCellColumn(const CellColours& colours,
                                                          const CellRow* mask, int lines,
                                                          std::uint8_t* dst) {
  constexpr std::uint8_t k = 0xFF;
  constexpr Vec16 kOwnBytes = {k, k, k, k, k, k, k, k, k, k, k, 0, 0, 0, 0, 0};
  const CellColours c = colours;
  for (int i = 0; i < lines; ++i, dst += kTextLineBytes) {
    const Vec16 lo = c.background.lo ^ (c.difference.lo & mask[i].lo);
    Vec16 hi = c.background.hi ^ (c.difference.hi & mask[i].hi);
    std::memcpy(dst, &lo, 16);
    if constexpr (kTail == Tail::kSpill) {
      std::memcpy(dst + 16, &hi, 16);
    } else if constexpr (kTail == Tail::kKeepNext) {
      Vec16 next;
      std::memcpy(&next, dst + 16, 16);
      hi = (hi & kOwnBytes) | (next & ~kOwnBytes);
      std::memcpy(dst + 16, &hi, 16);
    } else {
      std::memcpy(dst + 16, &hi, kCellBytes - 16);
    }
  }
}

// Walks a frame's DAC changes line by line.
class LinePalette {
 public:
  explicit LinePalette(const FramePalette& palette)
      : dac_(palette.start), changes_(palette.changes) {}

  // Brings the DAC to what `line` shows; true if anything changed. The
  // entries changed are the changes from the earlier applied() on.
  bool AdvanceTo(int line) {
    bool changed = false;
    while (next_ < changes_.size() && changes_[next_].line <= line) {
      const DacChange& change = changes_[next_++];
      dac_[change.index] = change.color;
      changed = true;
    }
    return changed;
  }
  std::size_t applied() const { return next_; }
  std::size_t changes() const { return changes_.size(); }
  const DacChange& change(std::size_t i) const { return changes_[i]; }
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
  // A pattern per text colour. A raster effect may change an entry on every
  // line; only the patterns of the colours showing that entry are made again.
  CellRow patterns[16];
  for (std::size_t colour = 0; colour < 16; ++colour) {
    patterns[colour] = FillPattern(palette.dac()[kTextAttributePalette[colour]]);
  }
  // Brings the palette to `line`, making again the patterns it changed; gives
  // the text colours changed (bit per colour).
  auto apply_changes = [&](int to_line) {
    const std::size_t first_change = palette.applied();
    if (!palette.AdvanceTo(to_line)) return 0u;
    unsigned touched = 0;
    for (std::size_t i = first_change; i < palette.applied(); ++i) {
      touched |= kEntryColours.of[palette.change(i).index];
    }
    for (unsigned left = touched; left != 0; left &= left - 1) {
      const int colour = std::countr_zero(left);
      patterns[colour] = FillPattern(palette.dac()[kTextAttributePalette[colour]]);
    }
    return touched;
  };

  // The row being drawn: its cells' glyphs, and the few pairs of foreground
  // and background it shows with each cell's pair; a pair's colours are
  // worked out once a run of lines, not once a cell.
  std::uint8_t wrapped[2 * kColumns];
  const CellRow* cell_glyph[kColumns];
  std::uint8_t cell_pair[kColumns];
  std::uint8_t pair_foreground[kColumns], pair_background[kColumns];
  std::uint16_t pair_shows[kColumns];  // bit per text colour
  CellColours pair_colours[kColumns];
  std::uint8_t pair_of[256];  // by foreground * 16 + background
  int pairs = 0;
  // The pairs that show any of `colours` (bit per colour).
  auto set_pair_colours = [&](unsigned colours) {
    for (int p = 0; p < pairs; ++p) {
      if ((pair_shows[p] & colours) == 0) continue;
      const CellRow& fg = patterns[pair_foreground[p]];
      const CellRow& bg = patterns[pair_background[p]];
      pair_colours[p] = CellColours{bg, CellRow{fg.lo ^ bg.lo, fg.hi ^ bg.hi}};
    }
  };
  // The row's cells that are drawn run by run, by how they end (see Tail).
  std::uint8_t split_spill[kColumns], split_keep[kColumns];
  int split_spills = 0, split_keeps = 0;
  bool split_last = false;

  // A text row at a time, and within it a cell at a time down all its scan
  // lines, so a cell's colours are looked up once for up to 16 lines. A DAC
  // change within the row splits the cells that show a changed colour into
  // runs of lines drawn alike.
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
    std::memset(pair_of, 0xFF, sizeof pair_of);
    pairs = 0;
    for (int x = 0; x < kColumns; ++x) {
      const std::uint8_t attr = cells[2 * x + 1];
      const unsigned key = foreground[attr] * 16u + background[attr];
      if (pair_of[key] == 0xFF) {
        pair_foreground[pairs] = foreground[attr];
        pair_background[pairs] = background[attr];
        pair_shows[pairs] = static_cast<std::uint16_t>(1u << foreground[attr] | 1u << background[attr]);
        pair_of[key] = static_cast<std::uint8_t>(pairs++);
      }
      cell_pair[x] = pair_of[key];
      cell_glyph[x] = tables.masks[cells[2 * x]];
    }

    // The colours as the row's first line shows them, and those that change
    // further down the row.
    apply_changes(line);
    set_pair_colours(0xFFFF);
    unsigned changing = 0;
    for (std::size_t i = palette.applied(); i < palette.changes() && palette.change(i).line < row_end; ++i) {
      changing |= kEntryColours.of[palette.change(i).index];
    }

    // A cell that shows none of the changing colours is drawn down the whole
    // row now. It shows its foreground only where its glyph has dots and the
    // foreground differs from the background.
    bool split[kColumns + 1];
    split[kColumns] = false;
    for (int x = 0; x < kColumns; ++x) {
      const std::uint8_t attr = cells[2 * x + 1];
      unsigned shown = 1u << background[attr];
      if (!tables.blank[cells[2 * x]] && foreground[attr] != background[attr]) {
        shown |= 1u << foreground[attr];
      }
      split[x] = (shown & changing) != 0;
    }
    split_spills = split_keeps = 0;
    split_last = split[kColumns - 1];
    std::uint8_t* const row_out = out + static_cast<std::ptrdiff_t>(line) * kTextLineBytes;
    const int first_glyph_row = (row_scan + line) & 15;
    for (int x = 0; x < kColumns - 1; ++x) {
      if (!split[x]) {
        DrawCellColumn<Tail::kSpill>(pair_colours[cell_pair[x]], cell_glyph[x] + first_glyph_row,
                                     row_end - line, row_out + x * kCellBytes);
      } else if (split[x + 1]) {
        split_spill[split_spills++] = static_cast<std::uint8_t>(x);
      } else {
        split_keep[split_keeps++] = static_cast<std::uint8_t>(x);
      }
    }
    if (!split_last) {
      DrawCellColumn<Tail::kLast>(pair_colours[cell_pair[kColumns - 1]],
                                  cell_glyph[kColumns - 1] + first_glyph_row, row_end - line,
                                  row_out + (kColumns - 1) * kCellBytes);
    }

    // The split cells, run by run: those that spill into a split neighbour
    // first, as it is drawn after them; then those next to a whole cell.
    for (int run = line; run < row_end;) {
      if (const unsigned touched = apply_changes(run)) set_pair_colours(touched);
      const int run_end = std::min(row_end, palette.NextChangeLine());
      const int glyph_row = (row_scan + run) & 15;
      const int lines = run_end - run;
      std::uint8_t* const run_out = out + static_cast<std::ptrdiff_t>(run) * kTextLineBytes;
      for (int i = 0; i < split_spills; ++i) {
        const int x = split_spill[i];
        DrawCellColumn<Tail::kSpill>(pair_colours[cell_pair[x]], cell_glyph[x] + glyph_row, lines,
                                     run_out + x * kCellBytes);
      }
      for (int i = 0; i < split_keeps; ++i) {
        const int x = split_keep[i];
        DrawCellColumn<Tail::kKeepNext>(pair_colours[cell_pair[x]], cell_glyph[x] + glyph_row, lines,
                                        run_out + x * kCellBytes);
      }
      if (split_last) {
        DrawCellColumn<Tail::kLast>(pair_colours[cell_pair[kColumns - 1]],
                                    cell_glyph[kColumns - 1] + glyph_row, lines,
                                    run_out + (kColumns - 1) * kCellBytes);
      }

      // The cursor: its scan lines in the cell's foreground colour, across
      // all nine dots.
      const unsigned cursor_x = (cursor_cell - row_base) & kTextCellMask;
      if (cursor_on && cursor_x < kColumns) {
        const CellRow& fg = patterns[cells[2 * cursor_x + 1] & 15];
        for (int l = run; l < run_end; ++l) {
          const int cursor_row = (row_scan + l) & 15;
          if (cursor_row < cursor_first || cursor_row > cursor_last) continue;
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
