// The window's presenters drawing only the part of a frame that changed:
// what the window shows afterwards is, pixel for pixel, what drawing the
// whole frame anew shows. For the processor's drawing into images of every
// layout (what reaches the window being only the parts it is sent), and for
// SDL's renderer, software and, where it can be had, OpenGL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/window/presenter.h"
#include "pc/render.h"

namespace {

pc::RgbFrame RandomFrame(int w, int h, std::mt19937& rng) {
  pc::RgbFrame f;
  f.width = w;
  f.height = h;
  f.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (auto& byte : f.rgb) byte = static_cast<std::uint8_t>(rng());
  return f;
}

void Scribble(pc::RgbFrame& f, const SDL_Rect& r, std::mt19937& rng) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        f.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)) * 3 +
              static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng());
      }
    }
  }
}

// Changes as a still screen's blinks and a typed key make them: a cursor's
// cell, one at a corner, a row of text, a character at the far edge.
std::vector<SDL_Rect> Changes(int w, int h) {
  return {{w / 8, h / 4, 9 * w / 720 + 1, 2}, {0, 0, 9, 16}, {0, h / 2, w, 16}, {w - 9, h - 16, 9, 16}};
}

struct Size {
  int frame_w, frame_h, window_w, window_h;
};
// As wide as the frame, whole multiples, blends in one direction or both,
// letterboxed either way.
const Size kSizes[] = {{720, 400, 720, 540}, {720, 400, 1440, 1080}, {720, 400, 1000, 540},
                       {720, 400, 901, 677}, {320, 200, 640, 480},   {320, 200, 517, 800}};

std::string Describe(const Size& s) {
  return std::to_string(s.frame_w) + "x" + std::to_string(s.frame_h) + " in " + std::to_string(s.window_w) + "x" +
         std::to_string(s.window_h);
}

// ---- The processor's drawing ---------------------------------------------------

// An image the presenter draws into, and the window's copy of it: only the
// parts sent reach that.
struct Screen {
  SDL_Surface* drawn = nullptr;
  SDL_Surface* shown = nullptr;
  std::unique_ptr<host::Presenter> presenter;

  Screen(Uint32 format, int w, int h) {
    drawn = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
    shown = SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format);
    SDL_SetSurfaceBlendMode(drawn, SDL_BLENDMODE_NONE);
    SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 1, 2, 3));
    presenter = host::CreateSurfacePresenter(drawn, [this](const SDL_Rect& r) {
      SDL_Rect to = r;
      SDL_BlitSurface(drawn, &r, shown, &to);
    });
  }
  ~Screen() {
    presenter.reset();
    SDL_FreeSurface(drawn);
    SDL_FreeSurface(shown);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
};

// The rows of two images of one layout, pixel by pixel; the first few that
// differ are reported.
int DifferingPixels(SDL_Surface* a, SDL_Surface* b) {
  int wrong = 0;
  const int bytes = a->format->BytesPerPixel;
  for (int y = 0; y < a->h; ++y) {
    const auto* p = static_cast<const std::uint8_t*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch;
    const auto* q = static_cast<const std::uint8_t*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch;
    for (int x = 0; x < a->w; ++x) {
      if (std::memcmp(p + x * bytes, q + x * bytes, static_cast<std::size_t>(bytes)) == 0) continue;
      if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  return wrong;
}

class WindowPartialDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::unsetenv("SDL_RENDER_DRIVER");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(WindowPartialDrawTest, ProcessorDrawingSendsWhatAWholeDrawShows) {
  // Bytes in either order, with and without alpha; 16 and 24 bits, drawn
  // in bytes first and converted.
  const Uint32 formats[] = {SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB565,
                            SDL_PIXELFORMAT_RGB24};
  std::mt19937 rng(2116);
  for (const Uint32 format : formats) {
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << ", " << Describe(s));
      Screen partial(format, s.window_w, s.window_h);
      ASSERT_NE(partial.presenter, nullptr);
      pc::RgbFrame frame = RandomFrame(s.frame_w, s.frame_h, rng);
      partial.presenter->Draw(frame, SDL_Rect{}, true);
      partial.presenter->Present();
      for (const SDL_Rect& change : Changes(s.frame_w, s.frame_h)) {
        SCOPED_TRACE(testing::Message() << "changed " << change.x << "," << change.y << " " << change.w << "x"
                                        << change.h);
        Scribble(frame, change, rng);
        partial.presenter->Draw(frame, change, false);
        partial.presenter->Present();
        Screen whole(format, s.window_w, s.window_h);
        whole.presenter->Draw(frame, SDL_Rect{}, true);
        whole.presenter->Present();
        ASSERT_EQ(DifferingPixels(partial.shown, whole.shown), 0);
      }
    }
  }
}

// ---- SDL's renderer -------------------------------------------------------------

struct RenderedWindow {
  SDL_Window* window = nullptr;
  std::unique_ptr<host::Presenter> presenter;
  RenderedWindow(int w, int h, Uint32 flags) {
    window = SDL_CreateWindow("partial", 0, 0, w, h, SDL_WINDOW_HIDDEN);
    if (window == nullptr) return;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags | SDL_RENDERER_TARGETTEXTURE);
    if (renderer != nullptr) presenter = host::CreateRendererPresenter(renderer);
  }
  ~RenderedWindow() {
    presenter.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
  }
  RenderedWindow(const RenderedWindow&) = delete;
  RenderedWindow& operator=(const RenderedWindow&) = delete;

  // What the window is about to show: the drawing before its present.
  std::vector<std::uint32_t> Pixels(int w, int h) const {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    SDL_RenderReadPixels(SDL_GetRenderer(window), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    for (auto& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
};

// Every size, a whole frame then each change drawn alone, against a
// window of its own given the whole frame.
void ExpectPartialDrawsOfTheRenderer(Uint32 flags, const std::string& want_name) {
  std::mt19937 rng(2117);
  for (const Size& s : kSizes) {
    SCOPED_TRACE(Describe(s));
    RenderedWindow partial(s.window_w, s.window_h, flags);
    if (partial.presenter == nullptr) GTEST_SKIP() << "no " << want_name << " renderer: " << SDL_GetError();
    if (partial.presenter->name().rfind(want_name, 0) != 0) {
      GTEST_SKIP() << "the renderer is " << partial.presenter->name() << ", not " << want_name;
    }
    pc::RgbFrame frame = RandomFrame(s.frame_w, s.frame_h, rng);
    partial.presenter->Draw(frame, SDL_Rect{}, true);
    partial.presenter->Present();
    for (const SDL_Rect& change : Changes(s.frame_w, s.frame_h)) {
      SCOPED_TRACE(testing::Message() << "changed " << change.x << "," << change.y << " " << change.w << "x"
                                      << change.h);
      Scribble(frame, change, rng);
      partial.presenter->Draw(frame, change, false);
      RenderedWindow whole(s.window_w, s.window_h, flags);
      ASSERT_NE(whole.presenter, nullptr);
      whole.presenter->Draw(frame, SDL_Rect{}, true);
      const std::vector<std::uint32_t> got = partial.Pixels(s.window_w, s.window_h);
      const std::vector<std::uint32_t> want = whole.Pixels(s.window_w, s.window_h);
      int wrong = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want[i]) continue;
        if (++wrong <= 3) {
          ADD_FAILURE() << "pixel " << i % static_cast<std::size_t>(s.window_w) << ","
                        << i / static_cast<std::size_t>(s.window_w);
        }
      }
      ASSERT_EQ(wrong, 0);
      partial.presenter->Present();
    }
  }
}

TEST_F(WindowPartialDrawTest, SoftwareRendererShowsWhatAWholeDrawShows) {
  ExpectPartialDrawsOfTheRenderer(SDL_RENDERER_SOFTWARE, "software");
}

// OpenGL without a display: SDL's offscreen driver on EGL (Mesa's software
// rasterizer here); skipped where there is none.
// Under AddressSanitizer it is skipped too: the GL stack leaks on purpose
// at exit from drivers it has unloaded by then, which leaves the leak check
// nothing to name or suppress them by.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakCheckedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakCheckedBuild = true;
#else
constexpr bool kLeakCheckedBuild = false;
#endif
#else
constexpr bool kLeakCheckedBuild = false;
#endif

class WindowPartialDrawOpenGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kLeakCheckedBuild) GTEST_SKIP() << "the GL drivers' leaks at exit cannot be told from ours";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_RENDER_DRIVER", "opengl", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
    initialized_ = true;
  }
  void TearDown() override {
    if (initialized_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ::unsetenv("SDL_RENDER_DRIVER");
  }
  bool initialized_ = false;
};

TEST_F(WindowPartialDrawOpenGlTest, OpenGlShowsWhatAWholeDrawShows) { ExpectPartialDrawsOfTheRenderer(0, "opengl"); }

}  // namespace
