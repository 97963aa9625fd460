#include "host/window/x11_display.h"

#if APPFORM_WINDOW_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace host {

#if APPFORM_WINDOW_X11

namespace {

Display* DisplayOf(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE || wm.subsystem != SDL_SYSWM_X11) return nullptr;
  return wm.info.x11.display;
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
X11Connection X11ConnectionOf(SDL_Window*) { return {}; }
bool X11EventsBuffered(const X11Connection&) { return false; }

#endif

}  // namespace host
