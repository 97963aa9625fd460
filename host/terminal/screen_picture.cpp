#include "host/terminal/screen_picture.h"

#include <algorithm>
#include <array>

#include "pc/text_view.h"

namespace host {
namespace {

constexpr int kScanLinesPerRow = 16;
constexpr std::uint8_t kUpperHalfBlock = 0xDF;  // code page 437

// Per text row and text colour, the colour averaged over the row's scan
// lines.
using RowColours = std::array<std::array<Rgb, 16>, kTextRows>;

void AverageRowColours(const pc::FramePalette& palette, RowColours& out) {
  std::array<pc::DacColor, 256> dac = palette.start;
  std::size_t next = 0;
  for (int row = 0; row < kTextRows; ++row) {
    std::array<std::array<unsigned, 3>, 16> sums{};
    for (int l = 0; l < kScanLinesPerRow; ++l) {
      const int line = row * kScanLinesPerRow + l;
      while (next < palette.changes.size() && palette.changes[next].line <= line) {
        dac[palette.changes[next].index] = palette.changes[next].color;
        ++next;
      }
      for (std::size_t c = 0; c < 16; ++c) {
        const pc::DacColor& d = dac[pc::kTextAttributePalette[c]];
        sums[c][0] += pc::Widen6(d.r);
        sums[c][1] += pc::Widen6(d.g);
        sums[c][2] += pc::Widen6(d.b);
      }
    }
    for (std::size_t c = 0; c < 16; ++c) {
      const auto avg = [&](int k) {
        return static_cast<std::uint8_t>((sums[c][static_cast<std::size_t>(k)] + 8) / 16);
      };
      out[static_cast<std::size_t>(row)][c] = Rgb{avg(0), avg(1), avg(2)};
    }
  }
}

// One axis of an area-weighted resampling: for each destination pixel, the
// source pixels it overlaps and by how much. Lengths are in units of
// 1/(source * destination), so the weights are whole numbers: a source pixel
// is `destination` long, a destination pixel `source` long.
struct Span {
  int first = 0;
  std::vector<int> weights;
};

std::vector<Span> AxisSpans(int source, int destination) {
  std::vector<Span> spans(static_cast<std::size_t>(destination));
  for (int d = 0; d < destination; ++d) {
    const long begin = static_cast<long>(d) * source;
    const long end = begin + source;
    Span& span = spans[static_cast<std::size_t>(d)];
    span.first = static_cast<int>(begin / destination);
    for (int s = span.first; s < source; ++s) {
      const long s_begin = static_cast<long>(s) * destination;
      const long s_end = s_begin + destination;
      if (s_begin >= end) break;
      span.weights.push_back(static_cast<int>(std::min(end, s_end) - std::max(begin, s_begin)));
    }
  }
  return spans;
}

}  // namespace

void TextPicture(const pc::Machine& machine, TermPicture& out) {
  out.width = kTextColumns;
  out.height = kTextRows;
  out.cells.resize(static_cast<std::size_t>(kTextColumns * kTextRows));

  RowColours colours;
  AverageRowColours(machine.frame_palette(), colours);

  const pc::TextView view = pc::ViewOfText(machine);
  // The row that most of the top text row's scan lines come from.
  const unsigned first_cell = view.Cell(static_cast<unsigned>((view.row_scan + 8) / 16) * kTextColumns);
  out.blinking = false;

  for (int y = 0; y < kTextRows; ++y) {
    const auto& row = colours[static_cast<std::size_t>(y)];
    for (int x = 0; x < kTextColumns; ++x) {
      const unsigned cell = (first_cell + static_cast<unsigned>(y * kTextColumns + x)) & pc::TextView::kCellMask;
      const std::uint8_t ch = view.Char(cell);
      const std::uint8_t attr = view.Attr(cell);
      out.blinking = out.blinking || (attr & 0x80) != 0;
      out.at(x, y) = TermCell{ch, row[view.Foreground(attr)], row[pc::TextView::Background(attr)]};
    }
  }

  // The terminal's own cursor blinks by itself: only where it is and whether
  // it is on are the machine's.
  const unsigned offset = view.CursorOffsetFrom(first_cell);
  out.cursor_visible = view.cursor_enabled && offset < static_cast<unsigned>(kTextColumns * kTextRows);
  out.cursor_x = out.cursor_visible ? static_cast<int>(offset % kTextColumns) : 0;
  out.cursor_y = out.cursor_visible ? static_cast<int>(offset / kTextColumns) : 0;
}

void GraphicsPicture(const pc::RgbFrame& frame, int columns, int rows, TermPicture& out) {
  // Terminal pixels are about square (a cell is twice as tall as wide, and
  // holds two); the picture keeps the 4:3 of the monitor it was made for.
  // Past a cell a pixel it shows nothing more, and the memory would grow
  // with the terminal: a larger terminal gets it at that size, centred.
  const int fit_columns = std::min(columns, kMaxPictureColumns);
  const int fit_rows = std::min(rows, kMaxPictureRows);
  int width, height;  // in terminal pixels
  if (fit_columns * 3 <= fit_rows * 2 * 4) {
    width = fit_columns;
    height = 2 * std::max(1, (fit_columns * 3 + 4) / 8);
  } else {
    height = 2 * fit_rows;
    width = std::min(fit_columns, (fit_rows * 8 + 1) / 3);
  }
  width = std::max(width, 1);
  out.width = width;
  out.height = height / 2;
  out.left = (columns - out.width) / 2;
  out.top = (rows - out.height) / 2;
  out.cursor_visible = false;
  out.blinking = false;
  out.cells.assign(static_cast<std::size_t>(out.width * out.height), TermCell{});
  if (frame.width <= 0 || frame.height <= 0) return;

  const std::vector<Span> xs = AxisSpans(frame.width, width);
  const std::vector<Span> ys = AxisSpans(frame.height, height);
  // Across first: every source row resampled to `width`, sums kept whole.
  std::vector<std::uint32_t> across(static_cast<std::size_t>(frame.height * width * 3));
  for (int sy = 0; sy < frame.height; ++sy) {
    const std::uint8_t* src = frame.rgb.data() + static_cast<std::size_t>(sy * frame.width * 3);
    std::uint32_t* dst = across.data() + static_cast<std::size_t>(sy * width * 3);
    for (int dx = 0; dx < width; ++dx) {
      const Span& span = xs[static_cast<std::size_t>(dx)];
      std::uint32_t r = 0, g = 0, b = 0;
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        const std::uint8_t* p = src + 3 * (static_cast<std::size_t>(span.first) + k);
        const auto w = static_cast<std::uint32_t>(span.weights[k]);
        r += w * p[0];
        g += w * p[1];
        b += w * p[2];
      }
      dst[3 * dx] = r;
      dst[3 * dx + 1] = g;
      dst[3 * dx + 2] = b;
    }
  }
  // Then down; the weights of a pixel add up to the source's width times its
  // height.
  const std::uint64_t total = static_cast<std::uint64_t>(frame.width) * static_cast<std::uint64_t>(frame.height);
  for (int dy = 0; dy < height; ++dy) {
    const Span& span = ys[static_cast<std::size_t>(dy)];
    for (int dx = 0; dx < width; ++dx) {
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::size_t k = 0; k < span.weights.size(); ++k) {
        const std::uint32_t* p =
            across.data() + static_cast<std::size_t>(((span.first + static_cast<int>(k)) * width + dx) * 3);
        const auto w = static_cast<std::uint64_t>(span.weights[k]);
        for (int c = 0; c < 3; ++c) sum[c] += w * p[c];
      }
      const auto channel = [&](int c) {
        return static_cast<std::uint8_t>((sum[c] + total / 2) / total);
      };
      const Rgb colour{channel(0), channel(1), channel(2)};
      TermCell& cell = out.at(dx, dy / 2);
      cell.ch = kUpperHalfBlock;
      if (dy % 2 == 0) {
        cell.fg = colour;
      } else {
        cell.bg = colour;
      }
    }
  }
}

}  // namespace host
