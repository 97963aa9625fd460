/*
 * Reaches beneath an SDL window to the X server, to ask about it, size it, watch its connection
 * and send it pixels directly. The functions that take an SDL window first get its display and X
 * window through one lookup, and where that finds no X they change nothing and return false, null
 * or a default value. The display belongs to SDL, so it is borrowed and not closed here. Without
 * APPFORM_WINDOW_X11 the same interface is built from stubs that give those same answers, so
 * callers need no conditionals of their own.
 */
#include "host/window/x11_display.h"

#include <utility>

#if APPFORM_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace host {

#if APPFORM_WINDOW_X11

namespace {

// The window's X display and window; false when it is not on X.
bool X11HandlesOf(SDL_Window* window, Display** display, Window* x_window) {
  SDL_SysWMinfo wm;
  // SDL reads this version to learn which layout of the struct the caller was built with, so it
  // must be set before the query, which fails otherwise.
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return false;
  *display = wm.info.x11.display;
  *x_window = wm.info.x11.window;
  return true;
}

Display* DisplayOf(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  return X11HandlesOf(window, &display, &x_window) ? display : nullptr;
}

}  // namespace

// True only when the server was asked and has neither extension; a window not on X gives false, so
// false does not prove that a GPU can be reached.
bool X11ServerLacksDirectRendering(SDL_Window* window) {
  Display* display = DisplayOf(window);
  if (display == nullptr) return false;
  // Mesa reaches a GPU through DRI3, or DRI2 on older servers.
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "DRI3", &opcode, &event, &error) == False &&
         XQueryExtension(display, "DRI2", &opcode, &event, &error) == False;
}

// Asks the server itself, which costs a round trip. On failure width and height are left as they
// were.
bool X11WindowSize(SDL_Window* window, int* width, int* height) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!X11HandlesOf(window, &display, &x_window)) return false;
  Window root;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(display, x_window, &root, &x, &y, &w, &h, &border, &depth) == 0) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

void X11CoverBounds(SDL_Window* window, const SDL_Rect& bounds) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!X11HandlesOf(window, &display, &x_window)) return;
  XMoveResizeWindow(display, x_window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  // Xlib only buffers the request; the flush sends it now rather than at some later call.
  XFlush(display);
}

// Sets the colour the server fills exposed areas with. It repaints nothing already on screen, and
// the request stays in Xlib's buffer until something flushes it.
void X11SetBlackBackground(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!X11HandlesOf(window, &display, &x_window)) return;
  XSetWindowBackground(display, x_window, BlackPixel(display, DefaultScreen(display)));
}

X11Connection X11ConnectionOf(SDL_Window* window) {
  X11Connection c;
  if (Display* display = DisplayOf(window)) {
    c.display = display;
    c.fd = ConnectionNumber(display);
  }
  return c;
}

// Events that Xlib has already read no longer make the descriptor readable, so a wait on it alone
// would sleep past them. QueuedAlready only counts that queue: it neither reads the connection nor
// flushes.
bool X11EventsBuffered(const X11Connection& connection) {
  return connection.display != nullptr &&
         XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
}

struct X11PartSender::Handles {
  Display* display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  Visual* visual = nullptr;
  int depth = 0;
};

std::unique_ptr<X11PartSender> X11PartSender::For(SDL_Window* sdl_window) {
  auto h = std::make_unique<Handles>();
  if (!X11HandlesOf(sdl_window, &h->display, &h->window)) return nullptr;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(h->display, h->window, &attributes) == 0 || attributes.visual == nullptr) return nullptr;
  // Four bytes a pixel is what the window's image has and what is sent;
  // the server must keep pixels of the window's depth in as many.
  int formats = 0;
  XPixmapFormatValues* list = XListPixmapFormats(h->display, &formats);
  bool four_bytes = false;
  for (int i = 0; i < formats; ++i) {
    // Depth and storage size differ: depth 24 kept in 32 bits passes, depth 24 packed in 24 bits
    // does not.
    if (list[i].depth == attributes.depth) four_bytes = list[i].bits_per_pixel == 32;
  }
  if (list != nullptr) XFree(list);
  if (!four_bytes) return nullptr;
  h->visual = attributes.visual;
  h->depth = attributes.depth;
  h->gc = XCreateGC(h->display, h->window, 0, nullptr);
  if (h->gc == nullptr) return nullptr;
  return std::unique_ptr<X11PartSender>(new X11PartSender(std::move(h)));
}

X11PartSender::X11PartSender(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

X11PartSender::~X11PartSender() {
  if (handles_ != nullptr && handles_->gc != nullptr) XFreeGC(handles_->display, handles_->gc);
}

// Returns false when the pixels do not match the window's or Xlib rejects the image description;
// true means the request was handed over, not that the server has drawn it.
bool X11PartSender::Send(const SDL_Surface& image, const SDL_Rect& part) {
  const Handles& h = *handles_;
  const SDL_PixelFormat& f = *image.format;
  // The image's pixels are the window's own: the same masks, four bytes
  // each, in the processor's byte order.
  if (f.BytesPerPixel != 4 || f.Rmask != h.visual->red_mask || f.Gmask != h.visual->green_mask ||
      f.Bmask != h.visual->blue_mask || image.pixels == nullptr) {
    return false;
  }
  // Clips the part to the image so that no pixel outside it is read: in a 720x540 image, a part at
  // 700,500 of 50x50 becomes 20x40. A part wholly outside leaves nothing to send, which counts as
  // success.
  SDL_Rect inside{0, 0, image.w, image.h};
  if (SDL_IntersectRect(&part, &inside, &inside) != SDL_TRUE) return true;
  // A description on the stack that borrows the surface's pixels. It must not go to XDestroyImage,
  // which would free them.
  XImage x{};
  x.width = image.w;
  x.height = image.h;
  x.xoffset = 0;
  x.format = ZPixmap;
  x.data = static_cast<char*>(image.pixels);
  x.byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
  x.bitmap_unit = 32;
  x.bitmap_bit_order = x.byte_order;
  x.bitmap_pad = 32;
  x.depth = h.depth;
  // The pitch may exceed four times the width, so rows are stepped by it.
  x.bytes_per_line = image.pitch;
  x.bits_per_pixel = 32;
  x.red_mask = h.visual->red_mask;
  x.green_mask = h.visual->green_mask;
  x.blue_mask = h.visual->blue_mask;
  // Checks the fields set above and fills in the image's function pointers, so it has to come
  // after them and before the put.
  if (XInitImage(&x) == 0) return false;
  // Source and destination corners are the same, so image pixel 0,0 belongs at the window's top
  // left corner. Xlib copies the data out before returning, so the surface may be changed
  // afterwards.
  XPutImage(h.display, h.window, h.gc, &x, inside.x, inside.y, inside.x, inside.y, static_cast<unsigned>(inside.w),
            static_cast<unsigned>(inside.h));
  XFlush(h.display);
  return true;
}

#else

// Empty, but it must be a complete type for the unique_ptr to destroy it.
struct X11PartSender::Handles {};
std::unique_ptr<X11PartSender> X11PartSender::For(SDL_Window*) { return nullptr; }
X11PartSender::X11PartSender(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
X11PartSender::~X11PartSender() = default;
bool X11PartSender::Send(const SDL_Surface&, const SDL_Rect&) { return false; }

bool X11ServerLacksDirectRendering(SDL_Window*) { return false; }
bool X11WindowSize(SDL_Window*, int*, int*) { return false; }
void X11CoverBounds(SDL_Window*, const SDL_Rect&) {}
void X11SetBlackBackground(SDL_Window*) {}
X11Connection X11ConnectionOf(SDL_Window*) { return {}; }
bool X11EventsBuffered(const X11Connection&) { return false; }

#endif

}  // namespace host
