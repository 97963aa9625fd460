// letterbox_area W H: prints "AREA_W AREA_H AREA_X AREA_Y", where the window
// puts its 4:3 picture in an output of W x H (host::Letterbox), so that the
// shell tests ask the window's own rule rather than working it out again.
#include <cstdio>
#include <cstdlib>

#include "host/window/presenter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  const SDL_Rect r = host::Letterbox(std::atoi(argv[1]), std::atoi(argv[2]));
  std::printf("%d %d %d %d\n", r.w, r.h, r.x, r.y);
  return 0;
}
