#include "host/terminal/screen_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"

namespace host {
namespace {

const std::array<std::string, 256>& Glyphs() {
  static const std::array<std::string, 256> glyphs = [] {
    std::array<std::string, 256> g;
    for (int i = 0; i < 256; ++i) g[static_cast<std::size_t>(i)] = pc::Cp437ToUtf8(static_cast<std::uint8_t>(i));
    return g;
  }();
  return glyphs;
}

void AppendNumber(unsigned n, std::string& out) {
  char buf[12];
  const auto result = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, result.ptr);
}

// ESC [ row ; column H, 1-based.
void AppendMove(int x, int y, std::string& out) {
  out += "\x1B[";
  AppendNumber(static_cast<unsigned>(y + 1), out);
  out += ';';
  AppendNumber(static_cast<unsigned>(x + 1), out);
  out += 'H';
}

// "38;2;r;g;b", "48;5;n", "97" for a colour code of `mode`.
void AppendColorParameters(ColorMode mode, bool background, std::uint32_t code, std::string& out) {
  switch (mode) {
    case ColorMode::kTrueColor:
      out += background ? "48;2;" : "38;2;";
      AppendNumber((code >> 16) & 0xFF, out);
      out += ';';
      AppendNumber((code >> 8) & 0xFF, out);
      out += ';';
      AppendNumber(code & 0xFF, out);
      break;
    case ColorMode::k256:
    case ColorMode::k88:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(code, out);
      break;
    case ColorMode::k16:
      AppendNumber((code < 8 ? (background ? 40 : 30) : (background ? 100 : 90)) + (code & 7), out);
      break;
    case ColorMode::k8:
      // Eight-colour terminals show a bright colour as the colour in bold
      // (the Linux console, xterm's default); dark grey is black in bold.
      // Backgrounds have no bright half there.
      if (!background) out += code < 8 ? "22;" : "1;";
      AppendNumber((background ? 40 : 30) + (code & 7), out);
      break;
    case ColorMode::kNone:
      break;
  }
}

std::uint32_t ColorCode(ColorMode mode, Rgb c) {
  switch (mode) {
    case ColorMode::kTrueColor:
      return static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b;
    case ColorMode::k256: return NearestXterm256(c);
    case ColorMode::k88: return NearestXterm88(c);
    case ColorMode::k16:
    case ColorMode::k8: return NearestAnsi(c, 16);
    case ColorMode::kNone: break;
  }
  return 0;
}

int Distance(Rgb c, int r, int g, int b) {
  return (c.r - r) * (c.r - r) + (c.g - g) * (c.g - g) + (c.b - b) * (c.b - b);
}

bool IsBlank(const TermCell& cell) {
  return (cell.ch == 0x00 || cell.ch == 0x20 || cell.ch == 0xFF) && cell.bg == Rgb{};
}

}  // namespace

ColorMode ColorModeFor(const char* colorterm, int colors) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColorMode::kTrueColor;
  }
  if (colors >= 256) return ColorMode::k256;
  if (colors >= 88) return ColorMode::k88;
  if (colors >= 16) return ColorMode::k16;
  if (colors >= 8) return ColorMode::k8;
  return ColorMode::kNone;
}

namespace {

// Björn Ottosson's Oklab: distances in it are close to the differences the
// eye sees.
struct Lab {
  double l, a, b;
};
Lab ToOklab(int r8, int g8, int b8) {
  const auto linear = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  const double r = linear(r8), g = linear(g8), b = linear(b8);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace

std::uint8_t NearestXterm256(Rgb c) {
  // The cube's levels are 0, 95, 135, 175, 215, 255; the nearest level of
  // each component gives the nearest cube colour.
  static constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // A colour of clear hue keeps one: the cube has no level between 0 and 95,
  // so by plain distance every dark colour, the intro's purples among them,
  // would land on the grey ramp. It takes the cube colour that looks
  // nearest, greys left out.
  const int chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
  if (chroma >= 32) {
    static const std::array<Lab, 216> cube = [] {
      std::array<Lab, 216> t{};
      for (int i = 0; i < 216; ++i) t[static_cast<std::size_t>(i)] = ToOklab(kLevels[i / 36], kLevels[i / 6 % 6], kLevels[i % 6]);
      return t;
    }();
    const Lab want = ToOklab(c.r, c.g, c.b);
    int best = -1;
    double best_distance = 0;
    for (int i = 0; i < 216; ++i) {
      if (i / 36 == i / 6 % 6 && i / 36 == i % 6) continue;  // a grey of the cube
      const Lab& e = cube[static_cast<std::size_t>(i)];
      const double d = (e.l - want.l) * (e.l - want.l) + (e.a - want.a) * (e.a - want.a) + (e.b - want.b) * (e.b - want.b);
      if (best < 0 || d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
    return static_cast<std::uint8_t>(16 + best);
  }
  const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
  const int r = c.r, g = c.g, b = c.b;
  const int lr = level(r), lg = level(g), lb = level(b);
  const auto distance = [&](int cr, int cg, int cb) {
    return (r - cr) * (r - cr) + (g - cg) * (g - cg) + (b - cb) * (b - cb);
  };
  int best = 16 + 36 * lr + 6 * lg + lb;
  int best_distance = distance(kLevels[lr], kLevels[lg], kLevels[lb]);
  // The grey ramp: 8, 18, ... 238.
  for (int k = 0; k < 24; ++k) {
    const int v = 8 + 10 * k;
    const int d = distance(v, v, v);
    if (d < best_distance) {
      best_distance = d;
      best = 232 + k;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestXterm88(Rgb c) {
  static constexpr int kLevels[4] = {0, 139, 205, 255};
  static constexpr int kGreys[8] = {46, 92, 115, 139, 162, 185, 208, 231};
  const auto level = [](int v) {
    int best = 0;
    for (int k = 1; k < 4; ++k) {
      if (std::abs(v - kLevels[k]) < std::abs(v - kLevels[best])) best = k;
    }
    return best;
  };
  const int lr = level(c.r), lg = level(c.g), lb = level(c.b);
  int best = 16 + 16 * lr + 4 * lg + lb;
  int best_distance = Distance(c, kLevels[lr], kLevels[lg], kLevels[lb]);
  for (int k = 0; k < 8; ++k) {
    const int d = Distance(c, kGreys[k], kGreys[k], kGreys[k]);
    if (d < best_distance) {
      best_distance = d;
      best = 80 + k;
    }
  }
  return static_cast<std::uint8_t>(best);
}

std::uint8_t NearestAnsi(Rgb c, int count) {
  // ANSI order: bit 0 red, bit 1 green, bit 2 blue; yellow is the VGA's
  // brown at normal intensity.
  static constexpr Rgb kAnsi[16] = {
      {0, 0, 0},      {170, 0, 0},    {0, 170, 0},    {170, 85, 0},   {0, 0, 170},    {170, 0, 170},
      {0, 170, 170},  {170, 170, 170}, {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
      {85, 85, 255},  {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
  int best = 0;
  for (int k = 1; k < count; ++k) {
    const Rgb& a = kAnsi[k];
    if (Distance(c, a.r, a.g, a.b) < Distance(c, kAnsi[best].r, kAnsi[best].g, kAnsi[best].b)) best = k;
  }
  return static_cast<std::uint8_t>(best);
}

std::string ColorSequence(ColorMode mode, Rgb fg, Rgb bg) {
  if (mode == ColorMode::kNone) return {};
  std::string out = "\x1B[";
  AppendColorParameters(mode, false, ColorCode(mode, fg), out);
  out += ';';
  AppendColorParameters(mode, true, ColorCode(mode, bg), out);
  out += 'm';
  return out;
}

std::uint32_t ScreenWriter::Code(Rgb c) {
  if (mode_ != ColorMode::k256 && mode_ != ColorMode::k88) return ColorCode(mode_, c);
  CachedColor& slot = cache_[(c.r * 7u + c.g * 5u + c.b * 3u) % cache_.size()];
  if (!slot.used || slot.rgb != c) slot = CachedColor{true, c, static_cast<std::uint8_t>(ColorCode(mode_, c))};
  return slot.index;
}

void ScreenWriter::AppendColor(std::uint32_t fg, std::uint32_t bg, std::string& out) {
  if (mode_ == ColorMode::kNone) return;
  const bool fg_changes = !color_known_ || fg != fg_;
  const bool bg_changes = !color_known_ || bg != bg_;
  if (!fg_changes && !bg_changes) return;
  out += "\x1B[";
  if (fg_changes) AppendColorParameters(mode_, false, fg, out);
  if (fg_changes && bg_changes) out += ';';
  if (bg_changes) AppendColorParameters(mode_, true, bg, out);
  out += 'm';
  color_known_ = true;
  fg_ = fg;
  bg_ = bg;
}

void ScreenWriter::Update(const TermPicture& picture, std::string& out) {
  const std::array<std::string, 256>& glyphs = Glyphs();
  std::string body;
  const bool full = !valid_ || picture.left != left_ || picture.top != top_ ||
                    picture.width != width_ || picture.height != height_;
  if (full) {
    // Clearing leaves the terminal's own background, not the picture's.
    body += "\x1B[0m\x1B[2J";
    color_known_ = false;
    left_ = picture.left;
    top_ = picture.top;
    width_ = picture.width;
    height_ = picture.height;
    shown_.assign(static_cast<std::size_t>(width_ * height_), Shown{});
  }

  // Where the terminal's cursor is after the last cell written; writing a
  // cell moves it one to the right.
  int at_x = -1, at_y = -1;
  bool wrote = false;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const TermCell& cell = picture.at(x, y);
      const Shown wanted{cell.ch, Code(cell.fg), Code(cell.bg)};
      Shown& shown = shown_[static_cast<std::size_t>(y * width_ + x)];
      if (!full && shown == wanted) continue;
      if (at_x != x || at_y != y) AppendMove(left_ + x, top_ + y, body);
      AppendColor(wanted.fg, wanted.bg, body);
      body += glyphs[cell.ch];
      shown = wanted;
      at_x = x + 1;
      at_y = y;
      wrote = true;
    }
  }

  const int cursor_x = left_ + picture.cursor_x;
  const int cursor_y = top_ + picture.cursor_y;
  if (picture.cursor_visible) {
    if (wrote || !cursor_known_ || !cursor_visible_ || cursor_x != cursor_x_ || cursor_y != cursor_y_) {
      AppendMove(cursor_x, cursor_y, body);
    }
    if (!cursor_known_ || !cursor_visible_) body += "\x1B[?25h";
    cursor_x_ = cursor_x;
    cursor_y_ = cursor_y;
  } else if (!cursor_known_ || cursor_visible_) {
    body += "\x1B[?25l";
  }
  cursor_known_ = true;
  cursor_visible_ = picture.cursor_visible;
  valid_ = true;

  if (body.empty()) return;
  // Terminals that know synchronized output show the frame whole; the rest
  // ignore the private mode.
  if (wrote) out += "\x1B[?2026h";
  out += body;
  if (wrote) out += "\x1B[?2026l";
}

void ScreenWriter::ShowMessage(std::string_view text, std::string& out) {
  // Wrapped for once, so that a terminal narrower than the text still shows
  // all of it.
  out += "\x1B[0m\x1B[2J\x1B[H\x1B[?7h";
  out += text;
  out += "\x1B[?7l\x1B[?25l";
  valid_ = false;
  color_known_ = false;
  cursor_known_ = true;
  cursor_visible_ = false;
}

void AppendScreenLines(const TermPicture& picture, ColorMode mode, std::string& out) {
  const std::array<std::string, 256>& glyphs = Glyphs();
  // Each row up to its last cell that shows anything; rows that show nothing
  // at the top and the bottom are left out.
  std::vector<int> lengths(static_cast<std::size_t>(picture.height), 0);
  int first = picture.height, last = -1;
  for (int y = 0; y < picture.height; ++y) {
    int length = picture.width;
    while (length > 0 && IsBlank(picture.at(length - 1, y))) --length;
    lengths[static_cast<std::size_t>(y)] = length;
    if (length > 0) {
      first = std::min(first, y);
      last = y;
    }
  }
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < lengths[static_cast<std::size_t>(y)]; ++x) {
      const TermCell& cell = picture.at(x, y);
      if (x == 0 || cell.fg != picture.at(x - 1, y).fg || cell.bg != picture.at(x - 1, y).bg) {
        out += ColorSequence(mode, cell.fg, cell.bg);
      }
      out += glyphs[cell.ch];
    }
    if (mode != ColorMode::kNone) out += "\x1B[0m";
    out += "\r\n";
  }
}

}  // namespace host
