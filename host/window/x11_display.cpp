#include "host/window/x11_display.h"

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

bool X11ServerLacksDirectRendering(SDL_Window* window) {
  Display* display = DisplayOf(window);
  if (display == nullptr) return false;
  // Mesa reaches a GPU through DRI3, or DRI2 on older servers.
  int opcode = 0, event = 0, error = 0;
  return XQueryExtension(display, "DRI3", &opcode, &event, &error) == False &&
         XQueryExtension(display, "DRI2", &opcode, &event, &error) == False;
}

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
  XFlush(display);
}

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

bool X11EventsBuffered(const X11Connection& connection) {
  return connection.display != nullptr &&
         XEventsQueued(static_cast<Display*>(connection.display), QueuedAlready) > 0;
}

#else

bool X11ServerLacksDirectRendering(SDL_Window*) { return false; }
bool X11WindowSize(SDL_Window*, int*, int*) { return false; }
void X11CoverBounds(SDL_Window*, const SDL_Rect&) {}
void X11SetBlackBackground(SDL_Window*) {}
X11Connection X11ConnectionOf(SDL_Window*) { return {}; }
bool X11EventsBuffered(const X11Connection&) { return false; }

#endif

}  // namespace host
