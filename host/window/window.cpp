#include "host/window/window.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "host/common/blink_pictures.h"
#include "host/common/clock.h"
#include "host/headless/machine_switches.h"
#include "host/common/frame_difference.h"
#include "host/common/frame_pacer.h"
#include "host/headless/png.h"
#include "host/common/printable.h"
#include "host/headless/run_stats.h"
#include "host/common/showing.h"
#include "host/platform/ending_signals.h"
#include "host/platform/platform.h"
#include "host/window/keymap.h"
#include "host/window/frame_log.h"
#include "host/window/presenter.h"
#include "host/window/x11_display.h"
#include "pc/machine.h"
#include "pc/render.h"

// The 48 pixel desktop icon, as a PNG file (the build embeds it).
extern const unsigned char WindowIconPng[];
extern const std::size_t WindowIconPngSize;

namespace host {

namespace {

constexpr Ns kMs = 1000000;

// SDL's event wait counts whole milliseconds; the last stretch before a
// frame's moment is slept precisely instead.
constexpr Ns kFineSleepNs = 2 * kMs;

constexpr int kAreaWidth = 720;   // the 4:3 area at scale 1: text mode's 720
constexpr int kAreaHeight = 540;  // dots across, its 400 lines made 4:3
// Room for the window's frame and title bar, which the desktop's usable
// area does not leave out.
constexpr int kDecorationHeight = 64;
// How long a message shows in the title (screenshot saved), in frames.
constexpr std::uint64_t kTitleMessageFrames = 3 * 70;
// A hint over the picture stays five seconds, the last of them fading.
constexpr std::uint64_t kHintFrames = 5 * 70;
constexpr std::uint64_t kHintFadeFrames = 70;

// Without a display named, SDL would go looking for other video drivers (a
// console's framebuffer, an invisible one) that make no window on a
// desktop; SDL_VIDEODRIVER set says which one is meant. Windows always has
// its desktop.
bool DisplayNamed() {
#ifdef _WIN32
  return true;
#else
  return std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("DISPLAY") != nullptr ||
         std::getenv("WAYLAND_DISPLAY") != nullptr;
#endif
}

// Not one of SDL's stand-ins that show nothing; those count when asked for
// by name and `named_will_do`.
bool RealDriver(bool named_will_do) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return false;
  if (named_will_do && std::getenv("SDL_VIDEODRIVER") != nullptr) return true;
  return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// SDL's video start looks for an input method on the session's message bus;
// where there is no bus, the bus library would start one for the X display
// (a process, and its lookup through the PATH) that nothing else uses and
// that outlives the program. Told there is none, it goes without, as it would
// after failing to start one.
int InitVideo() {
#ifdef _WIN32
  // (Windows has no such bus.)
  return SDL_InitSubSystem(SDL_INIT_VIDEO);
#else
  const bool no_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr;
  if (no_bus) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
  if (no_bus) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return result;
#endif
}

// With only an X display named, SDL need not try Wayland first (whose
// library complains on stderr when it finds no Wayland).
void PreferX11() {
#ifdef _WIN32
  // (Under Wine DISPLAY is set, for Wine's own use.) The window's pixels
  // are the screen's own, not enlarged by the system for a high-DPI screen:
  // the picture keeps its sharp edges, and scale 0 fits it to the screen.
  SDL_SetMainReady();
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#else
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("DISPLAY") != nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  }
#endif
}

bool IsModifierKey(SDL_Scancode s) {
  return (s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI) || s == SDL_SCANCODE_CAPSLOCK ||
         s == SDL_SCANCODE_NUMLOCKCLEAR || s == SDL_SCANCODE_SCROLLLOCK || s == SDL_SCANCODE_MODE ||
         s == SDL_SCANCODE_APPLICATION;
}

// The window's size for `scale`, or for 0 the largest whole scale that fits
// the desktop (the desktop's 4:3 part, smaller, if not even scale 1 does).
// The window's first size: `scale` times the 4:3 area where that fits the
// screen, else the largest that does (*note says so).
void WindowSize(int display, int scale, int* w, int* h, std::string* note) {
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0) {
      usable.w = mode.w;
      usable.h = mode.h;
    } else {
      usable.w = kAreaWidth;
      usable.h = kAreaHeight + kDecorationHeight;
    }
  }
  const int room_h = std::max(usable.h - kDecorationHeight, 240);
  const int fit = std::min(usable.w / kAreaWidth, room_h / kAreaHeight);
  if (scale > 0 && scale <= fit) {
    *w = kAreaWidth * scale;
    *h = kAreaHeight * scale;
    return;
  }
  if (scale > 0) {
    *note = "--scale " + std::to_string(scale) + " makes a window of " + std::to_string(kAreaWidth * scale) + "x" +
            std::to_string(kAreaHeight * scale) + ", larger than the screen's " + std::to_string(usable.w) + "x" +
            std::to_string(usable.h) + ": " +
            (fit >= 1 ? "scale " + std::to_string(fit) + " instead" : std::string("the largest 4:3 window that fits"));
  }
  if (fit >= 1) {
    *w = kAreaWidth * fit;
    *h = kAreaHeight * fit;
    return;
  }
  const SDL_Rect r = Letterbox(usable.w, room_h);
  *w = r.w;
  *h = r.h;
}

class WindowFrontEnd {
 public:
  explicit WindowFrontEnd(const WindowOptions& options);
  ~WindowFrontEnd() { Close(); }
  WindowFrontEnd(const WindowFrontEnd&) = delete;
  WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

  // On failure *cannot_draw tells whether the display was there.
  bool Open(std::string* error, bool* cannot_draw);
  void Close();
  void OnFrame(pc::Machine& machine);
  // The program has ended: from now on frames are idle ones, and keys
  // dismiss the window.
  void Finish(const pc::RunResult& result);
  // The next run is the showing `index` of `count`: the program's frames go
  // unseen until it is held, and keys say where to go on.
  void BeginShowing(const Showing& showing, std::size_t index, std::size_t count);
  // What a key asked of the showing, once; kNone when nothing yet.
  ShowingAction TakeAction() { return std::exchange(action_, ShowingAction::kNone); }
  bool closed() const { return closed_; }
  const std::string& size_note() const { return size_note_; }
  // The signal that ended the run or the hold, 0 for none.
  int stop_signal() const { return signals_.caught(); }
  bool dismissed() const { return dismissed_; }
  const RunStats& stats() const { return stats_; }

 private:
  // What the pacer is given: the frame drawn if due, shown, keys to the
  // program, whether anything of the window's own is to be shown soon, and
  // each frame handled, for the statistics and the frame log.
  bool DrawFrame(const PacedFrame& frame);
  void ShowFrame();
  void PressKey(std::uint16_t word, Ns received);
  bool Quiet() const;
  void ObserveFrame(const PacedFrame& frame, Ns woke, Ns shown);
  void Prepare(const pc::Machine& machine, bool render);
  void Draw();
  // `interruptible`: returns early once an event asks for attention.
  void WaitUntil(Ns deadline, bool interruptible = false);
  // A key for the program, from the window's events.
  void KeyForProgram(std::uint16_t word);
  // Something of the window's own must be shown: ends a sleep.
  void Attention();
  void PollEvents();
  void Handle(const SDL_Event& e);
  void OnKeyDown(const SDL_KeyboardEvent& key);
  void OnText(const char* text);
  void DropTextOfThisKey();
  bool NextEventIsText(SDL_Event* text);
  void ToggleFullscreen();
  void SetIcon();
  void TakeTheWindowsOwnSize();
  void UpdateHint();
  void SaveScreenshot();
  void SetTitle();
  void ShowMessage(const std::string& message);
  void LogFrame(const PacedFrame& frame, Ns ready, Ns presented);

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  X11Connection x11_;
  bool sdl_waits_ = false;  // SDL can wait for this driver's events
  bool icon_set_ = false;
  // The signals that end the process, taken here rather than by SDL (which
  // tells of them only when asked for events): a wait ends at once, and the
  // run ends at the next frame, whatever a present costs.
  platform::EndingSignalScope signals_;
  platform::PreciseTimer timer_;
  // Test only (APPFORM_TEST_PRESENT_DELAY_MS): a display that takes this
  // much longer to show each frame, on a path a signal or an event ends.
  Ns present_delay_ = 0;
  std::string size_note_;  // why the window is not the size asked for

  pc::Machine* machine_ = nullptr;  // during a frame hook
  pc::RgbFrame rendered_, shown_;
  // The pictures of the screen shown while it only blinks: a blink turns
  // shown_ to one of them without rendering the frame.
  BlinkPictures blink_pictures_;
  SDL_Rect changed_{0, 0, 0, 0};  // of shown_, not yet drawn
  bool redraw_due_ = true;        // all of the window is to be drawn anew
  bool drawn_ = false;            // drawn and not yet presented
  int rendered_now_ = 0;          // in this frame, for the log: 1 rendered, 2 a blink picture
  bool picture_changed_ = false;  // since the last present, for the key latency
  RunStats stats_;

  FramePacer pacer_;
  // When the frame last drawn was ready to be shown: the frame log's and
  // the statistics' time of a frame not presented.
  std::uint64_t ready_frame_ = ~std::uint64_t{0};
  Ns ready_ = 0;

  bool finished_ = false, closed_ = false, dismissed_ = false;
  std::string end_title_;
  std::string message_;
  std::uint64_t message_until_ = 0;
  std::string title_;
  Overlay hint_;  // what the presenter draws over the picture
  // Where the window was before this program made it cover the screen.
  std::optional<SDL_Rect> covered_from_;
  std::uint64_t hint_since_ = ~std::uint64_t{0};

  // The showing run now, if any; its title and what a key asked of it.
  const Showing* showing_ = nullptr;
  std::optional<ShowingDriver> driver_;
  std::string showing_title_;
  ShowingAction action_ = ShowingAction::kNone;

  std::FILE* log_ = nullptr;
  std::string log_line_;
};

WindowFrontEnd::WindowFrontEnd(const WindowOptions& options)
    : options_(options),
      pacer_(PacerIo{Now, [this](Ns deadline, bool interruptible) { WaitUntil(deadline, interruptible); },
                     [this](const PacedFrame& frame) { return DrawFrame(frame); },
                     [this](const PacedFrame&) { ShowFrame(); },
                     [this](std::uint16_t word, Ns received) { PressKey(word, received); },
                     [this] { return Quiet(); },
                     [this](const PacedFrame& frame, Ns woke, Ns shown) { ObserveFrame(frame, woke, shown); }}) {}

bool WindowFrontEnd::Open(std::string* error, bool* cannot_draw) {
  // The frames are paced here; a present that waited for the monitor would
  // put its refresh rate into the program's speed.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (!DisplayNamed()) {
    *error = "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
  PreferX11();
  // The window takes the ending signals itself (platform::EndingSignalScope).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (InitVideo() != 0) {
    *error = std::string("cannot open a window: ") + SDL_GetError();
    if (const char* display = std::getenv("DISPLAY"); display != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
      *error += " (DISPLAY=" + Printable(display) + ")";
    }
    return false;
  }
  if (!RealDriver(true)) {
    *error = std::string("cannot open a window: SDL's video driver '") + SDL_GetCurrentVideoDriver() +
             "' shows nothing";
    return false;
  }
  int w = 0, h = 0;
  WindowSize(0, options_.scale, &w, &h, &size_note_);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title_name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             flags);
  if (window_ == nullptr) {
    // SDL 2 makes every Wayland window an OpenGL one: without EGL there is
    // none to be had.
    *error = std::string("cannot open a window: ") + SDL_GetError();
    *cannot_draw = true;
    return false;
  }
  SDL_SetWindowMinimumSize(window_, 160, 120);
  // Hidden while the way to draw is found: an OpenGL renderer may make the
  // window anew.
  presenter_ = CreatePresenter(window_, error);
  if (presenter_ == nullptr) {
    *cannot_draw = true;
    return false;
  }
  if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
  SetTitle();
  // Shown black at once, while the program starts; the icon follows the
  // first frame.
  X11SetBlackBackground(window_);
  SDL_ShowWindow(window_);
  // Black until the first frame; this also has a GPU presenter set up what
  // its first draw needs (it compiles its shaders), which can take a good
  // part of a second, before the program starts. The processor's drawing
  // needs no such start, and the first frame follows within milliseconds.
  if (presenter_->name() != "surface") {
    pc::RgbFrame black{320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 0)};
    presenter_->Draw(black, SDL_Rect{0, 0, 0, 0}, true);
    black = pc::RgbFrame{720, 400, std::vector<std::uint8_t>(720 * 400 * 3, 0)};
    presenter_->Draw(black, SDL_Rect{0, 0, 0, 0}, true);
    presenter_->Present();
  }
  SDL_StartTextInput();
  x11_ = X11ConnectionOf(window_);
  const std::string driver = SDL_GetCurrentVideoDriver();
  sdl_waits_ = driver == "x11" || driver == "wayland" || driver == "windows" || driver == "cocoa";
  if (const char* delay = std::getenv("APPFORM_TEST_PRESENT_DELAY_MS"); delay != nullptr) {
    present_delay_ = static_cast<Ns>(std::strtol(delay, nullptr, 10)) * kMs;
  }
  if (const char* path = std::getenv("APPFORM_WINDOW_FRAME_LOG"); path != nullptr && *path != '\0') {
    // Binary: lines end LF for the tools that read it, on Windows too.
    log_ = std::fopen(path, "wb");
    if (log_ != nullptr) std::fprintf(log_, "# presenter %s, window %dx%d\n", presenter_->name().c_str(), w, h);
  }
  return true;
}

void WindowFrontEnd::Close() {
  if (log_ != nullptr) {
    std::fclose(log_);
    log_ = nullptr;
  }
  presenter_.reset();
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void WindowFrontEnd::Finish(const pc::RunResult& result) {
  finished_ = true;
  pacer_.Finish();
  if (result.kind == pc::RunResult::Kind::kRunError) {
    end_title_ = result.message;
  } else if (result.exit_code != 0) {
    end_title_ = "finished, exit code " + std::to_string(result.exit_code);
  } else {
    end_title_ = "finished";
  }
  SetTitle();
}

void WindowFrontEnd::BeginShowing(const Showing& showing, std::size_t index, std::size_t count) {
  showing_ = &showing;
  driver_.emplace(showing);
  showing_title_ = ShowingTitle(showing, index, count);
  action_ = ShowingAction::kNone;
  finished_ = false;
  dismissed_ = false;
  hint_since_ = ~std::uint64_t{0};
  // A schedule of its own, from the first frame shown, which is drawn whole.
  pacer_ = FramePacer(PacerIo{Now, [this](Ns deadline, bool interruptible) { WaitUntil(deadline, interruptible); },
                              [this](const PacedFrame& frame) { return DrawFrame(frame); },
                              [this](const PacedFrame&) { ShowFrame(); },
                              [this](std::uint16_t word, Ns received) { PressKey(word, received); },
                              [this] { return Quiet(); },
                              [this](const PacedFrame& frame, Ns woke, Ns shown) { ObserveFrame(frame, woke, shown); }});
  SetTitle();
}

// ---- One frame ----------------------------------------------------------------

void WindowFrontEnd::OnFrame(pc::Machine& machine) {
  machine_ = &machine;
  if (machine.last_frame_changed()) blink_pictures_.Forget();
  if (signals_.caught() != 0) closed_ = true;
  // On the way to a showing's filled form the frames are not shown: they run
  // as fast as the machine goes, the window's events looked at now and then.
  if (driver_ && !driver_->OnFrame(machine)) {
    if (machine.frames_completed() % 8 == 0) PollEvents();
    machine_ = nullptr;
    if (closed_ || action_ != ShowingAction::kNone) throw pc::StopRun{};
    return;
  }
  if (!message_.empty() && pacer_.frames() >= message_until_) {
    message_.clear();
    SetTitle();
  }
  pacer_.OnFrame(MachineFrame::Of(machine));
  machine_ = nullptr;
  if (closed_ && !finished_) throw pc::StopRun{};
  if (action_ != ShowingAction::kNone && !finished_) throw pc::StopRun{};
}

bool WindowFrontEnd::DrawFrame(const PacedFrame& frame) {
  Prepare(*machine_, frame.picture_due);
  ready_frame_ = frame.index;
  ready_ = Now();
  return drawn_;
}

void WindowFrontEnd::ShowFrame() {
  presenter_->Present();
  drawn_ = false;
  if (!icon_set_) {
    icon_set_ = true;
    SetIcon();
  }
  if (present_delay_ > 0) {
    const Ns until = Now() + present_delay_;
    // A close or a key in the hold that a wait just before the present
    // took in has come as much as one still to be read.
    for (Ns left; signals_.caught() == 0 && !closed_ && !dismissed_ && (left = until - Now()) > 0;) {
#ifdef _WIN32
      if (timer_.WaitMessagesUntil(until) != 0) break;
#else
      // An event that the present's own round trip read in has come as
      // much as one that the connection has still to deliver.
      if (X11EventsBuffered(x11_)) break;
      // And one that SDL's pump took off the connection before the present.
      if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) break;
      if (platform::WaitEitherReadable(x11_.fd, signals_.wake_fd(), left) != 0) break;
#endif
    }
  }
  if (signals_.caught() != 0) closed_ = true;
}

// Nothing of the window's own keeps it awake, and its events can be waited
// for.
bool WindowFrontEnd::Quiet() const {
  if (x11_.fd < 0 && !sdl_waits_) return false;
  return !closed_ && !redraw_due_ && !drawn_ && message_.empty();
}

void WindowFrontEnd::PressKey(std::uint16_t word, Ns received) {
  machine_->PressKey(word);
  stats_.KeyReceived(received, machine_->frames_completed());
}

void WindowFrontEnd::KeyForProgram(std::uint16_t word) {
  pacer_.Key(word);
}

void WindowFrontEnd::Attention() {
  pacer_.Attention();
}

void WindowFrontEnd::ObserveFrame(const PacedFrame& frame, Ns woke, Ns shown) {
  const Ns ready = ready_frame_ == frame.index ? ready_ : woke;
  LogFrame(frame, ready, shown);
  stats_.FrameDone(machine_->frames_completed(), shown >= 0 ? shown : ready, shown >= 0,
                   shown >= 0 && picture_changed_, frame.kind == PacedFrame::Kind::kLate);
  if (shown >= 0) picture_changed_ = false;
}

void WindowFrontEnd::LogFrame(const PacedFrame& frame, Ns ready, Ns presented) {
  if (log_ == nullptr) return;
  const Ns t0 = pacer_.t0();
  FormatFrameLogLine({frame.index, frame.moment - t0, ready - t0, presented < 0 ? Ns{-1} : presented - t0, frame.kind,
                      rendered_now_, pacer_.lead()},
                     log_line_);
  std::fwrite(log_line_.data(), 1, log_line_.size(), log_);
  rendered_now_ = 0;
}

// `render`: the machine's picture may differ from the one shown (the pacer
// tells: a changed frame, the one after it, a turn of the blink).
void WindowFrontEnd::Prepare(const pc::Machine& machine, bool render) {
  const auto note_change = [this](const FrameArea& area) {
    const SDL_Rect d{area.x, area.y, area.w, area.h};
    SDL_Rect u = d;
    if (changed_.w > 0) SDL_UnionRect(&changed_, &d, &u);
    changed_ = u;
    picture_changed_ = true;
  };
  const int phase = render ? BlinkPhase(machine) : 0;
  if (FrameArea area; render && !machine.last_frame_changed() && blink_pictures_.Turn(phase, shown_, &area)) {
    // A blink of a screen whose every phase has been seen.
    rendered_now_ = 2;
    if (!area.empty()) note_change(area);
  } else if (render) {
    pc::RenderFrame(machine, rendered_);
    rendered_now_ = 1;
    // The picture shown until now: rendered_ once swapped out.
    const pc::RgbFrame* before = &shown_;
    if (rendered_.width != shown_.width || rendered_.height != shown_.height) {
      redraw_due_ = true;
      picture_changed_ = true;
      std::swap(rendered_, shown_);
      before = &rendered_;
    } else if (const FrameArea changed = ChangedArea(rendered_, shown_); !changed.empty()) {
      note_change(changed);
      std::swap(rendered_, shown_);
      before = &rendered_;
    }
    if (machine.last_frame_changed()) {
      blink_pictures_.Forget();
    } else {
      blink_pictures_.Learn(phase, shown_, *before);
    }
  }
  UpdateHint();
  if (redraw_due_ || changed_.w > 0) Draw();
}

// In full screen the title cannot be seen: once the program has ended, what
// ends the hold is said in the black bars, or where there are none wide
// enough, over the foot of the picture for a few seconds, fading.
void WindowFrontEnd::UpdateHint() {
  Overlay want;
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  if ((finished_ || showing_ != nullptr) && full && !dismissed_) {
    if (hint_since_ == ~std::uint64_t{0}) hint_since_ = pacer_.frames();
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    bool covers = false;
    const std::string text = showing_ != nullptr && !finished_
                                 ? showing_title_
                                 : options_.title_name + ": " + end_title_ + " - press any key to close";
    want = HintOverlay(text, w, h, &covers);
    if (covers) {
      // Over the picture it fades and goes.
      const std::uint64_t age = pacer_.frames() - hint_since_;
      const std::uint64_t left = age < kHintFrames ? kHintFrames - age : 0;
      const auto level = static_cast<unsigned>(std::min<std::uint64_t>(256, left * 256 / kHintFadeFrames));
      if (left == 0) want = Overlay{};
      for (std::uint8_t& v : want.image.rgb) v = static_cast<std::uint8_t>(v * level / 256);
    }
  } else {
    hint_since_ = ~std::uint64_t{0};
  }
  if (want == hint_) return;
  hint_ = want;
  presenter_->SetOverlay(hint_);
  redraw_due_ = true;
}

void WindowFrontEnd::Draw() {
  if (shown_.width == 0) return;
  if (redraw_due_) TakeTheWindowsOwnSize();
  presenter_->Draw(shown_, changed_, redraw_due_);
  changed_ = SDL_Rect{0, 0, 0, 0};
  redraw_due_ = false;
  drawn_ = true;
}

// ---- Waiting and input -----------------------------------------------------------

// On X the wait is on the connection itself, to the nanosecond, and SDL is
// asked for events only when some have come: its own wait and poll query the
// connection a dozen times over, which on a form that waits for keys would
// cost more than the emulation. On Windows likewise on the thread's message
// queue, with a high-resolution timer for the deadline (SDL's own wait
// counts in timer ticks of 15.6 ms). Elsewhere SDL's wait does it where it
// can wait (on Wayland it also makes the key repeat); where it could only
// poll every millisecond, the events are taken once a frame.
void WindowFrontEnd::WaitUntil(Ns deadline, bool interruptible) {
  // Closed, the frames left only lead to the end of the run.
  if (closed_ || dismissed_) return;
  const auto attention = [&] {
    if (signals_.caught() != 0) closed_ = true;
    return closed_ || (interruptible && (pacer_.woken() || dismissed_ || redraw_due_));
  };
#ifdef _WIN32
  for (;;) {
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) PollEvents();
    if (attention()) break;
    if (deadline - Now() <= 0) break;
    if (timer_.WaitMessagesUntil(deadline) == 0) break;
    PollEvents();
  }
  return;
#endif
  if (x11_.fd < 0 && !sdl_waits_) {
    // Drivers whose events SDL can only poll for: once a frame is enough.
    timer_.SleepUntil(deadline);
    PollEvents();
    return;
  }
  if (x11_.fd < 0) {
    for (;;) {
      const Ns left = deadline - Now();
      if (left <= 0) break;
      if (left <= kFineSleepNs) {
        timer_.SleepUntil(deadline);
        break;
      }
      SDL_Event e;
      // In slices short enough that a signal is acted on in time.
      const Ns slice = std::min<Ns>(left - kFineSleepNs / 2, 100 * kMs);
      if (SDL_WaitEventTimeout(&e, static_cast<int>(slice / kMs)) == 1) Handle(e);
      if (attention()) break;
    }
    PollEvents();
    return;
  }
#ifndef _WIN32
  for (;;) {
    // Events Xlib read while SDL was drawing make the connection look quiet.
    if (X11EventsBuffered(x11_) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) PollEvents();
    if (attention()) break;
    const Ns left = deadline - Now();
    if (left <= 0) break;
    if (platform::WaitEitherReadable(x11_.fd, signals_.wake_fd(), left) == 0) break;
    PollEvents();
  }
#endif
}

void WindowFrontEnd::PollEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e) == 1) Handle(e);
}

void WindowFrontEnd::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      Attention();
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
          redraw_due_ = true;
          Attention();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          Attention();
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
      redraw_due_ = true;
      Attention();
      break;
    case SDL_RENDER_DEVICE_RESET:
      presenter_->DeviceReset();
      redraw_due_ = true;
      Attention();
      break;
    case SDL_KEYDOWN:
      OnKeyDown(e.key);
      break;
    case SDL_TEXTINPUT:
      OnText(e.text.text);
      break;
    default:
      break;
  }
}

bool WindowFrontEnd::NextEventIsText(SDL_Event* text) {
  return SDL_PeepEvents(text, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && text->type == SDL_TEXTINPUT;
}

// SDL reports a key that types as a key press followed at once by its text;
// for a key taken as a key word the text is not typed as well.
void WindowFrontEnd::DropTextOfThisKey() {
  SDL_Event text;
  if (NextEventIsText(&text)) SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
}

void WindowFrontEnd::OnKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Scancode scancode = key.keysym.scancode;
  const Uint16 mod = key.keysym.mod;
  if ((scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0) {
    if (key.repeat == 0) ToggleFullscreen();
    DropTextOfThisKey();
    return;
  }
  if (scancode == SDL_SCANCODE_F12) {
    if (key.repeat == 0) SaveScreenshot();
    return;
  }
  if (showing_ != nullptr && !finished_) {
    // A showing's keys say where to go on; the program gets none.
    if (key.repeat == 0 && !IsModifierKey(scancode) && action_ == ShowingAction::kNone) {
      const KeyDownResult result = KeyDownWord(scancode, key.keysym.sym, ModifiersFromSdl(mod));
      action_ = result.kind == KeyDownResult::Kind::kWord ? ActionForKey(result.word) : ShowingAction::kNext;
      if (action_ == ShowingAction::kNone) action_ = ShowingAction::kNext;
      Attention();
    }
    DropTextOfThisKey();
    return;
  }
  if (finished_) {
    if (key.repeat == 0 && !IsModifierKey(scancode)) {
      dismissed_ = true;
      Attention();
    }
    DropTextOfThisKey();
    return;
  }
  KeyModifiers mods = ModifiersFromSdl(mod);
  // A right Alt that types a character of its own is AltGr, as on most
  // layouts outside the US; one that types the key's plain character is Alt.
  if (mods.alt && (mod & KMOD_LALT) == 0) {
    SDL_Event text;
    if (NextEventIsText(&text)) {
      const unsigned char first = static_cast<unsigned char>(text.text.text[0]);
      const bool plain = text.text.text[1] == '\0' && first < 0x80 && key.keysym.sym < 0x80 &&
                         std::tolower(first) == std::tolower(static_cast<int>(key.keysym.sym));
      if (!plain) mods.alt = false;
    } else if ((mod & KMOD_MODE) != 0) {
      mods.alt = false;
    }
  }
  const KeyDownResult result = KeyDownWord(scancode, key.keysym.sym, mods);
  if (result.kind == KeyDownResult::Kind::kText) return;
  if (result.kind == KeyDownResult::Kind::kWord && machine_ != nullptr) KeyForProgram(result.word);
  DropTextOfThisKey();
}

void WindowFrontEnd::OnText(const char* text) {
  if (finished_ || showing_ != nullptr || machine_ == nullptr) return;
  for (std::uint16_t word : TextKeyWords(text)) KeyForProgram(word);
}

// ---- Window chrome ------------------------------------------------------------------

// The program's own icon, where the task bar and the window switcher show
// one (without it they show a generic one).
void WindowFrontEnd::SetIcon() {
  pc::RgbFrame icon;
  if (!DecodePng(WindowIconPng, WindowIconPngSize, &icon)) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgb.data(), icon.width, icon.height, 24,
                                                            icon.width * 3, SDL_PIXELFORMAT_RGB24);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

// The picture is drawn for the size the window has, not the one asked for:
// where SDL's idea of it has fallen behind (no window manager to tell it),
// SDL is brought up to date, which gives the drawing the right size.
void WindowFrontEnd::TakeTheWindowsOwnSize() {
  int real_w = 0, real_h = 0, w = 0, h = 0;
  if (!X11WindowSize(window_, &real_w, &real_h)) return;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0) {
    // Full screen that did not happen (no window manager): made by hand.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window_), &bounds) == 0 &&
        (real_w != bounds.w || real_h != bounds.h)) {
      SDL_Rect before{0, 0, real_w, real_h};
      SDL_GetWindowPosition(window_, &before.x, &before.y);
      covered_from_ = before;
      X11CoverBounds(window_, bounds);
    }
    return;
  }
  if (covered_from_) {
    // Back from a full screen made by hand: to the place and size before.
    X11CoverBounds(window_, *covered_from_);
    covered_from_.reset();
    if (!X11WindowSize(window_, &real_w, &real_h)) return;
  }
  SDL_GetWindowSize(window_, &w, &h);
  if (real_w > 0 && real_h > 0 && (real_w != w || real_h != h)) SDL_SetWindowSize(window_, real_w, real_h);
}

void WindowFrontEnd::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  redraw_due_ = true;
  Attention();
}

void WindowFrontEnd::SaveScreenshot() {
  if (shown_.width == 0) return;
  for (int n = 1; n <= 9999; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "-%04d.png", n);
    const std::string path = options_.title_name + name;
    // Claimed with O_EXCL, so that no file is overwritten even by a
    // screenshot taken at the same moment elsewhere.
    const int fd = platform::OpenFile(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      ShowMessage(std::string("cannot save a screenshot: ") + std::strerror(errno));
      return;
    }
    ::close(fd);
    std::string error;
    // The picture as the window shows it at scale 1: 4:3, 720x540. The
    // scaling blends neighbouring lines into colours of their own, so this
    // is RGB, not the palette image a headless screen is.
    if (!WritePng(path, ScaledFrame(shown_, 720, 540), &error)) {
      platform::RemovePartialFile(path);
      ShowMessage("cannot save a screenshot: " + error);
      return;
    }
    ShowMessage("saved " + path);
    return;
  }
  ShowMessage("cannot save a screenshot: every name is taken");
}

void WindowFrontEnd::ShowMessage(const std::string& message) {
  message_ = message;
  message_until_ = pacer_.frames() + kTitleMessageFrames;
  SetTitle();
}

void WindowFrontEnd::SetTitle() {
  std::string title = options_.title_name;
  if (showing_ != nullptr && !finished_) title += " - " + showing_title_;
  if (finished_) title += " - " + end_title_ + " - press any key to close";
  if (!message_.empty()) title += " - " + message_;
  if (title != title_) {
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
  }
}

// Each showing on a machine of its own, in turn as its keys ask.
void ShowInWindow(WindowFrontEnd& window, void (*entry)(), const std::vector<Showing>& showings) {
  std::size_t i = 0;
  while (i < showings.size() && !window.closed()) {
    pc::Machine machine;
    ApplyMachineSwitches(machine);
    window.BeginShowing(showings[i], i, showings.size());
    machine.SetFrameHook([&window](pc::Machine& m) { window.OnFrame(m); });
    const pc::RunResult run = machine.Run(entry);
    ShowingAction action = window.TakeAction();
    if (run.kind != pc::RunResult::Kind::kStopped && action == ShowingAction::kNone) {
      // The program ended on its own: its last screen stays until a key.
      window.Finish(run);
      while (!window.closed() && !window.dismissed()) machine.IdleFrame();
      action = ShowingAction::kNext;
    }
    machine.SetFrameHook(nullptr);
    if (action == ShowingAction::kLeave) break;
    if (action == ShowingAction::kPrevious) {
      i = i > 0 ? i - 1 : 0;
    } else {
      ++i;
    }
  }
}

FrontEndResult RunWindow(void (*entry)(), const RealTimeRequest& request) {
  FrontEndResult out;
  WindowOptions options;
  options.scale = request.scale;
  options.fullscreen = request.fullscreen;
  options.title_name = request.program_name;
  pc::RunResult run;
  int stop_signal = 0;
  {
    WindowFrontEnd window(options);
    if (!window.Open(&out.error, &out.another_may_run)) {
      window.Close();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      SDL_Quit();
      return out;
    }
    out.opened = true;
    if (!window.size_note().empty() && request.notes != nullptr) {
      *request.notes << options.title_name << ": " << window.size_note() << std::endl;
    }
    if (request.showings != nullptr) {
      ShowInWindow(window, entry, *request.showings);
      run = pc::RunResult{};
      // Closing the window or leaving the last showing is the end asked for.
      stop_signal = window.stop_signal();
    } else {
      pc::Machine machine;
      ApplyMachineSwitches(machine);
      machine.SetFrameHook([&window](pc::Machine& m) { window.OnFrame(m); });
      run = machine.Run(entry);
      if (run.kind != pc::RunResult::Kind::kStopped) {
        window.Finish(run);
        // The last screen stays, cursor blinking, until the user is done with it.
        while (!window.closed() && !window.dismissed()) machine.IdleFrame();
      }
      machine.SetFrameHook(nullptr);
      out.discarded_keys = machine.discarded_keys();
      stop_signal = window.stop_signal();
    }
    if (!request.stats_path.empty()) {
      FailedOutput failed;
      if (!window.stats().Write(request.stats_path, "window", &failed)) out.failed_outputs.push_back(failed);
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  switch (run.kind) {
    case pc::RunResult::Kind::kStopped:
      out.exit_code = stop_signal != 0 ? 128 + stop_signal : kExitWindowClosed;
      break;
    case pc::RunResult::Kind::kRunError:
      out.run_error = run.message;
      out.exit_code = stop_signal != 0 ? 128 + stop_signal : run.exit_code;
      break;
    case pc::RunResult::Kind::kExited:
      // A signal in the hold ends it as it would have ended the run.
      out.exit_code = stop_signal != 0 ? 128 + stop_signal : run.exit_code;
      break;
  }
  return out;
}

bool WindowAvailable(std::string* why_not) {
  if (!DisplayNamed()) return false;
  PreferX11();
  // The window takes the ending signals itself (platform::EndingSignalScope).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (InitVideo() != 0) {
    if (why_not != nullptr) {
      *why_not = "cannot open a window";
      if (const char* display = std::getenv("DISPLAY"); display != nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        *why_not += " on DISPLAY=" + Printable(display);
      }
      *why_not += std::string(" (SDL: ") + SDL_GetError() + ")";
    }
    SDL_Quit();
    return false;
  }
  const bool real = RealDriver(false) && SDL_GetNumVideoDisplays() > 0;
  // A window follows at once, on this same start of SDL's video, which can
  // take tens of milliseconds; the window's own start only counts it up.
  if (real) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  return false;
}

class Window final : public FrontEnd {
 public:
  const char* name() const override { return "window"; }
  bool available(std::string* why_not) const override { return WindowAvailable(why_not); }
  FrontEndResult Run(void (*entry)(), const RealTimeRequest& request) override { return RunWindow(entry, request); }
};

}  // namespace

std::unique_ptr<FrontEnd> MakeWindowFrontEnd() { return std::make_unique<Window>(); }

}  // namespace host
