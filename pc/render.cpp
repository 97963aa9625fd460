#include "pc/render.h"

#include <algorithm>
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
constexpr int kGraphicsWidth = 320;
constexpr int kGraphicsHeight = 200;
constexpr unsigned kPlaneMask = 0xFFFF;     // 64 KB a plane

// 16 bytes worked on at once (SSE2 or NEON where there is one; GCC and Clang
// vector extension).
using Vec16 = std::uint8_t __attribute__((vector_size(16)));

// The two things a dot can be drawn as. The one drawing code below makes
// both, so that a picture's DAC entries and its colours cannot disagree: they
// differ only in what a colour is.
//
// A dot as the 8-bit RGB of its DAC entry, the DAC as it stood for its line.
struct RgbDots {
  static constexpr int kDotBytes = 3;
  static constexpr bool kColoured = true;
  // One cell's row of 27 bytes, padded to 32.
  static constexpr int kVecs = 2;
};
// A dot as its DAC entry, one byte.
struct EntryDots {
  static constexpr int kDotBytes = 1;
  static constexpr bool kColoured = false;
  // One cell's row of 9 bytes, padded to 16.
  static constexpr int kVecs = 1;
};

// A cell's row of dots, padded with zeros to whole vectors.
template <typename D>
struct CellRow {
  Vec16 v[D::kVecs];
};

template <typename D>
constexpr int kCellBytes = 9 * D::kDotBytes;

template <typename D>
inline CellRow<D> Xor(const CellRow<D>& a, const CellRow<D>& b) {
  CellRow<D> r;
  for (int i = 0; i < D::kVecs; ++i) r.v[i] = a.v[i] ^ b.v[i];
  return r;
}

// a ^ (b & mask): the background with the foreground's difference where a
// dot is set.
template <typename D>
inline CellRow<D> Blend(const CellRow<D>& a, const CellRow<D>& b, const CellRow<D>& mask) {
  CellRow<D> r;
  for (int i = 0; i < D::kVecs; ++i) r.v[i] = a.v[i] ^ (b.v[i] & mask.v[i]);
  return r;
}

// What can be worked out once, for all frames, small enough to stay in the
// first-level cache while a frame is drawn.
template <typename D>
struct Tables {
  // rows[c][r]: row r of character c as nine dots d, the leftmost in bit 8,
  // kept as the byte offset of dots[d]. With line graphics on (mode 3's
  // attribute mode control 0x0C) the 9th repeats the 8th for 0xC0-0xDF so
  // box-drawing lines join up; for every other character it is background.
  std::uint16_t rows[256][16];
  // dots[d]: nine dots `d` as a byte mask over a cell row's bytes, 0xFF
  // where a dot is set.
  CellRow<D> dots[512];

  Tables() {
    static_assert(511 * sizeof(CellRow<D>) <= 0xFFFF);
    for (int ch = 0; ch < 256; ++ch) {
      for (int row = 0; row < 16; ++row) {
        const unsigned bits = kVgaFont[ch][row];
        const bool ninth = ch >= 0xC0 && ch <= 0xDF && (bits & 1) != 0;
        rows[ch][row] = static_cast<std::uint16_t>((bits << 1 | (ninth ? 1 : 0)) * sizeof(CellRow<D>));
      }
    }
    for (unsigned d = 0; d < 512; ++d) {
      std::uint8_t bytes[sizeof(CellRow<D>)] = {};
      for (int dot = 0; dot < 9; ++dot) {
        if (d & (0x100u >> dot)) std::memset(bytes + D::kDotBytes * dot, 0xFF, D::kDotBytes);
      }
      std::memcpy(&dots[d], bytes, sizeof bytes);
    }
  }
};

template <typename D>
const Tables<D>& GetTables() {
  static const Tables<D> tables;
  return tables;
}

// A cell row filled with DAC entry `entry`. In RGB, byte 16 is the sixth
// dot's green; the padding is zero, so a drawn cell's padding is too.
inline CellRow<RgbDots> FillPattern(RgbDots, const std::array<DacColor, 256>& dac, std::uint8_t entry) {
  const DacColor& c = dac[entry];
  const std::uint8_t r = Widen6(c.r), g = Widen6(c.g), b = Widen6(c.b);
  return CellRow<RgbDots>{{Vec16{r, g, b, r, g, b, r, g, b, r, g, b, r, g, b, r},
                           Vec16{g, b, r, g, b, r, g, b, r, g, b, 0, 0, 0, 0, 0}}};
}
inline CellRow<EntryDots> FillPattern(EntryDots, const std::array<DacColor, 256>&, std::uint8_t entry) {
  const std::uint8_t e = entry;
  return CellRow<EntryDots>{{Vec16{e, e, e, e, e, e, e, e, e, 0, 0, 0, 0, 0, 0, 0}}};
}

// Sixteen cells are a whole number of 16-byte blocks (27 in RGB, 9 in DAC
// entries), so a line of 80 cells is five groups laid out by aligned,
// disjoint stores; storing each cell on its own would overlap its
// neighbour's store, which costs several times as much.
constexpr int kGroupCells = 16;
template <typename D>
constexpr int kGroupBlocks = kGroupCells * kCellBytes<D> / 16;
static_assert(kGroupBlocks<RgbDots> * 16 == kGroupCells * kCellBytes<RgbDots>);
static_assert(kGroupBlocks<EntryDots> * 16 == kGroupCells * kCellBytes<EntryDots>);
static_assert(kColumns % kGroupCells == 0);

// The first and the last cell of a group whose bytes block kBlock holds.
template <typename D>
constexpr int FirstCellOfBlock(int block) {
  return block * 16 / kCellBytes<D>;
}
template <typename D>
constexpr int LastCellOfBlock(int block) {
  return (block * 16 + 15) / kCellBytes<D>;
}

// Block kBlock of a group: bytes 16 kBlock to 16 kBlock + 15 of the cells laid
// end to end, each vector of each cell that reaches into the block moved to
// its place in it, relying on the zero padding past a cell's last byte. Byte
// shifts by a constant are single instructions where there is SSE2.
#if defined(__SSE2__)
template <int kBytes>
inline __m128i ShiftDown(Vec16 v) {
  return _mm_srli_si128(reinterpret_cast<__m128i>(v), kBytes);
}
template <int kBytes>
inline __m128i ShiftUp(Vec16 v) {
  return _mm_slli_si128(reinterpret_cast<__m128i>(v), kBytes);
}

// Whether vector kVec of cell kCell holds any of block kBlock's bytes, and
// those bytes moved to their places in the block.
template <typename D, int kBlock, int kCell, int kVec>
constexpr bool PieceInBlock() {
  constexpr int at = kCell * kCellBytes<D> + 16 * kVec - 16 * kBlock;
  constexpr int used = std::min(16, kCellBytes<D> - 16 * kVec);
  return at < 16 && at + used > 0;
}
template <typename D, int kBlock, int kCell, int kVec>
inline __attribute__((always_inline)) __m128i Piece(const CellRow<D>* cells) {
  constexpr int at = kCell * kCellBytes<D> + 16 * kVec - 16 * kBlock;
  if constexpr (at == 0) {
    return reinterpret_cast<__m128i>(cells[kCell].v[kVec]);
  } else if constexpr (at > 0) {
    return ShiftUp<at>(cells[kCell].v[kVec]);
  } else {
    return ShiftDown<-at>(cells[kCell].v[kVec]);
  }
}

// The pieces from number kPiece on (cell FirstCellOfBlock + kPiece / kVecs,
// vector kPiece % kVecs) or'ed into `block`.
template <typename D, int kBlock, int kPiece>
inline __attribute__((always_inline)) __m128i AddPieces(__m128i block, const CellRow<D>* cells) {
  constexpr int kCell = FirstCellOfBlock<D>(kBlock) + kPiece / D::kVecs;
  constexpr int kVec = kPiece % D::kVecs;
  if constexpr (kCell > LastCellOfBlock<D>(kBlock)) {
    return block;
  } else if constexpr (PieceInBlock<D, kBlock, kCell, kVec>()) {
    return AddPieces<D, kBlock, kPiece + 1>(_mm_or_si128(block, Piece<D, kBlock, kCell, kVec>(cells)), cells);
  } else {
    return AddPieces<D, kBlock, kPiece + 1>(block, cells);
  }
}

// The first piece that reaches into the block starts it; the rest are or'ed
// in.
template <typename D, int kBlock, int kPiece = 0>
inline __attribute__((always_inline)) __m128i FirstPieces(const CellRow<D>* cells) {
  constexpr int kCell = FirstCellOfBlock<D>(kBlock) + kPiece / D::kVecs;
  constexpr int kVec = kPiece % D::kVecs;
  if constexpr (PieceInBlock<D, kBlock, kCell, kVec>()) {
    return AddPieces<D, kBlock, kPiece + 1>(Piece<D, kBlock, kCell, kVec>(cells), cells);
  } else {
    return FirstPieces<D, kBlock, kPiece + 1>(cells);
  }
}

template <typename D, int kBlock>
inline __attribute__((always_inline)) Vec16 GroupBlock(const CellRow<D>* cells) {
  return reinterpret_cast<Vec16>(FirstPieces<D, kBlock>(cells));
}
#else
template <typename D, int kBlock>
inline Vec16 GroupBlock(const CellRow<D>* cells) {
  constexpr int first = FirstCellOfBlock<D>(kBlock);
  constexpr int last = LastCellOfBlock<D>(kBlock);
  // Each cell copied whole, padding and all, over the one before's padding.
  std::uint8_t bytes[(last - first) * kCellBytes<D> + sizeof(CellRow<D>)];
  for (int c = first; c <= last; ++c) {
    std::memcpy(bytes + (c - first) * kCellBytes<D>, &cells[c], sizeof(CellRow<D>));
  }
  Vec16 block;
  std::memcpy(&block, bytes + 16 * kBlock - first * kCellBytes<D>, 16);
  return block;
}
#endif

template <int kFrom, int kTo, typename F>
inline __attribute__((always_inline)) void ForCells(F& f) {
  if constexpr (kFrom <= kTo) {
    f(std::integral_constant<int, kFrom>{});
    ForCells<kFrom + 1, kTo>(f);
  }
}

// Each cell is made (by `make`) just before the first block that reads it,
// so that only a few are held at a time, in registers.
template <typename D, typename Make, std::size_t... kBlocks>
inline __attribute__((always_inline)) void StoreGroup(Make& make, std::uint8_t* dst,
                                                      std::index_sequence<kBlocks...>) {
  static_assert(LastCellOfBlock<D>(kGroupBlocks<D> - 1) == kGroupCells - 1);
  CellRow<D> cells[kGroupCells];
  auto make_cell = [&](auto i) { cells[i] = make(i); };
  ((void)[&] {
     constexpr int kBlock = static_cast<int>(kBlocks);
     ForCells<kBlock == 0 ? 0 : LastCellOfBlock<D>(kBlock - 1) + 1, LastCellOfBlock<D>(kBlock)>(make_cell);
     const Vec16 block = GroupBlock<D, kBlock>(cells);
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
template <typename D>
struct CellColours {
  CellRow<D> background, difference;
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

template <typename D>
inline __attribute__((always_inline)) void RenderTextAs(const Machine& machine, std::uint8_t* out) {
  constexpr int kCell = kCellBytes<D>;
  constexpr int kLineBytes = kTextWidth * D::kDotBytes;
  const Tables<D>& tables = GetTables<D>();
  const TextView view = ViewOfText(machine);
  const int row_scan = view.row_scan;
  const int cursor_first = view.cursor_first;
  const int cursor_last = view.cursor_last;

  LinePalette palette(machine.frame_palette());
  // A pattern per text colour. A raster effect may change an entry on every
  // line; only the patterns of the colours showing that entry are made again
  // (and none where a dot is its DAC entry, which no change alters).
  CellRow<D> patterns[16];
  for (std::size_t colour = 0; colour < 16; ++colour) {
    patterns[colour] = FillPattern(D{}, palette.dac(), kTextAttributePalette[colour]);
  }

  // The row being drawn, worked out once for its 16 lines: each cell's glyph,
  // and which of the row's few pairs of foreground and background it shows;
  // a pair's colours are worked out once a line, not once a cell.
  // A cell as one word, so a line reads one word a cell besides its glyph
  // row: the byte offset of its pair's colours (high half) and of its
  // glyph's rows in `tables.rows` (low half).
  std::uint32_t cell_info[kColumns];
  CellColours<D> pair_colours[kColumns];
  std::uint8_t pair_foreground[kColumns], pair_background[kColumns];
  std::uint16_t pair_shows[kColumns];  // bit per text colour
  std::uint8_t pair_of[256];           // by foreground * 16 + background
  int pairs = 0;
  // The pairs that show any of `colours` (bit per colour).
  auto set_pair_colours = [&](unsigned colours) {
    for (int p = 0; p < pairs; ++p) {
      if ((pair_shows[p] & colours) == 0) continue;
      const CellRow<D>& fg = patterns[pair_foreground[p]];
      const CellRow<D>& bg = patterns[pair_background[p]];
      pair_colours[p] = CellColours<D>{bg, Xor(fg, bg)};
    }
  };
  int cursor_x = -1;
  int shown_row = -1;
  std::size_t applied = 0;

  // Line by line, left to right, so the stores run in order through memory.
  std::uint8_t* dst_line = out;
  for (int line = 0; line < kTextHeight; ++line, dst_line += kLineBytes) {
    unsigned touched = 0;
    if constexpr (D::kColoured) {
      if (palette.AdvanceTo(line)) {
        for (std::size_t i = applied; i < palette.applied(); ++i) {
          touched |= kEntryColours.of[palette.change(i).index];
        }
        for (unsigned left = touched; left != 0; left &= left - 1) {
          const int colour = std::countr_zero(left);
          patterns[colour] = FillPattern(D{}, palette.dac(), kTextAttributePalette[colour]);
        }
        applied = palette.applied();
      }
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
        cell_info[x] = static_cast<std::uint32_t>(pair_of[key] * sizeof(CellColours<D>) << 16 |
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
        const auto& c = *reinterpret_cast<const CellColours<D>*>(pair_bytes + (info >> 16));
        std::uint16_t dots;
        std::memcpy(&dots, row_bytes + (info & 0xFFFF), sizeof dots);
        const auto& mask = *reinterpret_cast<const CellRow<D>*>(dot_bytes + dots);
        return Blend(c.background, c.difference, mask);
      };
      StoreGroup<D>(make, dst_line + group * kCell, std::make_index_sequence<kGroupBlocks<D>>{});
    }

    // The cursor: its scan lines in the cell's foreground colour, across all
    // nine dots.
    if (cursor_x >= 0 && glyph_row >= cursor_first && glyph_row <= cursor_last) {
      const unsigned cell = view.Cell(static_cast<unsigned>(text_row) * kColumns + static_cast<unsigned>(cursor_x));
      const CellRow<D>& fg = patterns[view.Attr(cell) & 15];
      std::memcpy(dst_line + cursor_x * kCell, &fg, kCell);
    }
  }
}

// Built twice, and the one for the processor chosen when the program is
// loaded: with AVX2's three-operand forms the same code runs about a tenth
// faster. Only where the build found that the compiler, the target and its
// loader can do that choice; elsewhere the one plain build serves.
#ifdef APPFORM_HAVE_TARGET_CLONES
#define APPFORM_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define APPFORM_AVX2_CLONES
#endif
APPFORM_AVX2_CLONES void RenderTextRgb(const Machine& machine, std::uint8_t* out) {
  RenderTextAs<RgbDots>(machine, out);
}
APPFORM_AVX2_CLONES void RenderTextEntries(const Machine& machine, std::uint8_t* out) {
  RenderTextAs<EntryDots>(machine, out);
}

template <typename D>
void RenderGraphicsAs(const Machine& machine, std::uint8_t* out) {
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
    const unsigned row_base = start + static_cast<unsigned>(y) * (kGraphicsWidth / 4);
    std::uint8_t* dst = out + static_cast<std::ptrdiff_t>(y) * kGraphicsWidth * D::kDotBytes;
    if constexpr (!D::kColoured) {
      for (int q = 0; q < kGraphicsWidth / 4; ++q) {
        const unsigned address = (row_base + static_cast<unsigned>(q)) & kPlaneMask;
        const std::uint8_t four[4] = {planes[0][address], planes[1][address], planes[2][address],
                                      planes[3][address]};
        std::memcpy(dst + 4 * q, four, 4);
      }
      continue;
    }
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
    RenderGraphicsAs<RgbDots>(machine, out.rgb.data());
  } else {
    RenderTextRgb(machine, out.rgb.data());
  }
}

void RenderFrame(const Machine& machine, IndexedFrame& out) {
  const bool graphics = machine.video_mode() == 0x13;
  out.width = graphics ? kGraphicsWidth : kTextWidth;
  out.height = graphics ? kGraphicsHeight : kTextHeight;
  out.lines_per_row = graphics ? 2 : 1;
  out.entries.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  out.palette = machine.frame_palette();
  if (graphics) {
    RenderGraphicsAs<EntryDots>(machine, out.entries.data());
  } else {
    RenderTextEntries(machine, out.entries.data());
  }
}

void ColourFrame(const IndexedFrame& frame, RgbFrame& out) {
  out.width = frame.width;
  out.height = frame.height;
  out.rgb.resize(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3);
  LinePalette palette(frame.palette);
  std::uint8_t* dst = out.rgb.data();
  const std::uint8_t* src = frame.entries.data();
  for (int y = 0; y < frame.height; ++y) {
    palette.AdvanceTo(y * frame.lines_per_row);
    for (int x = 0; x < frame.width; ++x) {
      const DacColor& c = palette.dac()[*src++];
      *dst++ = Widen6(c.r);
      *dst++ = Widen6(c.g);
      *dst++ = Widen6(c.b);
    }
  }
}

}  // namespace pc
