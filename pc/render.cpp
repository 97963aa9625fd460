#include "pc/render.h"

#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "pc/font.h"
#include "pc/text_view.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {
namespace {

constexpr int kTextWidth = 720;
constexpr int kTextHeight = 400;
constexpr int kColumns = 80;
constexpr int kCellBytes = 9 * 3;           // 9 dots of RGB
constexpr int kTextLineBytes = kTextWidth * 3;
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

// What can be worked out once, for all frames, small enough to stay in the
// first-level cache while a frame is drawn.
struct Tables {
  // rows[c][r]: row r of character c as nine dots d, the leftmost in bit 8,
  // kept as the byte offset of dots[d]. With line graphics on (mode 3's
  // attribute mode control 0x0C) the 9th repeats the 8th for 0xC0-0xDF so
  // box-drawing lines join up; for every other character it is background.
  std::uint16_t rows[256][16];
  // dots[d]: nine dots `d` as a byte mask over a cell row's RGB bytes, 0xFF
  // where a dot is set.
  CellRow dots[512];

  Tables() {
    for (int ch = 0; ch < 256; ++ch) {
      for (int row = 0; row < 16; ++row) {
        const unsigned bits = kVgaFont[ch][row];
        const bool ninth = ch >= 0xC0 && ch <= 0xDF && (bits & 1) != 0;
        rows[ch][row] = static_cast<std::uint16_t>((bits << 1 | (ninth ? 1 : 0)) * sizeof(CellRow));
      }
    }
    for (unsigned d = 0; d < 512; ++d) {
      std::uint8_t bytes[32] = {};
      for (int dot = 0; dot < 9; ++dot) {
        if (d & (0x100u >> dot)) std::memset(bytes + 3 * dot, 0xFF, 3);
      }
      std::memcpy(&dots[d], bytes, sizeof bytes);
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// The 8-bit RGB of a DAC entry repeated over a cell row: a cell filled with
// one colour. Byte 16 is the sixth dot's green; the 5 bytes of padding are
// zero, so a drawn cell's padding is too.
CellRow FillPattern(const DacColor& c) {
  const std::uint8_t r = Widen6(c.r), g = Widen6(c.g), b = Widen6(c.b);
  return CellRow{Vec16{r, g, b, r, g, b, r, g, b, r, g, b, r, g, b, r},
                 Vec16{g, b, r, g, b, r, g, b, r, g, b, 0, 0, 0, 0, 0}};
}

// Sixteen cells, 432 bytes, are exactly 27 16-byte blocks, so a line of 80
// cells is five groups laid out by aligned, disjoint stores; storing each
// 27-byte cell on its own would overlap its neighbour's store, which costs
// several times as much.
constexpr int kGroupCells = 16;
constexpr int kGroupBlocks = kGroupCells * kCellBytes / 16;
static_assert(kGroupBlocks * 16 == kGroupCells * kCellBytes);
static_assert(kColumns % kGroupCells == 0);

// Block kBlock of a group: bytes `o` to `o + 15` of cells[j] followed by
// cells[j + 1], relying on the zero padding past byte 27. Byte shifts by a
// constant are single instructions where there is SSE2.
#if defined(__SSE2__)
template <int kBytes>
inline __m128i ShiftDown(Vec16 v) {
  return _mm_srli_si128(reinterpret_cast<__m128i>(v), kBytes);
}
template <int kBytes>
inline __m128i ShiftUp(Vec16 v) {
  return _mm_slli_si128(reinterpret_cast<__m128i>(v), kBytes);
}

template <int kBlock>
inline __attribute__((always_inline)) Vec16 GroupBlock(const CellRow* cells) {
  constexpr int j = kBlock * 16 / kCellBytes;
  constexpr int o = kBlock * 16 - j * kCellBytes;
  constexpr int from_next = kCellBytes - o;  // where cells[j + 1] begins
  __m128i block;
  if constexpr (o == 0) {
    block = reinterpret_cast<__m128i>(cells[j].lo);
  } else if constexpr (o < 16) {
    block = _mm_or_si128(ShiftDown<o>(cells[j].lo), ShiftUp<16 - o>(cells[j].hi));
  } else {
    block = ShiftDown<o - 16>(cells[j].hi);
  }
  if constexpr (from_next < 16) block = _mm_or_si128(block, ShiftUp<from_next>(cells[j + 1].lo));
  return reinterpret_cast<Vec16>(block);
}
#else
template <int kBlock>
inline Vec16 GroupBlock(const CellRow* cells) {
  constexpr int j = kBlock * 16 / kCellBytes;
  constexpr int o = kBlock * 16 - j * kCellBytes;
  std::uint8_t bytes[2 * sizeof(CellRow)];
  std::memcpy(bytes, &cells[j], sizeof(CellRow));
  std::memcpy(bytes + kCellBytes, &cells[j + 1], sizeof(CellRow));
  Vec16 block;
  std::memcpy(&block, bytes + o, 16);
  return block;
}
#endif

// The last cell of a group that block kBlock reads.
constexpr int LastCellOfBlock(int block) {
  const int j = block * 16 / kCellBytes;
  return kCellBytes - (block * 16 - j * kCellBytes) < 16 ? j + 1 : j;
}

template <int kFrom, int kTo, typename F>
inline __attribute__((always_inline)) void ForCells(F& f) {
  if constexpr (kFrom <= kTo) {
    f(std::integral_constant<int, kFrom>{});
    ForCells<kFrom + 1, kTo>(f);
  }
}

// Each cell is made (by `make`) just before the first block that reads it,
// so that only two or three are held at a time, in registers.
template <typename Make, std::size_t... kBlocks>
inline __attribute__((always_inline)) void StoreGroup(Make& make, std::uint8_t* dst,
                                                      std::index_sequence<kBlocks...>) {
  CellRow cells[kGroupCells + 1];
  auto make_cell = [&](auto i) { cells[i] = make(i); };
  ((void)[&] {
     constexpr int kBlock = static_cast<int>(kBlocks);
     ForCells<kBlock == 0 ? 0 : LastCellOfBlock(kBlock - 1) + 1, LastCellOfBlock(kBlock)>(make_cell);
     const Vec16 block = GroupBlock<kBlock>(cells);
     std::memcpy(dst + 16 * kBlock, &block, 16);
   }(),
   ...);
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

// A cell's colours: its background pattern and the difference to its
// foreground.
struct CellColours {
  CellRow background, difference;
};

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
  const DacChange& change(std::size_t i) const { return changes_[i]; }
  const std::array<DacColor, 256>& dac() const { return dac_; }

 private:
  std::array<DacColor, 256> dac_;
  const std::vector<DacChange>& changes_;
  std::size_t next_ = 0;
};

// Built twice, and the one for the processor chosen when the program is
// loaded: with AVX2's three-operand forms the same code runs about a tenth
// faster. Only where the build found that the compiler, the target and its
// loader can do that choice; elsewhere the one plain build serves.
#ifdef APPFORM_HAVE_TARGET_CLONES
#define APPFORM_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define APPFORM_AVX2_CLONES
#endif
APPFORM_AVX2_CLONES void RenderText(const Machine& machine, std::uint8_t* out) {
  const Tables& tables = GetTables();
  const TextView view = ViewOfText(machine);
  const int row_scan = view.row_scan;
  const int cursor_first = view.cursor_first;
  const int cursor_last = view.cursor_last;

  LinePalette palette(machine.frame_palette());
  // A pattern per text colour. A raster effect may change an entry on every
  // line; only the patterns of the colours showing that entry are made again.
  CellRow patterns[16];
  for (std::size_t colour = 0; colour < 16; ++colour) {
    patterns[colour] = FillPattern(palette.dac()[kTextAttributePalette[colour]]);
  }

  // The row being drawn, worked out once for its 16 lines: each cell's glyph,
  // and which of the row's few pairs of foreground and background it shows;
  // a pair's colours are worked out once a line, not once a cell.
  // A cell as one word, so a line reads one word a cell besides its glyph
  // row: the byte offset of its pair's colours (high half) and of its
  // glyph's rows in `tables.rows` (low half).
  std::uint32_t cell_info[kColumns];
  CellColours pair_colours[kColumns];
  std::uint8_t pair_foreground[kColumns], pair_background[kColumns];
  std::uint16_t pair_shows[kColumns];  // bit per text colour
  std::uint8_t pair_of[256];           // by foreground * 16 + background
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
  int cursor_x = -1;
  int shown_row = -1;
  std::size_t applied = 0;

  // Line by line, left to right, so the stores run in order through memory.
  std::uint8_t* dst_line = out;
  for (int line = 0; line < kTextHeight; ++line, dst_line += kTextLineBytes) {
    unsigned touched = 0;
    if (palette.AdvanceTo(line)) {
      for (std::size_t i = applied; i < palette.applied(); ++i) {
        touched |= kEntryColours.of[palette.change(i).index];
      }
      for (unsigned left = touched; left != 0; left &= left - 1) {
        const int colour = std::countr_zero(left);
        patterns[colour] = FillPattern(palette.dac()[kTextAttributePalette[colour]]);
      }
      applied = palette.applied();
    }

    const int text_row = (row_scan + line) >> 4;
    if (text_row != shown_row) {
      shown_row = text_row;
      const unsigned row_base = view.Cell(static_cast<unsigned>(text_row) * kColumns);
      std::memset(pair_of, 0xFF, sizeof pair_of);
      pairs = 0;
      for (int x = 0; x < kColumns; ++x) {
        const unsigned cell = view.Cell(static_cast<unsigned>(text_row) * kColumns + static_cast<unsigned>(x));
        const std::uint8_t ch = view.Char(cell);
        const std::uint8_t attr = view.Attr(cell);
        const std::uint8_t bg = TextView::Background(attr);
        const std::uint8_t fg = view.Foreground(attr);
        const unsigned key = fg * 16u + bg;
        if (pair_of[key] == 0xFF) {
          pair_foreground[pairs] = fg;
          pair_background[pairs] = bg;
          pair_shows[pairs] = static_cast<std::uint16_t>(1u << fg | 1u << bg);
          pair_of[key] = static_cast<std::uint8_t>(pairs++);
        }
        cell_info[x] = static_cast<std::uint32_t>(pair_of[key] * sizeof(CellColours) << 16 |
                                                  ch * sizeof(tables.rows[0]));
      }
      set_pair_colours(0xFFFF);
      const unsigned at = view.CursorOffsetFrom(row_base);
      cursor_x = view.cursor_on && at < kColumns ? static_cast<int>(at) : -1;
    } else if (touched != 0) {
      set_pair_colours(touched);
    }

    const int glyph_row = (row_scan + line) & 15;
    const auto* pair_bytes = reinterpret_cast<const std::uint8_t*>(pair_colours);
    const auto* row_bytes = reinterpret_cast<const std::uint8_t*>(&tables.rows[0][glyph_row]);
    const auto* dot_bytes = reinterpret_cast<const std::uint8_t*>(tables.dots);
    for (int group = 0; group < kColumns; group += kGroupCells) {
      auto make = [&](int i) {
        const std::uint32_t info = cell_info[group + i];
        const auto& c = *reinterpret_cast<const CellColours*>(pair_bytes + (info >> 16));
        std::uint16_t dots;
        std::memcpy(&dots, row_bytes + (info & 0xFFFF), sizeof dots);
        const auto& mask = *reinterpret_cast<const CellRow*>(dot_bytes + dots);
        return CellRow{c.background.lo ^ (c.difference.lo & mask.lo),
                       c.background.hi ^ (c.difference.hi & mask.hi)};
      };
      StoreGroup(make, dst_line + group * kCellBytes, std::make_index_sequence<kGroupBlocks>{});
    }

    // The cursor: its scan lines in the cell's foreground colour, across all
    // nine dots.
    if (cursor_x >= 0 && glyph_row >= cursor_first && glyph_row <= cursor_last) {
      const unsigned cell = view.Cell(static_cast<unsigned>(text_row) * kColumns + static_cast<unsigned>(cursor_x));
      const CellRow& fg = patterns[view.Attr(cell) & 15];
      std::memcpy(dst_line + cursor_x * kCellBytes, &fg, kCellBytes);
    }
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
