// What the window needs from X directly, kept apart from the rest of the
// window code because the X headers define many short common names.
#pragma once

#include <SDL.h>

#include <memory>

namespace host {

// True when the window is on an X server that has no direct rendering
// (Xvfb, VNC servers, remote displays): OpenGL there is a software
// rasterizer. False when it cannot tell.
bool X11ServerLacksDirectRendering(SDL_Window* window);

// The window's size as the X server has it, which SDL's may lag behind: with
// no window manager, leaving full screen sends SDL no word of the size it
// returns to. False when the window is not on X.
bool X11WindowSize(SDL_Window* window, int* width, int* height);

// Moves and sizes the window over `bounds` itself: with no window manager
// to act on SDL's request for full screen, nobody else does.
void X11CoverBounds(SDL_Window* window, const SDL_Rect& bounds);

// The window's background is black: the X server paints it so where the
// picture has not been drawn yet (the moment it is mapped, an uncovered or
// enlarged part), instead of leaving what was on the screen there.
void X11SetBlackBackground(SDL_Window* window);

// The window's connection to the X server, for waiting on it directly.
struct X11Connection {
  void* display = nullptr;  // null when the window is not on X
  int fd = -1;
};
X11Connection X11ConnectionOf(SDL_Window* window);

// Whether Xlib holds events it has read from the connection but SDL has not
// taken yet; no system call.
bool X11EventsBuffered(const X11Connection& connection);

// Sends parts of the window's own image (SDL_GetWindowSurface) to its X
// window in the request itself: XPutImage copies the pixels into the
// connection, so nothing is left for the server to read later and no
// answer need be waited for. SDL's own update puts the image through shared
// memory and then waits for the server (XSync) on every update, a round
// trip and a second wake-up of the process for each blink of the cursor.
class X11PartSender {
 public:
  // Null where the window is not on X, or its image is not laid out as the
  // window's pixels are (then SDL's update is the way).
  static std::unique_ptr<X11PartSender> For(SDL_Window* window);
  ~X11PartSender();
  X11PartSender(const X11PartSender&) = delete;
  X11PartSender& operator=(const X11PartSender&) = delete;
  // Sends `part` of `image`, the window's image; false, nothing sent, when
  // the image is not one this sender can send.
  bool Send(const SDL_Surface& image, const SDL_Rect& part);

 private:
  struct Handles;
  explicit X11PartSender(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace host
