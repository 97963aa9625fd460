// Putting rendered frames into the window at the 4:3 shape of a VGA monitor.
//
// Both modes fill the same 4:3 area: 720x400 text and 320x200 graphics are
// enlarged with nearest pixels by a whole multiple, then smoothly brought to
// the area's size, so that pixels stay sharp-edged and of one size: only an
// output pixel that straddles the edge between two source pixels mixes
// them. The rest of the window is black.
//
// Two ways of doing it. With a GPU, through SDL's renderer: the multiple
// that is at least the area's size in a texture, then the GPU's linear
// filter down to the area; only the part of the frame that changed is
// converted, uploaded and enlarged again. Without one, by the processor into
// the window's own image (of whatever layout it has): each output pixel the
// average of the source it covers (what a fine enough multiple averaged down
// gives), redrawing and sending to the window system only the part of the
// picture that changed, so that a blinking cursor costs next to nothing.
#pragma once

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/render.h"

namespace host {

// The largest 4:3 rectangle centred in an output of w x h.
SDL_Rect Letterbox(int w, int h);

// Where one output pixel along an axis takes its colour from: source pixels
// s0 and s1, s1 weighing weight / 256.
struct ScaleTap {
  int s0 = 0, s1 = 0;
  int weight = 0;
};

// The taps for `out` output pixels from `in` source pixels. Enlarging
// (out >= in): each output pixel takes the source it covers, so that every
// source pixel covers out / in output pixels and at most one output pixel
// mixes two. Shrinking: linear between the two source pixels about the
// output pixel's centre.
std::vector<ScaleTap> ScaleTaps(int in, int out);

// `frame` brought to width x height by those taps, as the window shows it:
// for a screenshot of the 4:3 picture at 720x540.
pc::RgbFrame ScaledFrame(const pc::RgbFrame& frame, int width, int height);

// Something of the window's own, drawn over the window after the picture;
// an empty image for none.
struct Overlay {
  pc::RgbFrame image;
  int x = 0, y = 0;  // in output pixels
  bool operator==(const Overlay& o) const {
    return x == o.x && y == o.y && image.width == o.image.width && image.height == o.image.height &&
           image.rgb == o.image.rgb;
  }
};

// A line of text for a window of out_w x out_h whose picture fills its 4:3
// area: in the black bar below the picture where it fits there, else
// wrapped into the bar beside it, else over the picture's foot (*covers
// set: to be shown only for a while), light grey on black in the VGA's own
// letters.
Overlay HintOverlay(const std::string& text, int out_w, int out_h, bool* covers);

class Presenter {
 public:
  virtual ~Presenter() = default;
  // For the frame log: "opengl", "software", "surface", ...
  virtual std::string name() const = 0;
  // Draws `frame` into the window's back buffer: all of it and the black
  // bars when `full`, otherwise only the part `changed` (frame pixels), the
  // rest being as the last draw left it. Shown at the next Present().
  virtual void Draw(const pc::RgbFrame& frame, const SDL_Rect& changed, bool full) = 0;
  virtual void Present() = 0;
  // The GPU lost its textures.
  virtual void DeviceReset() {}
  // Drawn over every draw from the next full one on.
  virtual void SetOverlay(const Overlay& overlay) = 0;
};

// The GPU through SDL's renderer when there is one; the processor's drawing
// into the window's own image otherwise; SDL's software renderer only when
// SDL_RENDER_DRIVER asks for it. Null, with the reason in *error, if none
// works.
std::unique_ptr<Presenter> CreatePresenter(SDL_Window* window, std::string* error);
// The processor's drawing into the window's own image alone, the way
// CreatePresenter takes where drawing on the GPU would be done by the
// processor anyway; null where the window has no image to draw into.
std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Window* window);
// The same into `surface`, of any pixel format, whose parts drawn are shown
// by `send`: for looking at what the window would be sent.
std::unique_ptr<Presenter> CreateSurfacePresenter(SDL_Surface* surface, std::function<void(const SDL_Rect&)> send);
// Drawing through `renderer`, which the presenter then owns.
std::unique_ptr<Presenter> CreateRendererPresenter(SDL_Renderer* renderer);

}  // namespace host
