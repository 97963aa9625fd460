#include "host/window/presenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "host/window/x11_display.h"
#include "pc/font.h"

namespace host {

SDL_Rect Letterbox(int w, int h) {
  SDL_Rect r{0, 0, std::max(w, 0), std::max(h, 0)};
  if (static_cast<long>(r.w) * 3 > static_cast<long>(r.h) * 4) {
    r.w = static_cast<int>((static_cast<long>(r.h) * 4 + 1) / 3);
    r.x = (w - r.w) / 2;
  } else {
    r.h = static_cast<int>((static_cast<long>(r.w) * 3 + 2) / 4);
    r.y = (h - r.h) / 2;
  }
  return r;
}

std::vector<ScaleTap> ScaleTaps(int in, int out) {
  std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(out, 0)));
  if (in <= 0 || out <= 0) return taps;
  for (int i = 0; i < out; ++i) {
    ScaleTap& t = taps[static_cast<std::size_t>(i)];
    long frac = 0, den = 1;
    if (out >= in) {
      // Output pixel i spans [i, i + 1) * in / out of the source: all in
      // source pixel s0, or its end, frac / den of a source pixel, in s0 + 1.
      t.s0 = static_cast<int>(static_cast<long>(i) * in / out);
      frac = static_cast<long>(i + 1) * in - static_cast<long>(t.s0 + 1) * out;
      den = in;
    } else {
      // Fewer output pixels than source ones: the two source pixels about
      // the output pixel's centre, (2i + 1) * in / (2 * out) - 1/2.
      const long num = (2L * i + 1) * in - out;
      den = 2L * out;
      t.s0 = static_cast<int>(num / den);
      frac = num % den;
    }
    t.s1 = std::min(t.s0 + 1, in - 1);
    t.weight = frac > 0 && t.s1 != t.s0 ? static_cast<int>((frac * 256 + den / 2) / den) : 0;
    if (t.weight >= 256) {
      t.s0 = t.s1;
      t.weight = 0;
    }
    if (t.weight == 0) t.s1 = t.s0;
  }
  return taps;
}

Overlay HintOverlay(const std::string& text, int out_w, int out_h, bool* covers) {
  constexpr int kGlyphW = 8, kGlyphH = 16, kMargin = 8;
  Overlay o;
  *covers = false;
  if (text.empty() || out_w <= 0 || out_h <= 0) return o;
  const SDL_Rect area = Letterbox(out_w, out_h);
  const int below = out_h - area.y - area.h, beside = out_w - area.x - area.w;
  const int length = static_cast<int>(text.size());
  std::vector<std::string> lines;
  if (below >= kGlyphH + kMargin && out_w >= length * kGlyphW + 2 * kMargin) {
    lines = {text};
    o.x = (out_w - length * kGlyphW) / 2;
    o.y = area.y + area.h + (below - kGlyphH) / 2;
  } else if (const int per_line = (beside - 2 * kMargin) / kGlyphW; per_line >= 12) {
    // Word by word into the bar's width.
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      at = end + 1;
      while (static_cast<int>(word.size()) > per_line) {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        lines.push_back(word.substr(0, static_cast<std::size_t>(per_line)));
        word.erase(0, static_cast<std::size_t>(per_line));
      }
      if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > per_line) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) lines.push_back(line);
    o.x = area.x + area.w + kMargin;
    o.y = std::max(0, out_h - kMargin - static_cast<int>(lines.size()) * kGlyphH);
  } else {
    *covers = true;
    lines = {text.substr(0, static_cast<std::size_t>(std::max(0, out_w / kGlyphW)))};
    o.x = std::max(0, (out_w - static_cast<int>(lines[0].size()) * kGlyphW) / 2);
    o.y = std::max(0, out_h - kGlyphH - kMargin);
  }
  std::size_t widest = 0;
  for (const std::string& l : lines) widest = std::max(widest, l.size());
  o.image.width = static_cast<int>(widest) * kGlyphW;
  o.image.height = static_cast<int>(lines.size()) * kGlyphH;
  o.image.rgb.assign(static_cast<std::size_t>(o.image.width) * static_cast<std::size_t>(o.image.height) * 3, 0);
  constexpr std::uint8_t grey = 170;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t c = 0; c < lines[l].size(); ++c) {
      const auto ch = static_cast<unsigned char>(lines[l][c]);
      for (int r = 0; r < kGlyphH; ++r) {
        const std::uint8_t bits = pc::kVgaFont[ch][r];
        for (int b = 0; b < kGlyphW; ++b) {
          if ((bits & (0x80 >> b)) == 0) continue;
          const std::size_t px = (static_cast<std::size_t>(l) * kGlyphH + static_cast<std::size_t>(r)) *
                                     static_cast<std::size_t>(o.image.width) +
                                 c * kGlyphW + static_cast<std::size_t>(b);
          o.image.rgb[px * 3] = o.image.rgb[px * 3 + 1] = o.image.rgb[px * 3 + 2] = grey;
        }
      }
    }
  }
  return o;
}

pc::RgbFrame ScaledFrame(const pc::RgbFrame& frame, int width, int height) {
  pc::RgbFrame out;
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  if (frame.width <= 0 || frame.height <= 0) return out;
  const std::vector<ScaleTap> columns = ScaleTaps(frame.width, width), rows = ScaleTaps(frame.height, height);
  const auto mix = [](std::uint32_t a, std::uint32_t b, int weight) {
    return (a * static_cast<std::uint32_t>(256 - weight) + b * static_cast<std::uint32_t>(weight) + 128) >> 8;
  };
  // Along the lines first, then between them, rounding each step as the
  // window's own drawing does.
  std::vector<std::uint8_t> wide(static_cast<std::size_t>(width) * static_cast<std::size_t>(frame.height) * 3);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint8_t* row = frame.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 3;
    std::uint8_t* dst = wide.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {
      const ScaleTap& t = columns[static_cast<std::size_t>(x)];
      for (int c = 0; c < 3; ++c) {
        dst[3 * x + c] = static_cast<std::uint8_t>(mix(row[3 * t.s0 + c], row[3 * t.s1 + c], t.weight));
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    const ScaleTap& t = rows[static_cast<std::size_t>(y)];
    const std::uint8_t* a = wide.data() + static_cast<std::size_t>(t.s0) * static_cast<std::size_t>(width) * 3;
    const std::uint8_t* b = wide.data() + static_cast<std::size_t>(t.s1) * static_cast<std::size_t>(width) * 3;
    std::uint8_t* dst = out.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
    for (int i = 0; i < width * 3; ++i) dst[i] = static_cast<std::uint8_t>(mix(a[i], b[i], t.weight));
  }
  return out;
}

namespace {

// Output pixels [*first, *last) whose taps read any of source pixels
// [s_first, s_last).
void AffectedRange(const std::vector<ScaleTap>& taps, int s_first, int s_last, int* first, int* last) {
  const int n = static_cast<int>(taps.size());
  int a = 0;
  while (a < n && taps[static_cast<std::size_t>(a)].s1 < s_first) ++a;
  int b = n;
  while (b > a && taps[static_cast<std::size_t>(b - 1)].s0 >= s_last) --b;
  *first = a;
  *last = b;
}

// Four bytes a pixel, a byte each for red, green and blue: what the
// processor's drawing writes.
bool IsByteChannels(const SDL_PixelFormat& f) {
  const auto byte = [](Uint32 mask, Uint8 shift) { return shift % 8 == 0 && (mask >> shift) == 0xFF; };
  return f.BytesPerPixel == 4 && byte(f.Rmask, f.Rshift) && byte(f.Gmask, f.Gshift) && byte(f.Bmask, f.Bshift);
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
  if (a.w <= 0 || a.h <= 0) return b;
  if (b.w <= 0 || b.h <= 0) return a;
  SDL_Rect r;
  SDL_UnionRect(&a, &b, &r);
  return r;
}

// ---- By the processor, into the window's own image ------------------------------

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(std::function<SDL_Surface*()> output, std::function<void(const SDL_Rect&)> send)
      : output_(std::move(output)), send_(std::move(send)) {}
  ~SurfacePresenter() override {
    if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
  }
  SurfacePresenter(const SurfacePresenter&) = delete;
  SurfacePresenter& operator=(const SurfacePresenter&) = delete;

  std::string name() const override { return "surface"; }
  void SetOverlay(const Overlay& overlay) override { overlay_ = overlay; }

  void Draw(const pc::RgbFrame& frame, const SDL_Rect& changed, bool full) override {
    SDL_Surface* out = output_();
    if (out == nullptr || frame.width <= 0) return;
    // An image of another layout (16 bits a pixel) is drawn in one of
    // bytes first and converted where it was drawn.
    SDL_Surface* surface = out;
    if (!IsByteChannels(*out->format)) {
      if (shadow_ == nullptr || shadow_->w != out->w || shadow_->h != out->h) {
        if (shadow_ != nullptr) SDL_FreeSurface(shadow_);
        shadow_ = SDL_CreateRGBSurfaceWithFormat(0, out->w, out->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (shadow_ == nullptr) return;
        SDL_SetSurfaceBlendMode(shadow_, SDL_BLENDMODE_NONE);
        full = true;
      }
      surface = shadow_;
    } else if (shadow_ != nullptr) {
      SDL_FreeSurface(shadow_);
      shadow_ = nullptr;
      full = true;
    }
    const SDL_Rect area = Letterbox(surface->w, surface->h);
    if (full || out != out_ || area.w != area_.w || area.h != area_.h || area.x != area_.x ||
        area.y != area_.y || frame.width != frame_w_ || frame.height != frame_h_) {
      full = true;
      out_ = out;
      area_ = area;
      frame_w_ = frame.width;
      frame_h_ = frame.height;
      columns_ = ScaleTaps(frame.width, area.w);
      rows_ = ScaleTaps(frame.height, area.h);
      nearest_columns_ = std::all_of(columns_.begin(), columns_.end(), [](const ScaleTap& t) { return t.weight == 0; });
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_Rect drawn{0, 0, 0, 0};
    if (full) {
      // The bars: all of the surface but the area.
      const SDL_Rect bars[] = {{0, 0, surface->w, area.y},
                               {0, area.y + area.h, surface->w, surface->h - area.y - area.h},
                               {0, area.y, area.x, area.h},
                               {area.x + area.w, area.y, surface->w - area.x - area.w, area.h}};
      for (const SDL_Rect& bar : bars) {
        if (bar.w > 0 && bar.h > 0) FillBlack(surface, bar);
      }
      if (area.w > 0 && area.h > 0) Scale(frame, surface, 0, area.w, 0, area.h);
      drawn = SDL_Rect{0, 0, surface->w, surface->h};
    } else if (changed.w > 0 && changed.h > 0) {
      int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      AffectedRange(columns_, changed.x, changed.x + changed.w, &x0, &x1);
      AffectedRange(rows_, changed.y, changed.y + changed.h, &y0, &y1);
      if (x1 > x0 && y1 > y0) {
        Scale(frame, surface, x0, x1, y0, y1);
        drawn = SDL_Rect{area.x + x0, area.y + y0, x1 - x0, y1 - y0};
      }
    }
    if (!overlay_.image.rgb.empty()) {
      DrawOverlay(surface);
      SDL_Rect where{overlay_.x, overlay_.y, overlay_.image.width, overlay_.image.height};
      const SDL_Rect whole{0, 0, surface->w, surface->h};
      if (SDL_IntersectRect(&where, &whole, &where) == SDL_TRUE) drawn = Union(drawn, where);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (surface == shadow_ && drawn.w > 0 && drawn.h > 0) {
      SDL_Rect to = drawn;
      SDL_BlitSurface(shadow_, &drawn, out, &to);
    }
    pending_ = Union(pending_, drawn);
  }

  void Present() override {
    if (pending_.w <= 0 || pending_.h <= 0) return;
    send_(pending_);
    pending_ = SDL_Rect{0, 0, 0, 0};
  }

 private:
  void DrawOverlay(SDL_Surface* surface) const {
    const SDL_PixelFormat& f = *surface->format;
    for (int y = 0; y < overlay_.image.height; ++y) {
      const int sy = overlay_.y + y;
      if (sy < 0 || sy >= surface->h) continue;
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   static_cast<std::ptrdiff_t>(sy) * surface->pitch);
      for (int x = 0; x < overlay_.image.width; ++x) {
        const int sx = overlay_.x + x;
        if (sx < 0 || sx >= surface->w) continue;
        const std::uint8_t* p =
            &overlay_.image.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(overlay_.image.width) +
                                 static_cast<std::size_t>(x)) * 3];
        row[sx] = f.Amask | (std::uint32_t{p[0]} << f.Rshift) | (std::uint32_t{p[1]} << f.Gshift) |
                  (std::uint32_t{p[2]} << f.Bshift);
      }
    }
  }

  static void FillBlack(SDL_Surface* surface, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * surface->pitch);
      std::fill(row + r.x, row + r.x + r.w, surface->format->Amask);
    }
  }

  // Output pixels [x0, x1) x [y0, y1) of the area: each source row the
  // output rows read is widened once, then output rows are copied or
  // blended from two widened rows. The output rows go down the frame, each
  // reading a source row and the next, so that two widened rows are all
  // that is kept (a row of even number in one, of odd number in the other),
  // not a frame of them.
  void Scale(const pc::RgbFrame& frame, SDL_Surface* surface, int x0, int x1, int y0, int y1) {
    const std::size_t width = static_cast<std::size_t>(x1 - x0);
    wide_.resize(2 * width);
    int held[2] = {-1, -1};
    const auto widened = [&](int sy) -> const std::uint32_t* {
      std::uint32_t* slot = wide_.data() + static_cast<std::size_t>(sy & 1) * width;
      if (held[sy & 1] != sy) {
        Widen(frame, *surface->format, sy, x0, x1, slot);
        held[sy & 1] = sy;
      }
      return slot;
    };
    for (int y = y0; y < y1; ++y) {
      const ScaleTap& ty = rows_[static_cast<std::size_t>(y)];
      const std::uint32_t* a = widened(ty.s0);
      auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   static_cast<std::ptrdiff_t>(area_.y + y) * surface->pitch) +
                  area_.x + x0;
      if (ty.weight == 0) {
        std::copy(a, a + width, dst);
        continue;
      }
      const std::uint32_t* b = widened(ty.s1);
      BlendRow(a, b, dst, width, ty.weight);
    }
  }

  // Source row `sy` brought to output pixels [x0, x1) of the area.
  void Widen(const pc::RgbFrame& frame, const SDL_PixelFormat& f, int sy, int x0, int x1, std::uint32_t* out) const {
    const std::uint32_t alpha = f.Amask;
    const int rs = f.Rshift, gs = f.Gshift, bs = f.Bshift;
    const std::uint8_t* row = frame.rgb.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(frame.width) * 3;
    if (nearest_columns_) {
      // Whole source pixels only (the area as wide as the frame, or an
      // integer multiple): no blending, and no branch for it; the usual
      // layout with its shifts known.
      if (rs == 16 && gs == 8 && bs == 0) {
        WidenNearest<16, 8, 0>(row, x0, x1, alpha, out);
      } else {
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* a = row + static_cast<std::size_t>(columns_[static_cast<std::size_t>(x)].s0) * 3;
          *out++ = alpha | (std::uint32_t{a[0]} << rs) | (std::uint32_t{a[1]} << gs) | (std::uint32_t{a[2]} << bs);
        }
      }
      return;
    }
    for (int x = x0; x < x1; ++x) {
      const ScaleTap& tx = columns_[static_cast<std::size_t>(x)];
      const std::uint8_t* a = row + static_cast<std::size_t>(tx.s0) * 3;
      std::uint32_t r = a[0], g = a[1], b = a[2];
      if (tx.weight != 0) {
        const std::uint8_t* c = row + static_cast<std::size_t>(tx.s1) * 3;
        const std::uint32_t w = static_cast<std::uint32_t>(tx.weight), iw = 256 - w;
        r = (r * iw + c[0] * w + 128) >> 8;
        g = (g * iw + c[1] * w + 128) >> 8;
        b = (b * iw + c[2] * w + 128) >> 8;
      }
      *out++ = alpha | (r << rs) | (g << gs) | (b << bs);
    }
  }

  template <int kRs, int kGs, int kBs>
  void WidenNearest(const std::uint8_t* row, int x0, int x1, std::uint32_t alpha, std::uint32_t* out) const {
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* a = row + static_cast<std::size_t>(columns_[static_cast<std::size_t>(x)].s0) * 3;
      *out++ = alpha | (std::uint32_t{a[0]} << kRs) | (std::uint32_t{a[1]} << kGs) | (std::uint32_t{a[2]} << kBs);
    }
  }

  // dst = (a * (256 - weight) + b * weight) / 256, rounded, byte by byte
  // (alpha too: it is the same in both). Sixteen bytes at a time in 16-bit
  // lanes, which a weight of at most 256 cannot overflow.
  static void BlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t* dst, std::size_t pixels,
                       int weight) {
    using Bytes8 = std::uint8_t __attribute__((vector_size(16)));
    using Lanes8 = std::uint16_t __attribute__((vector_size(32)));
    const auto w = static_cast<std::uint16_t>(weight), iw = static_cast<std::uint16_t>(256 - weight);
    const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
    const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
    auto* pd = reinterpret_cast<std::uint8_t*>(dst);
    const std::size_t bytes = pixels * 4;
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
      Bytes8 x, y;
      std::memcpy(&x, pa + i, 16);
      std::memcpy(&y, pb + i, 16);
      const Lanes8 mixed = (__builtin_convertvector(x, Lanes8) * iw + __builtin_convertvector(y, Lanes8) * w + 128) >> 8;
      const Bytes8 out = __builtin_convertvector(mixed, Bytes8);
      std::memcpy(pd + i, &out, 16);
    }
    for (; i < bytes; ++i) pd[i] = static_cast<std::uint8_t>((pa[i] * iw + pb[i] * w + 128) >> 8);
  }

  Overlay overlay_;
  std::function<SDL_Surface*()> output_;        // the image shown
  std::function<void(const SDL_Rect&)> send_;   // shows a part of it
  SDL_Surface* out_ = nullptr;                  // as last drawn into
  SDL_Surface* shadow_ = nullptr;               // drawn into first, if not of bytes
  SDL_Rect area_{0, 0, 0, 0};
  int frame_w_ = 0, frame_h_ = 0;
  std::vector<ScaleTap> columns_, rows_;
  bool nearest_columns_ = false;
  std::vector<std::uint32_t> wide_;  // two source rows widened to the area
  SDL_Rect pending_{0, 0, 0, 0};       // drawn, not yet sent to the window
};

// ---- Through SDL's renderer ---------------------------------------------------

class RendererPresenter final : public Presenter {
 public:
  explicit RendererPresenter(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    name_ = info.name != nullptr ? info.name : "renderer";
    targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    max_w_ = info.max_texture_width > 0 ? info.max_texture_width : 4096;
    max_h_ = info.max_texture_height > 0 ? info.max_texture_height : 4096;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
      const Uint32 f = info.texture_formats[i];
      if (f == SDL_PIXELFORMAT_ARGB8888 || f == SDL_PIXELFORMAT_RGB888) {
        format_ = f;
        break;
      }
    }
  }
  ~RendererPresenter() override {
    DeviceReset();
    SDL_DestroyRenderer(renderer_);
  }
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;

  std::string name() const override { return name_; }

  void Draw(const pc::RgbFrame& frame, const SDL_Rect& changed, bool full) override {
    if (frame.width <= 0) return;
    SDL_Rect uploaded{0, 0, 0, 0};
    if (!Upload(frame, changed, full, &uploaded)) return;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    const SDL_Rect area = Letterbox(out_w, out_h);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (area.w > 0 && area.h > 0) {
      bool fresh = false;
      SDL_Texture* scaled = Scaled(area, &fresh);
      if (scaled != nullptr && SDL_SetRenderTarget(renderer_, scaled) == 0) {
        // The enlargement keeps what it had: only the part of the frame
        // that changed is enlarged again, by the same whole multiples, so
        // that its pixels are the ones a whole enlargement gives.
        if (fresh) uploaded = SDL_Rect{0, 0, frame_w_, frame_h_};
        if (uploaded.w > 0 && uploaded.h > 0) {
          const int kx = scaled_w_ / frame_w_, ky = scaled_h_ / frame_h_;
          const SDL_Rect to{uploaded.x * kx, uploaded.y * ky, uploaded.w * kx, uploaded.h * ky};
          SDL_RenderCopy(renderer_, frame_, &uploaded, &to);
        }
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled, nullptr, &area);
      } else {
        SDL_RenderCopy(renderer_, frame_, nullptr, &area);
      }
    }
    if (!overlay_.image.rgb.empty()) {
      if (overlay_texture_ == nullptr) {
        overlay_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC,
                                             overlay_.image.width, overlay_.image.height);
        if (overlay_texture_ != nullptr) {
          SDL_UpdateTexture(overlay_texture_, nullptr, overlay_.image.rgb.data(), overlay_.image.width * 3);
        }
      }
      const SDL_Rect where{overlay_.x, overlay_.y, overlay_.image.width, overlay_.image.height};
      if (overlay_texture_ != nullptr) SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &where);
    }
    // The drawing is done now, so that the present at the frame's moment is
    // quick.
    SDL_RenderFlush(renderer_);
  }

  void SetOverlay(const Overlay& overlay) override {
    overlay_ = overlay;
    if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ = nullptr;
  }

  void Present() override { SDL_RenderPresent(renderer_); }

  void DeviceReset() override {
    if (overlay_texture_ != nullptr) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ = nullptr;
    if (frame_ != nullptr) SDL_DestroyTexture(frame_);
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    frame_ = scaled_ = nullptr;
    frame_w_ = frame_h_ = scaled_w_ = scaled_h_ = 0;
  }

 private:
  // The frame's texture brought up to date; *uploaded the part that was.
  bool Upload(const pc::RgbFrame& frame, SDL_Rect changed, bool full, SDL_Rect* uploaded) {
    if (frame_ == nullptr || frame_w_ != frame.width || frame_h_ != frame.height) {
      if (frame_ != nullptr) SDL_DestroyTexture(frame_);
      frame_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_STREAMING, frame.width, frame.height);
      frame_w_ = frame_h_ = 0;
      if (frame_ == nullptr) return false;
      frame_w_ = frame.width;
      frame_h_ = frame.height;
      SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(frame_, targets_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      full = true;
    }
    if (full) changed = SDL_Rect{0, 0, frame.width, frame.height};
    if (changed.w <= 0 || changed.h <= 0) return true;
    *uploaded = changed;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(frame_, &changed, &pixels, &pitch) != 0) return false;
    for (int y = 0; y < changed.h; ++y) {
      const std::uint8_t* src = frame.rgb.data() +
                                (static_cast<std::size_t>(changed.y + y) * frame.width + changed.x) * 3;
      auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      for (int x = 0; x < changed.w; ++x, src += 3) {
        dst[x] = 0xFF000000u | (std::uint32_t{src[0]} << 16) | (std::uint32_t{src[1]} << 8) | src[2];
      }
    }
    SDL_UnlockTexture(frame_);
    return true;
  }

  // The frame enlarged by whole multiples to at least the area's size; null
  // when no such texture can be had (then the frame is smoothed directly).
  // *fresh when it was made now, with nothing in it yet.
  SDL_Texture* Scaled(const SDL_Rect& area, bool* fresh) {
    if (!targets_) return nullptr;
    const int kx = std::max(1, (area.w + frame_w_ - 1) / frame_w_);
    const int ky = std::max(1, (area.h + frame_h_ - 1) / frame_h_);
    const int w = std::min(frame_w_ * kx, max_w_ / frame_w_ * frame_w_);
    const int h = std::min(frame_h_ * ky, max_h_ / frame_h_ * frame_h_);
    if (scaled_ != nullptr && scaled_w_ == w && scaled_h_ == h) return scaled_;
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, format_, SDL_TEXTUREACCESS_TARGET, w, h);
    scaled_w_ = scaled_h_ = 0;
    if (scaled_ == nullptr) return nullptr;
    scaled_w_ = w;
    scaled_h_ = h;
    *fresh = true;
    SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
    return scaled_;
  }

  Overlay overlay_;
  SDL_Texture* overlay_texture_ = nullptr;
  SDL_Renderer* renderer_;
  std::string name_;
  bool targets_ = false;
  int max_w_ = 4096, max_h_ = 4096;
  Uint32 format_ = SDL_PIXELFORMAT_ARGB8888;
  SDL_Texture* frame_ = nullptr;   // the frame as rendered
  SDL_Texture* scaled_ = nullptr;  // enlarged by whole multiples
  int frame_w_ = 0, frame_h_ = 0, scaled_w_ = 0, scaled_h_ = 0;
};

// Whether the OpenGL behind `renderer` draws on the processor (Mesa's
// llvmpipe and softpipe).
bool RendersOnProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned);
  constexpr unsigned kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
  if (name == nullptr) return false;
  const std::string_view n(name);
  return n.find("llvmpipe") != n.npos || n.find("softpipe") != n.npos || n.find("Software") != n.npos ||
         n.find("swrast") != n.npos;
}

// Parts up to this many pixels go to an X window in the request itself
// (X11PartSender): a blink's cell or line, a typed letter. Larger ones, a
// whole picture, go through SDL's update, which on X puts them through
// shared memory and waits for the server to have read them.
constexpr long kPartSentDirectly = 64 * 1024;

std::unique_ptr<Presenter> Surface(SDL_Window* window) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_GetWindowSurface(window) == nullptr) return nullptr;
  std::shared_ptr<X11PartSender> direct = X11PartSender::For(window);
  return std::make_unique<SurfacePresenter>(
      [window] { return SDL_GetWindowSurface(window); },
      [window, direct](const SDL_Rect& r) {
        if (direct != nullptr && static_cast<long>(r.w) * r.h <= kPartSentDirectly) {
          if (const SDL_Surface* image = SDL_GetWindowSurface(window); image != nullptr && direct->Send(*image, r)) {
            return;
          }
        }
        SDL_UpdateWindowSurfaceRects(window, &r, 1);
      });
}

}  // namespace

std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Window* window) { return Surface(window); }

std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Surface* surface, std::function<void(const SDL_Rect&)> send) {
  return std::make_unique<SurfacePresenter>([surface] { return surface; }, std::move(send));
}

std::unique_ptr<Presenter> CreateRendererPresenter(SDL_Renderer* renderer) {
  return std::make_unique<RendererPresenter>(renderer);
}

// A software rasterizer behind OpenGL costs more than drawing into the
// window's image directly (a thread per core, tens of megabytes, slower
// presents, and no way to send only what changed). An X server without
// direct rendering is known to have one before OpenGL is started.
std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window, std::string* error) {
  const bool chosen = std::getenv("SDL_RENDER_DRIVER") != nullptr;
  if (!chosen && X11ServerLacksDirectRendering(window)) {
    if (auto p = Surface(window)) return p;
  }
  auto gpu_renderer = [window] {
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_TARGETTEXTURE);
    return renderer != nullptr ? renderer : SDL_CreateRenderer(window, -1, 0);
  };
  SDL_Renderer* renderer = gpu_renderer();
  if (renderer != nullptr && !chosen && RendersOnProcessor(renderer)) {
    SDL_DestroyRenderer(renderer);
    if (auto p = Surface(window)) return p;
    // Where the window system gives SDL no image of the window to draw into
    // (SDL 2 under Wayland has none), the rasterizer behind OpenGL is the way
    // to draw at all.
    renderer = gpu_renderer();
  }
  if (renderer != nullptr) return std::make_unique<RendererPresenter>(renderer);
  const std::string reason = SDL_GetError();
  if (auto p = Surface(window)) return p;
  *error = "cannot draw in a window: " + reason;
  return nullptr;
}

}  // namespace host
