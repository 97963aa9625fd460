// introgen: draws the intro picture (the vANTORiX logo with a call to join)
// and writes it as the 8-bit Windows bitmap the intro carries.
//
//   introgen OUTPUT.bmp              the picture itself
//   introgen --preview OUTPUT.ppm    the same picture as a binary PPM, for looking at it
//
// The bitmap is stored top row first although its height is positive: the
// intro copies rows in stored order. Everything is computed from fixed
// numbers (the starfield uses a seeded generator of its own), so every run
// writes the same bytes. The small lettering is taken from GNU Unifont's
// hex file; every other shape is defined here.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320;
constexpr int kH = 196;
constexpr const char* kUnifontPath = "/usr/share/unifont/unifont.hex";

// ---------------------------------------------------------------------------
// Palette. Colours are chosen as 6-bit DAC intensities (0-63), because the
// intro keeps only the top six bits of every table byte; designing in that
// space guarantees that every step of a ramp is still a step on screen.

struct Rgb6 {
  int r, g, b;
};

std::array<Rgb6, 256> gPalette{};
std::array<bool, 256> gAssigned{};

// Palette layout: one block per use.
constexpr int kBlack = 0;
constexpr int kStarBase = 1;     // 1-15: star and sparkle greys, dim to white
constexpr int kStarCount = 15;
constexpr int kSkyBase = 16;     // 16-31: dark copper sky behind the logo
constexpr int kSkyCount = 16;
constexpr int kChromeBase = 32;  // 32-95: logo chrome, sky half then ground half
constexpr int kChromeCount = 64;
constexpr int kLogoOutline = 96;  // 96-99: logo outline and drop shadow
constexpr int kLogoShadow = 97;
constexpr int kTextOutline = 98;
constexpr int kTextShadow = 99;
constexpr int kGoldBase = 100;  // 100-131: gold for the call to join
constexpr int kGoldCount = 32;
constexpr int kBarABase = 132;  // 132-147: upper copper bar, blue to white
constexpr int kBarACount = 16;
constexpr int kBarBBase = 148;  // 148-163: lower copper bar, red to yellow
constexpr int kBarBCount = 16;
constexpr int kGridBase = 164;  // 164-195: floor grid, black to magenta
constexpr int kGridCount = 32;
constexpr int kSmallBase = 196;  // 196-211: small lettering, cyan to white
constexpr int kSmallCount = 16;
constexpr int kGlowBase = 212;  // 212-227: horizon glow, black to violet
constexpr int kGlowCount = 16;
// 228-255 stay unused and black.

void SetColour(int index, Rgb6 c) {
  gPalette[static_cast<std::size_t>(index)] = c;
  gAssigned[static_cast<std::size_t>(index)] = true;
}

// Fills count entries from base along a piecewise linear path through stops
// (each stop: position 0..1 along the ramp, colour).
struct Stop {
  double at;
  Rgb6 c;
};

int Lerp(int a, int b, double t) {
  return static_cast<int>(std::lround(a + (b - a) * t));
}

void Ramp(int base, int count, const std::vector<Stop>& stops) {
  for (int i = 0; i < count; ++i) {
    const double t = count == 1 ? 0.0 : static_cast<double>(i) / (count - 1);
    std::size_t k = 0;
    while (k + 2 < stops.size() && t > stops[k + 1].at) ++k;
    const Stop& a = stops[k];
    const Stop& b = stops[k + 1];
    const double u = b.at > a.at ? std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0) : 0.0;
    SetColour(base + i, {Lerp(a.c.r, b.c.r, u), Lerp(a.c.g, b.c.g, u), Lerp(a.c.b, b.c.b, u)});
  }
}

void BuildPalette() {
  SetColour(kBlack, {0, 0, 0});
  Ramp(kStarBase, kStarCount, {{0.0, {6, 6, 12}}, {0.6, {34, 36, 48}}, {1.0, {63, 63, 63}}});
  Ramp(kSkyBase, kSkyCount, {{0.0, {1, 0, 3}}, {1.0, {13, 4, 25}}});
  // Chrome: a reflected sky that brightens towards a white horizon, then a
  // dark ground that warms up to pale yellow - the classic airbrushed look.
  Ramp(kChromeBase, 32,
       {{0.0, {5, 7, 24}}, {0.45, {22, 34, 58}}, {0.8, {44, 54, 63}}, {1.0, {63, 63, 63}}});
  Ramp(kChromeBase + 32, 32,
       {{0.0, {14, 6, 9}}, {0.35, {38, 16, 10}}, {0.75, {60, 42, 14}}, {1.0, {63, 62, 44}}});
  SetColour(kLogoOutline, {2, 2, 9});
  SetColour(kLogoShadow, {0, 0, 1});
  SetColour(kTextOutline, {10, 3, 1});
  SetColour(kTextShadow, {1, 0, 2});
  Ramp(kGoldBase, kGoldCount,
       {{0.0, {63, 63, 50}}, {0.3, {63, 52, 18}}, {0.7, {50, 24, 4}}, {1.0, {24, 8, 2}}});
  Ramp(kBarABase, kBarACount, {{0.0, {1, 2, 12}}, {0.5, {8, 30, 52}}, {1.0, {56, 63, 63}}});
  Ramp(kBarBBase, kBarBCount, {{0.0, {12, 1, 4}}, {0.5, {50, 14, 16}}, {1.0, {63, 58, 30}}});
  Ramp(kGridBase, kGridCount, {{0.0, {1, 0, 2}}, {0.6, {36, 4, 42}}, {1.0, {63, 34, 63}}});
  Ramp(kSmallBase, kSmallCount, {{0.0, {22, 46, 60}}, {0.6, {46, 61, 63}}, {1.0, {63, 63, 63}}});
  Ramp(kGlowBase, kGlowCount, {{0.0, {1, 0, 3}}, {1.0, {26, 6, 36}}});
}

// Every ramp must change from one entry to the next, or a shade would be lost.
bool RampsAreDistinct() {
  const int blocks[][2] = {{kStarBase, kStarCount}, {kSkyBase, kSkyCount},
                           {kChromeBase, kChromeCount}, {kGoldBase, kGoldCount},
                           {kBarABase, kBarACount}, {kBarBBase, kBarBCount},
                           {kGridBase, kGridCount}, {kSmallBase, kSmallCount},
                           {kGlowBase, kGlowCount}};
  bool ok = true;
  for (const auto& block : blocks) {
    for (int i = block[0] + 1; i < block[0] + block[1]; ++i) {
      const Rgb6& a = gPalette[static_cast<std::size_t>(i - 1)];
      const Rgb6& b = gPalette[static_cast<std::size_t>(i)];
      if (a.r == b.r && a.g == b.g && a.b == b.b) {
        std::cerr << "introgen: palette entries " << i - 1 << " and " << i << " are equal\n";
        ok = false;
      }
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Canvas and small helpers.

std::vector<std::uint8_t> gPixels(static_cast<std::size_t>(kW * kH), kBlack);

bool InCanvas(int x, int y) { return x >= 0 && x < kW && y >= 0 && y < kH; }

std::uint8_t& At(int x, int y) { return gPixels[static_cast<std::size_t>(y * kW + x)]; }

void Put(int x, int y, int colour) {
  if (InCanvas(x, y)) At(x, y) = static_cast<std::uint8_t>(colour);
}

// Index into a ramp for a level 0..1, rounded, clamped.
int RampIndex(int base, int count, double level) {
  const int i = static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * (count - 1)));
  return base + i;
}

// 4x4 ordered dither threshold in 0..1, to spread a level between two
// neighbouring ramp entries instead of showing hard bands.
double Bayer(int x, int y) {
  static const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return (m[y & 3][x & 3] + 0.5) / 16.0;
}

int DitheredIndex(int base, int count, double level, int x, int y) {
  const double v = std::clamp(level, 0.0, 1.0) * (count - 1);
  const double lo = std::floor(v);
  const int i = static_cast<int>(lo) + ((v - lo) > Bayer(x, y) ? 1 : 0);
  return base + std::min(i, count - 1);
}

// The same for the background ramps, whose darkest step is shown as colour 0
// itself, so that the dark parts of the picture are true black.
int BackgroundIndex(int base, int count, double level, int x, int y) {
  const int i = DitheredIndex(base, count, level, x, y);
  return i == base ? kBlack : i;
}

// Fixed-seed xorshift generator for the starfield.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  double Unit() { return (Next() >> 8) / 16777216.0; }
};

// ---------------------------------------------------------------------------
// Letter shapes. A glyph is an ordered list of polygons, each adding to or
// cutting from the shape; y grows downwards from the cap line (0) to the
// base line (height).

struct Pt {
  double x, y;
};

struct Poly {
  std::vector<Pt> pts;
  bool add;
};

struct Glyph {
  double width = 0;
  std::vector<Poly> polys;
};

bool InPoly(const std::vector<Pt>& p, double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
    if ((p[i].y > y) != (p[j].y > y)) {
      const double cx = p[j].x + (y - p[j].y) * (p[i].x - p[j].x) / (p[i].y - p[j].y);
      if (x < cx) inside = !inside;
    }
  }
  return inside;
}

bool InGlyph(const Glyph& g, double x, double y) {
  bool inside = false;
  for (const Poly& p : g.polys) {
    if (p.add ? !inside : inside) {
      if (InPoly(p.pts, x, y)) inside = p.add;
    }
  }
  return inside;
}

Poly Rect(double x0, double y0, double x1, double y1, bool add = true) {
  return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, add};
}

// Rectangle with its corners cut at 45 degrees by c.
Poly Chamfered(double x0, double y0, double x1, double y1, double c, bool add = true) {
  return {{{x0 + c, y0}, {x1 - c, y0}, {x1, y0 + c}, {x1, y1 - c}, {x1 - c, y1}, {x0 + c, y1},
           {x0, y1 - c}, {x0, y0 + c}},
          add};
}

// The glyph set: the same construction serves the big logo and the smaller
// lettering; s is the stroke, h the cap height, w the glyph width.
struct Style {
  double h, s;
};

Glyph MakeGlyph(char ch, const Style& st) {
  const double h = st.h;
  const double s = st.s;
  const double xTop = s * 1.5;  // x-height line of the lower-case letters
  Glyph g;
  switch (ch) {
    case 'v': {
      const double w = s * 3.5;
      g.width = w;
      const double hb = s * 0.65;  // half of the foot
      // The inner edges run parallel to the outer ones and meet on the axis.
      const double dx = w / 2 - hb;
      const double t = (w / 2 - s) / dx;
      const double yi = xTop + t * (h - xTop);
      g.polys.push_back({{{0, xTop}, {s, xTop}, {w / 2, yi}, {w - s, xTop}, {w, xTop},
                          {w / 2 + hb, h}, {w / 2 - hb, h}},
                         true});
      break;
    }
    case 'A': {
      const double w = s * 3.6;
      g.width = w;
      const double a = s * 1.6;   // flat top
      const double ht = s * 1.05;  // horizontal thickness of a leg
      auto xo = [&](double y) { return (w / 2 - a / 2) * (h - y) / h; };
      auto xi = [&](double y) { return xo(y) + ht; };
      const double cb = h - s * 1.0;  // crossbar bottom
      const double ct = cb - s * 0.8;
      g.polys.push_back({{{0, h}, {xo(0), 0}, {w - xo(0), 0}, {w, h}, {w - ht, h},
                          {w - xi(cb), cb}, {xi(cb), cb}, {ht, h}},
                         true});
      const double yApex = h - (w / 2 - ht) * h / (w / 2 - a / 2);
      if (yApex < ct) {
        g.polys.push_back({{{w / 2, yApex}, {w - xi(ct), ct}, {xi(ct), ct}}, false});
      }
      break;
    }
    case 'N': {
      const double w = s * 3.5;
      g.width = w;
      const double d = s * 1.15;
      g.polys.push_back(Rect(0, 0, s, h));
      g.polys.push_back(Rect(w - s, 0, w, h));
      g.polys.push_back({{{0, 0}, {d, 0}, {w, h}, {w - d, h}}, true});
      break;
    }
    case 'T': {
      const double w = s * 3.4;
      g.width = w;
      g.polys.push_back(Rect(0, 0, w, s));
      g.polys.push_back(Rect(w / 2 - s / 2, 0, w / 2 + s / 2, h));
      break;
    }
    case 'O': {
      const double w = s * 3.5;
      g.width = w;
      g.polys.push_back(Chamfered(0, 0, w, h, s * 1.1));
      g.polys.push_back(Chamfered(s, s, w - s, h - s, s * 0.35, false));
      break;
    }
    case 'R': {
      const double w = s * 3.4;
      g.width = w;
      const double b = h * 0.58;  // bottom of the bowl
      const double c = s * 0.9;
      g.polys.push_back(Rect(0, 0, s, h));
      g.polys.push_back({{{0, 0}, {w - c, 0}, {w, c}, {w, b - c}, {w - c, b}, {0, b}}, true});
      g.polys.push_back(Rect(s, s, w - s, b - s * 0.95, false));
      const double d = s * 1.2;
      const double x0 = w * 0.36;
      g.polys.push_back({{{x0, b - 1}, {x0 + d, b - 1}, {w, h}, {w - d, h}}, true});
      break;
    }
    case 'i': {
      g.width = s;
      g.polys.push_back(Rect(0, 0, s, s));
      g.polys.push_back(Rect(0, xTop, s, h));
      break;
    }
    case 'X': {
      const double w = s * 3.6;
      g.width = w;
      const double d = s * 1.2;
      g.polys.push_back({{{0, 0}, {d, 0}, {w, h}, {w - d, h}}, true});
      g.polys.push_back({{{w - d, 0}, {w, 0}, {d, h}, {0, h}}, true});
      break;
    }
    case 'J': {
      const double w = s * 3.0;
      g.width = w;
      const double c = s * 0.8;
      g.polys.push_back({{{w - s, 0}, {w, 0}, {w, h - c}, {w - c, h}, {c, h}, {0, h - c},
                          {0, h * 0.6}, {s, h * 0.6}, {s, h - s}, {w - s, h - s}},
                         true});
      break;
    }
    case 'I': {
      g.width = s;
      g.polys.push_back(Rect(0, 0, s, h));
      break;
    }
    case 'H': {
      const double w = s * 3.3;
      g.width = w;
      g.polys.push_back(Rect(0, 0, s, h));
      g.polys.push_back(Rect(w - s, 0, w, h));
      g.polys.push_back(Rect(0, h / 2 - s / 2, w, h / 2 + s / 2));
      break;
    }
    case 'E': {
      const double w = s * 2.8;
      g.width = w;
      g.polys.push_back(Rect(0, 0, s, h));
      g.polys.push_back(Rect(0, 0, w, s));
      g.polys.push_back(Rect(0, h / 2 - s / 2, w * 0.82, h / 2 + s / 2));
      g.polys.push_back(Rect(0, h - s, w, h));
      break;
    }
    case 'L': {
      const double w = s * 2.8;
      g.width = w;
      g.polys.push_back(Rect(0, 0, s, h));
      g.polys.push_back(Rect(0, h - s, w, h));
      break;
    }
    default:  // space
      g.width = s * 1.6;
      break;
  }
  return g;
}

// A word laid out in a row: each glyph with its left edge.
struct Placed {
  Glyph glyph;
  double x;
};

struct Line {
  std::vector<Placed> glyphs;
  double width = 0;
};

Line Layout(const std::string& text, const Style& st, double gap) {
  Line line;
  double x = 0;
  for (char ch : text) {
    Placed p{MakeGlyph(ch, st), x};
    x += p.glyph.width + gap;
    line.glyphs.push_back(p);
  }
  line.width = x - gap;
  return line;
}

// Rasterises a line of glyphs into a mask the size of the canvas, with
// 4 x 4 samples per pixel and an italic slant (slant pixels per pixel of
// height, leaning right).
std::vector<std::uint8_t> RasteriseLine(const Line& line, const Style& st, double left,
                                        double top, double slant) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(kW * kH), 0);
  constexpr int kSub = 4;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        const double gy = y + (sy + 0.5) / kSub - top;
        if (gy < 0 || gy > st.h) continue;
        for (int sx = 0; sx < kSub; ++sx) {
          const double gx = x + (sx + 0.5) / kSub - left - slant * (st.h - gy);
          for (const Placed& p : line.glyphs) {
            if (gx >= p.x && gx <= p.x + p.glyph.width && InGlyph(p.glyph, gx - p.x, gy)) {
              ++hits;
              break;
            }
          }
        }
      }
      mask[static_cast<std::size_t>(y * kW + x)] = hits * 2 >= kSub * kSub ? 1 : 0;
    }
  }
  return mask;
}

bool MaskAt(const std::vector<std::uint8_t>& m, int x, int y) {
  return InCanvas(x, y) && m[static_cast<std::size_t>(y * kW + x)] != 0;
}

// Distance in pixels from an inside pixel to the nearest outside pixel,
// searched up to limit.
std::vector<double> InsideDistance(const std::vector<std::uint8_t>& m, int limit) {
  std::vector<double> d(static_cast<std::size_t>(kW * kH), 0.0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!MaskAt(m, x, y)) continue;
      double best = limit;
      for (int dy = -limit; dy <= limit; ++dy) {
        for (int dx = -limit; dx <= limit; ++dx) {
          if (!MaskAt(m, x + dx, y + dy)) {
            best = std::min(best, std::sqrt(static_cast<double>(dx * dx + dy * dy)));
          }
        }
      }
      d[static_cast<std::size_t>(y * kW + x)] = best;
    }
  }
  return d;
}

// Paints pixels near the mask (within radius, shifted by dx, dy) that are
// not themselves covered by the unshifted mask.
void PaintAround(const std::vector<std::uint8_t>& m, int dx, int dy, int radius, int colour) {
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      bool near = false;
      for (int ry = -radius; ry <= radius && !near; ++ry) {
        for (int rx = -radius; rx <= radius && !near; ++rx) {
          if (rx * rx + ry * ry <= radius * radius + radius && MaskAt(m, x - dx + rx, y - dy + ry)) {
            near = true;
          }
        }
      }
      if (near) Put(x, y, colour);
    }
  }
}

// ---------------------------------------------------------------------------
// Layout of the picture (rows).

constexpr int kBarATop = 4;
constexpr int kBarHeight = 9;
constexpr int kSkyTop = kBarATop + kBarHeight;
constexpr int kLogoTop = 20;
constexpr double kLogoHeight = 56;
constexpr int kSkyBottom = 86;
constexpr int kBarBTop = kSkyBottom;
constexpr int kJoinTop = 104;
constexpr double kJoinHeight = 20;
constexpr int kSmallTop = 132;
constexpr int kHorizon = 152;

// ---------------------------------------------------------------------------
// Background.

void DrawStars() {
  Random rnd{0x5EED1994u};
  for (int i = 0; i < 260; ++i) {
    const int x = rnd.Below(kW);
    const int y = rnd.Below(kHorizon - 1);
    const double u = rnd.Unit();
    double level = u * u * u;  // mostly faint
    // Over the sky band a faint star would read as a dark dot.
    if (At(x, y) != kBlack) level = std::max(level, 0.3);
    Put(x, y, RampIndex(kStarBase, kStarCount, 0.05 + 0.9 * level));
    if (level > 0.6) {  // the brightest get a small cross
      const int arm = RampIndex(kStarBase, kStarCount, level * 0.45);
      Put(x - 1, y, arm);
      Put(x + 1, y, arm);
      Put(x, y - 1, arm);
      Put(x, y + 1, arm);
    }
  }
}

// A copper bar: a horizontal band shaded dark-bright-dark.
void DrawBar(int top, int base, int count) {
  for (int r = 0; r < kBarHeight; ++r) {
    const double t = (r + 0.5) / kBarHeight;
    const double level = std::pow(std::sin(t * 3.14159265358979), 1.5);
    const int colour = RampIndex(base, count, level);
    for (int x = 0; x < kW; ++x) Put(x, top + r, colour);
  }
}

// The dark sky behind the logo: brightest in the middle of the band,
// dithered so that its few shades blend.
void DrawSky() {
  for (int y = kSkyTop; y < kSkyBottom; ++y) {
    const double t = (y - kSkyTop + 0.5) / (kSkyBottom - kSkyTop);
    const double level = 0.25 + 0.75 * std::sin(t * 3.14159265358979);
    for (int x = 0; x < kW; ++x) {
      // Fade out towards the left and right edges.
      const double e = std::min(x, kW - 1 - x) / 60.0;
      const double side = std::min(1.0, e);
      At(x, y) = static_cast<std::uint8_t>(BackgroundIndex(kSkyBase, kSkyCount, level * side, x, y));
    }
  }
}

// Receding floor below the horizon: a grid fading into the distance,
// lines drawn with their intensity falling off over about a pixel.
void DrawFloor() {
  const double cx = kW / 2.0;
  for (int y = kHorizon; y < kH; ++y) {
    const double dy = y - kHorizon + 1.5;       // rows below the horizon
    const double depth = 60.0 / dy;             // distance of the row
    const double v = depth + 0.35;              // floor coordinate along the view
    const double dvdy = 60.0 / (dy * dy);       // floor units per screen row
    const double fog = std::pow((y - kHorizon + 1.0) / (kH - kHorizon), 0.8);
    for (int x = 0; x < kW; ++x) {
      const double u = (x + 0.5 - cx) * depth / 40.0;
      const double dudx = depth / 40.0;
      const double fu = std::abs(u - std::round(u)) / dudx;  // pixels to a line
      const double fv = std::abs(v - std::round(v)) / dvdy;
      const double lu = std::max(0.0, 1.0 - fu * 0.9);
      const double lv = std::max(0.0, 1.0 - fv * 0.9);
      double line = std::max(lu, lv);
      // Lines closer than a pixel apart merge into a faint haze.
      if (dudx > 0.6) line = std::max(line * 0.5, 0.3);
      const double level = std::min(1.0, line * fog);
      At(x, y) = static_cast<std::uint8_t>(BackgroundIndex(kGridBase, kGridCount, level, x, y));
    }
  }
  // Glow along the horizon.
  for (int r = -6; r <= 3; ++r) {
    const int y = kHorizon + r;
    const double level = r <= 0 ? std::exp(-(r * r) / 8.0) : std::exp(-(r * r) / 2.0);
    for (int x = 0; x < kW; ++x) {
      const double side = std::exp(-std::pow((x - cx) / 130.0, 2.0));
      const double l = level * side;
      if (l < 0.08) continue;
      const int glow = BackgroundIndex(kGlowBase, kGlowCount, l, x, y);
      // Below the horizon the glow only fills the gaps between grid lines.
      if (glow == kBlack || (r > 0 && At(x, y) != kBlack)) continue;
      At(x, y) = static_cast<std::uint8_t>(glow);
    }
  }
}

// ---------------------------------------------------------------------------
// The logo.

// Four-pointed sparkle centred at (x, y).
void Sparkle(int x, int y, int arm) {
  for (int i = -arm; i <= arm; ++i) {
    const double level = 1.0 - std::abs(i) / (arm + 1.0);
    const int c = RampIndex(kStarBase, kStarCount, level);
    if (i != 0) {
      Put(x + i, y, c);
      Put(x, y + i, c);
    }
  }
  const int diag = RampIndex(kStarBase, kStarCount, 0.55);
  Put(x - 1, y - 1, diag);
  Put(x + 1, y - 1, diag);
  Put(x - 1, y + 1, diag);
  Put(x + 1, y + 1, diag);
  Put(x, y, kStarBase + kStarCount - 1);
}

void DrawLogo() {
  const Style st{kLogoHeight, 10.5};
  const double slant = 0.16;
  Line line = Layout("vANTORiX", st, 3.5);
  // Kerning: the slopes of v and A leave room between their boxes, so A
  // moves 3 pixels closer to v and everything from N on 5 pixels.
  for (std::size_t i = 1; i < line.glyphs.size(); ++i) line.glyphs[i].x -= (i == 1 ? 3.0 : 5.0);
  const Placed& last = line.glyphs.back();
  const double width = last.x + last.glyph.width + slant * st.h;
  const double left = (kW - width) / 2.0;
  const auto mask = RasteriseLine(line, st, left, kLogoTop, slant);

  PaintAround(mask, 5, 5, 1, kLogoShadow);
  PaintAround(mask, 0, 0, 1, kLogoOutline);

  // Bevelled chrome: a height field rises over the first pixels inside the
  // edge; its slope tilts the reflected environment, and light from the
  // upper left brightens the faces turned towards it.
  constexpr int kBevel = 4;
  const auto dist = InsideDistance(mask, kBevel + 1);
  auto height = [&](int x, int y) {
    if (!InCanvas(x, y)) return 0.0;
    const double d = dist[static_cast<std::size_t>(y * kW + x)];
    return std::min(d, static_cast<double>(kBevel)) / kBevel;
  };
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!MaskAt(mask, x, y)) continue;
      const double nx = height(x + 1, y) - height(x - 1, y);
      const double ny = height(x, y + 1) - height(x, y - 1);
      const double ty = (y + 0.5 - kLogoTop) / kLogoHeight;  // 0 top .. 1 bottom
      // The horizon of the reflection sits a little above the middle.
      double t;
      if (ty < 0.52) {
        t = ty / 0.52 * 0.5;
      } else {
        t = 0.5 + (ty - 0.52) / 0.48 * 0.5;
      }
      // Light from the upper left: faces turned up/left look brighter.
      const double light = (nx + ny) * 0.5;  // > 0: faces up-left
      double level;
      if (t < 0.5) {
        level = t * 2.0 + light * 1.1;
        level = std::clamp(level, 0.0, 1.0);
        At(x, y) = static_cast<std::uint8_t>(DitheredIndex(kChromeBase, 32, level, x, y));
      } else {
        level = (t - 0.5) * 2.0 + light * 1.1;
        level = std::clamp(level, 0.0, 1.0);
        At(x, y) = static_cast<std::uint8_t>(DitheredIndex(kChromeBase + 32, 32, level, x, y));
      }
    }
  }

  // Glints on a few corners.
  auto glyphX = [&](std::size_t i, double fx, double gy) {
    const Placed& p = line.glyphs[i];
    return static_cast<int>(std::lround(left + p.x + fx * p.glyph.width + slant * (st.h - gy)));
  };
  Sparkle(glyphX(1, 0.5, 0), kLogoTop + 1, 6);       // top of the A
  Sparkle(glyphX(4, 0.75, 4), kLogoTop + 4, 4);      // shoulder of the O
  Sparkle(glyphX(7, 0.95, 55), kLogoTop + 54, 5);    // foot of the X
  Sparkle(glyphX(6, 0.5, 1), kLogoTop + 1, 3);       // dot of the i
}

// ---------------------------------------------------------------------------
// The call to join, in the same letter shapes but smaller and golden.

void DrawJoin() {
  const Style st{kJoinHeight, 4.4};
  const double slant = 0.16;
  const Line line = Layout("JOIN THE ELITE", st, 2.6);
  const double left = (kW - line.width - slant * st.h) / 2.0;
  const auto mask = RasteriseLine(line, st, left, kJoinTop, slant);
  PaintAround(mask, 2, 2, 1, kTextShadow);
  PaintAround(mask, 0, 0, 1, kTextOutline);
  const auto dist = InsideDistance(mask, 2);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!MaskAt(mask, x, y)) continue;
      const double ty = (y + 0.5 - kJoinTop) / kJoinHeight;
      double level = ty * 0.9;
      // A one-pixel highlight on edges facing the upper left.
      const bool edgeUp = !MaskAt(mask, x, y - 1) || !MaskAt(mask, x - 1, y);
      if (edgeUp && dist[static_cast<std::size_t>(y * kW + x)] <= 1.0) level -= 0.35;
      At(x, y) = static_cast<std::uint8_t>(DitheredIndex(kGoldBase, kGoldCount, level, x, y));
    }
  }
}

// ---------------------------------------------------------------------------
// The small line, from Unifont's 8 x 16 glyphs.

bool LoadUnifont(const std::string& text, std::map<char, std::array<std::uint8_t, 16>>& out) {
  std::ifstream in(kUnifontPath);
  if (!in) return false;
  std::string row;
  while (std::getline(in, row)) {
    const auto colon = row.find(':');
    if (colon == std::string::npos) continue;
    const unsigned long code = std::stoul(row.substr(0, colon), nullptr, 16);
    if (code > 0x7E) break;
    const char ch = static_cast<char>(code);
    if (text.find(ch) == std::string::npos) continue;
    const std::string hex = row.substr(colon + 1);
    if (hex.size() != 32) continue;
    std::array<std::uint8_t, 16> rows{};
    for (std::size_t i = 0; i < 16; ++i) {
      rows[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(i * 2, 2), nullptr, 16));
    }
    out[ch] = rows;
  }
  for (char ch : text) {
    if (out.find(ch) == out.end()) return false;
  }
  return true;
}

bool DrawSmall() {
  const std::string text = "apply now - fill in the form";
  std::map<char, std::array<std::uint8_t, 16>> font;
  if (!LoadUnifont(text, font)) {
    std::cerr << "introgen: cannot read the glyphs from " << kUnifontPath << '\n';
    return false;
  }
  const int advance = 8;
  const int left = (kW - static_cast<int>(text.size()) * advance) / 2;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(kW * kH), 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& rows = font[text[i]];
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (rows[static_cast<std::size_t>(r)] & (0x80 >> c)) {
          const int x = left + static_cast<int>(i) * advance + c;
          const int y = kSmallTop + r;
          if (InCanvas(x, y)) mask[static_cast<std::size_t>(y * kW + x)] = 1;
        }
      }
    }
  }
  PaintAround(mask, 1, 1, 1, kTextShadow);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (!MaskAt(mask, x, y)) continue;
      const double t = (y - kSmallTop - 2) / 12.0;  // letters span rows 2-13
      At(x, y) = static_cast<std::uint8_t>(RampIndex(kSmallBase, kSmallCount, 1.0 - t));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Output.

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// 6-bit intensity to the 8-bit table value whose top six bits are it.
std::uint8_t To8(int v) { return static_cast<std::uint8_t>((v << 2) | (v >> 4)); }

std::vector<std::uint8_t> Bitmap() {
  constexpr std::uint32_t kOffset = 14 + 40 + 1024;
  constexpr std::uint32_t kImage = kW * kH;
  std::vector<std::uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, kOffset + kImage);
  Put16(b, 0);
  Put16(b, 0);
  Put32(b, kOffset);
  Put32(b, 40);
  Put32(b, kW);
  Put32(b, kH);  // positive, yet the rows below are stored top first
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, kImage);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 256);
  Put32(b, 256);
  for (const Rgb6& c : gPalette) {
    b.push_back(To8(c.b));
    b.push_back(To8(c.g));
    b.push_back(To8(c.r));
    b.push_back(0);
  }
  b.insert(b.end(), gPixels.begin(), gPixels.end());
  return b;
}

std::vector<std::uint8_t> Preview() {
  const std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  std::vector<std::uint8_t> b(head.begin(), head.end());
  for (std::uint8_t p : gPixels) {
    const Rgb6& c = gPalette[p];
    b.push_back(To8(c.r));
    b.push_back(To8(c.g));
    b.push_back(To8(c.b));
  }
  return b;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool preview = false;
  const char* out = nullptr;
  if (argc == 2) {
    out = argv[1];
  } else if (argc == 3 && std::strcmp(argv[1], "--preview") == 0) {
    preview = true;
    out = argv[2];
  } else {
    std::cerr << "usage: introgen OUTPUT.bmp | introgen --preview OUTPUT.ppm\n";
    return 2;
  }

  BuildPalette();
  if (!RampsAreDistinct()) return 1;

  DrawSky();
  DrawStars();
  DrawBar(kBarATop, kBarABase, kBarACount);
  DrawBar(kBarBTop, kBarBBase, kBarBCount);
  DrawFloor();
  DrawLogo();
  DrawJoin();
  if (!DrawSmall()) return 1;

  const auto bytes = preview ? Preview() : Bitmap();
  if (!WriteFile(out, bytes)) {
    std::cerr << "introgen: cannot write " << out << '\n';
    return 1;
  }
  return 0;
}
