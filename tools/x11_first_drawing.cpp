// x11_first_drawing [-t SECONDS] COMMAND [ARGUMENT...]: how long after its
// exec a program's first window is made, mapped and first drawn in, as the
// X server sees it.
//
// Watches the root window of $DISPLAY for new windows and asks the server
// (DAMAGE extension) to tell of every drawing into each, then starts
// COMMAND. Prints one line, in milliseconds from the moment just before the
// exec:
//   created MS mapped MS drawn MS exec_realtime_ns NS
// the first window made, the first mapped (shown), and the first drawing
// into a mapped window: the server's painting of its background, where it
// has one, or the program's first picture; and the moment of the exec on
// the wall clock, for the program's own figures.
// Drawing into a window inside a program's top-level window counts as well
// (SDL 1.2 draws into a child of the window it maps). Then ends COMMAND with
// SIGTERM and waits for it. Gives up after SECONDS (10 unless told) with
// exit code 1.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace {

// Windows go away while they are watched: what is asked of one that has is
// of no interest.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  double limit_s = 10;
  if (argc > 2 && std::strcmp(argv[1], "-t") == 0) {
    limit_s = std::atof(argv[2]);
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: x11_first_drawing [-t SECONDS] COMMAND [ARGUMENT...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x11_first_drawing: cannot open the display\n");
    return 1;
  }
  int damage_event = 0, damage_error = 0;
  if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
    std::fprintf(stderr, "x11_first_drawing: the X server has no DAMAGE extension\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  // The child tells when it execs, through a pipe that the exec closes.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const double t0 = NowMs();
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    const long long wall_ns = static_cast<long long>(wall.tv_sec) * 1000000000LL + wall.tv_nsec;
    if (write(pipe_fds[1], &wall_ns, sizeof wall_ns) != static_cast<ssize_t>(sizeof wall_ns)) _exit(127);
    if (write(pipe_fds[1], &t0, sizeof t0) != static_cast<ssize_t>(sizeof t0)) _exit(127);
    execvp(argv[first], argv + first);
    _exit(127);
  }
  close(pipe_fds[1]);
  double t0 = 0;
  long long wall_ns = 0;
  if (read(pipe_fds[0], &wall_ns, sizeof wall_ns) != static_cast<ssize_t>(sizeof wall_ns)) return 1;
  if (read(pipe_fds[0], &t0, sizeof t0) != static_cast<ssize_t>(sizeof t0)) return 1;
  close(pipe_fds[0]);

  double created = -1, mapped = -1, drawn = -1;
  std::map<Window, Window> top_of;  // each window watched: its top-level window
  std::set<Window> shown;           // top-level windows mapped
  // Drawing into `w` and its children (those made already, and those to
  // come) is told of.
  const auto watch = [&](auto& self, Window w, Window top) -> void {
    if (top_of.count(w) != 0) return;
    top_of[w] = top;
    XSelectInput(display, w, SubstructureNotifyMask);
    XDamageCreate(display, w, XDamageReportNonEmpty);
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (XQueryTree(display, w, &root_return, &parent, &children, &n) != 0) {
      for (unsigned i = 0; i < n; ++i) self(self, children[i], top);
      if (children != nullptr) XFree(children);
    }
  };
  const double give_up = t0 + limit_s * 1e3;
  while (drawn < 0 && NowMs() < give_up) {
    if (XPending(display) == 0) {
      pollfd p{ConnectionNumber(display), POLLIN, 0};
      poll(&p, 1, 5);
      continue;
    }
    XEvent e;
    XNextEvent(display, &e);
    const double now = NowMs();
    if (e.type == CreateNotify) {
      const Window parent = e.xcreatewindow.parent;
      if (parent == root) {
        if (created < 0) created = now;
        watch(watch, e.xcreatewindow.window, e.xcreatewindow.window);
      } else if (const auto it = top_of.find(parent); it != top_of.end()) {
        watch(watch, e.xcreatewindow.window, it->second);
      }
      XFlush(display);
    } else if (e.type == MapNotify && e.xmap.event == root) {
      if (mapped < 0) mapped = now;
      shown.insert(e.xmap.window);
    } else if (e.type == damage_event + XDamageNotify) {
      const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
      if (const auto it = top_of.find(d.drawable); it != top_of.end() && shown.count(it->second) != 0) drawn = now;
      XDamageSubtract(display, d.damage, None, None);
    }
  }
  // Killed outright if it does not end within a second of being asked.
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  XCloseDisplay(display);
  if (drawn < 0) {
    std::fprintf(stderr, "x11_first_drawing: no drawing in a window within %g s\n", limit_s);
    return 1;
  }
  std::printf("created %.2f mapped %.2f drawn %.2f exec_realtime_ns %lld\n", created - t0, mapped - t0, drawn - t0,
              wall_ns);
  return 0;
}
