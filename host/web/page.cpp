// appform in the browser: the program on the machine, its frames on a canvas
// at the VGA's pace, the keyboard from the page's key events.
//
// The program runs as it does everywhere, in one long call that polls the
// machine; the page's glue (page.js) gives it the time and a wait, in which
// the call is suspended (Asyncify) and the browser shows frames and delivers
// events. Frames are emulated on each animation frame that finds them due,
// and the latest shown.
#include "host/web/page.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/common/clock.h"
#include "host/common/discarded_keys.h"
#include "host/common/frame_difference.h"
#include "host/common/frame_pacer.h"
#include "host/common/keys.h"
#include "host/common/screen_words.h"
#include "host/web/browser_keys.h"
#include "pc/machine.h"
#include "pc/render.h"

extern "C" {
// page.js.
double appform_now_ms();
void appform_wait(double deadline_ms, int interruptible);  // suspends the program
// The picture is whole at `rgba`; only the rectangle (x, y, w, h) differs
// from the one shown before.
void appform_show(const std::uint8_t* rgba, int width, int height, double frame, int x, int y, int w, int h);
// What the status line says while the program runs.
void appform_status(const char* text);
// The program has ended and the page can start it again: how, as data (the
// page makes its sentence). `run_error` is the run-time error's number, 0
// for none; `failed_outputs` the outputs that could not be written, a line
// each, "NAME: REASON".
void appform_ended(int exit_code, int saved, int run_error, const char* file_name, const char* failed_outputs);
void appform_file(const char* name, const std::uint8_t* data, int size);
// What the screen shows, in words (host/common/screen_words.h).
void appform_words(const char* stage, const char* words);
// Showings (ShowOnPage): `title` names the one shown, or is empty once the
// last has been left.
void appform_showing(const char* title, int index, int count);
}

namespace host {

// The host's clock on the page: the browser's performance clock, on which
// the events' own times are given.
Ns Now() { return static_cast<Ns>(appform_now_ms() * 1e6); }

}  // namespace host

namespace {

using host::Now;

constexpr const char* kFileName = "VtX.ApP";

struct Page {
  pc::Machine* machine = nullptr;
  host::FramePacer* pacer = nullptr;
  pc::RgbFrame rgb;
  pc::RgbFrame last;  // the picture last drawn
  std::vector<std::uint8_t> rgba;      // the same as the page shows it, or is about to
  int width = 0, height = 0;
  // The part of `rgba` the last draw changed.
  host::FrameArea dirty;
  bool restart = false;
  bool finished = false;
  bool running = false;  // a key has gone to the program
  // What the screen says in words, and whether a frame since then has
  // changed what it may say.
  host::ScreenWords words;
  bool words_stale = true;
  // The showing run now, if any, and what a key asked of it.
  const host::Showing* showing = nullptr;
  std::optional<host::ShowingDriver> driver;
  host::ShowingAction action = host::ShowingAction::kNone;
};

Page page;
// Showings asked for and not yet begun.
std::vector<host::Showing> g_new_showings;
bool g_showings_asked = false;

void Wait(host::Ns deadline, bool interruptible) {
  if (deadline <= Now()) return;
  appform_wait(static_cast<double>(deadline) / 1e6, interruptible ? 1 : 0);
}

// The machine's picture into `rgba`, noting the rectangle in which it
// differs from the one before: a blinking cursor is a few pixels, and only
// those are converted and painted again. False when nothing differs.
bool Draw(const host::PacedFrame& frame) {
  if (!frame.picture_due) return false;
  pc::RenderFrame(*page.machine, page.rgb);
  const int width = page.rgb.width, height = page.rgb.height;
  host::FrameArea area{0, 0, width, height};
  if (width != page.width || height != page.height) {
    page.width = width;
    page.height = height;
    page.rgba.assign(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height), 0);
  } else {
    area = host::ChangedArea(page.rgb, page.last);
  }
  // The next picture is rendered over the one before last.
  std::swap(page.rgb, page.last);
  if (area.empty()) return false;
  for (int y = area.y; y < area.y + area.h; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(area.x);
    const std::uint8_t* in = page.last.rgb.data() + first * 3;
    std::uint8_t* out = page.rgba.data() + first * 4;
    for (int x = 0; x < area.w; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  page.dirty = area;
  return true;
}

// The words go to the page only when they change: a frame that changed
// nothing on the machine (a blink of the cursor) costs nothing here.
void SayWords() {
  if (!page.words_stale || page.machine == nullptr) return;
  page.words_stale = false;
  host::ScreenWords words = host::WordsOnScreen(*page.machine);
  if (words == page.words) return;
  page.words = std::move(words);
  appform_words(host::StageName(page.words.stage), page.words.words.c_str());
}

void Show(const host::PacedFrame& frame) {
  SayWords();
  appform_show(page.rgba.data(), page.width, page.height, static_cast<double>(frame.index), page.dirty.x,
               page.dirty.y, page.dirty.w, page.dirty.h);
}

// The file the program wrote, if any, to the page, byte for byte. A run
// that ended in an error may have left it half written: that is not offered.
bool OfferFile(const pc::RunResult& run) {
  if (run.kind != pc::RunResult::Kind::kExited) return false;
  std::FILE* f = std::fopen(kFileName, "rb");
  if (f == nullptr) return false;
  std::vector<std::uint8_t> data;
  std::uint8_t buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) data.insert(data.end(), buf, buf + n);
  std::fclose(f);
  appform_file(kFileName, data.data(), static_cast<int>(data.size()));
  return true;
}

host::PacerSettings PagePacing() {
  host::PacerSettings settings;
  // The browser shows a frame at its next refresh whatever is done here:
  // a frame is emulated once its moment has come and shown at once.
  settings.lead_start_ns = settings.lead_min_ns = settings.lead_max_ns = 0;
  settings.show_at_moment = false;
  return settings;
}

// The pacer's calls into the page: its clock and waits, its canvas, and
// keys to whatever machine the page runs now.
host::PacerIo PagePacerIo() {
  host::PacerIo io;
  io.now = Now;
  io.wait = Wait;
  io.draw = Draw;
  io.show = Show;
  io.press = [](std::uint16_t word, host::Ns) { page.machine->PressKey(word); };
  return io;
}

void RunOnce(void (*entry)()) {
  std::remove(kFileName);
  pc::Machine machine;
  host::FramePacer pacer(PagePacerIo(), PagePacing());
  page = Page{};
  page.machine = &machine;
  page.pacer = &pacer;
  appform_status("press a key");
  machine.SetFrameHook([&pacer](pc::Machine& m) {
    if (m.last_frame_changed()) page.words_stale = true;
    pacer.OnFrame(host::MachineFrame::Of(m));
    // Applications to show end a run at once; a candidate's file is not
    // written then.
    if (g_showings_asked && !page.finished) throw pc::StopRun{};
  });
  const pc::RunResult run = machine.Run(entry);
  page.finished = true;
  pacer.Finish();
  if (run.kind != pc::RunResult::Kind::kStopped) {
    const bool saved = OfferFile(run);
    const bool run_error = run.kind == pc::RunResult::Kind::kRunError;
    // The page writes no other outputs: none can have failed.
    appform_ended(run.exit_code, saved ? 1 : 0, run_error ? run.exit_code : 0, kFileName, "");
    // The last screen stays, cursor blinking, until the page starts again.
    while (!page.restart && !g_showings_asked) machine.IdleFrame();
  }
  machine.SetFrameHook(nullptr);
  page.machine = nullptr;
  page.pacer = nullptr;
}

// Showing `index` of `count`: the program's frames unseen until it is held,
// then paced and shown; what its keys ask for.
host::ShowingAction RunShowing(void (*entry)(), const host::Showing& showing, std::size_t index, std::size_t count) {
  pc::Machine machine;
  host::FramePacer pacer(PagePacerIo(), PagePacing());
  page = Page{};
  page.machine = &machine;
  page.pacer = &pacer;
  page.showing = &showing;
  page.driver.emplace(showing);
  page.running = true;
  const std::string title = host::ShowingTitle(showing, index, count);
  appform_showing(title.c_str(), static_cast<int>(index), static_cast<int>(count));
  machine.SetFrameHook([&pacer](pc::Machine& m) {
    if (g_showings_asked || page.action != host::ShowingAction::kNone) throw pc::StopRun{};
    if (!page.driver->OnFrame(m)) return;
    if (m.last_frame_changed()) page.words_stale = true;
    pacer.OnFrame(host::MachineFrame::Of(m));
    if (page.action != host::ShowingAction::kNone) throw pc::StopRun{};
  });
  const pc::RunResult run = machine.Run(entry);
  machine.SetFrameHook(nullptr);
  const host::ShowingAction action = page.action;
  page.machine = nullptr;
  page.pacer = nullptr;
  page.showing = nullptr;
  // The program ended on its own: on to the next.
  if (run.kind != pc::RunResult::Kind::kStopped && action == host::ShowingAction::kNone) {
    return host::ShowingAction::kNext;
  }
  return action;
}

void RunShowings(void (*entry)()) {
  const std::vector<host::Showing> showings = std::move(g_new_showings);
  g_new_showings.clear();
  g_showings_asked = false;
  std::size_t i = 0;
  while (i < showings.size() && !g_showings_asked) {
    const host::ShowingAction action = RunShowing(entry, showings[i], i, showings.size());
    if (action == host::ShowingAction::kLeave) break;
    if (action == host::ShowingAction::kPrevious) {
      i = i > 0 ? i - 1 : 0;
    } else if (action != host::ShowingAction::kNone) {
      ++i;
    }
  }
  if (!g_showings_asked) appform_showing("", 0, 0);
}

void Key(std::uint16_t word, double received_ms) {
  if (page.pacer == nullptr || page.finished) return;
  if (page.showing != nullptr) {
    // A showing's keys say where to go on; the program gets none.
    if (page.action == host::ShowingAction::kNone) page.action = host::ActionForKey(word);
    page.pacer->Attention();
    return;
  }
  page.pacer->Key(word, static_cast<host::Ns>(received_ms * 1e6));
  if (!page.running) {
    // The intro waits for a key; from the first on the program is at work.
    page.running = true;
    appform_status("running");
  }
}

}  // namespace

extern "C" {

// What a keydown gives the PC, touching nothing: its key word; -1 when it is
// left to the browser; -2 when the page takes it but the PC gets no key.
// The page queues the words and hands them over with appform_key, so that
// a flood of events in one task never runs the program once an event.
EMSCRIPTEN_KEEPALIVE int appform_key_word(const char* code, int key, int mods) {
  const host::BrowserModifiers m{(mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0};
  const host::BrowserKey k = host::BrowserKeyDown(code, static_cast<char32_t>(key), m);
  if (k.kind == host::BrowserKey::Kind::kBrowser) return -1;
  return k.kind == host::BrowserKey::Kind::kWord ? k.word : -2;
}

// The key word of a typed or pasted character; -1 for one code page 437
// lacks. A line break is Enter.
EMSCRIPTEN_KEEPALIVE int appform_char_word(int code_point) {
  const auto cp = static_cast<char32_t>(code_point);
  if (cp == U'\n' || cp == U'\r') return 0x1C0D;
  const auto word = host::KeyWordForCharacter(cp);
  return word ? *word : -1;
}

// How many more keys may wait for the program before the machine's own
// bound (pc::Machine::kMaxPendingKeys) discards them.
EMSCRIPTEN_KEEPALIVE int appform_key_room() {
  if (page.pacer == nullptr || page.finished) return 0;
  const std::size_t waiting = page.machine->host_pending_keys() + page.pacer->held_keys();
  return waiting >= pc::Machine::kMaxPendingKeys ? 0 : static_cast<int>(pc::Machine::kMaxPendingKeys - waiting);
}

// A key word for the program.
EMSCRIPTEN_KEEPALIVE void appform_key(int word, double received_ms) { Key(static_cast<std::uint16_t>(word), received_ms); }

// What the page says when it has left keys out: the other front ends' words.
EMSCRIPTEN_KEEPALIVE const char* appform_discarded_note(double discarded) {
  static std::string note;
  note = host::DiscardedKeysMessage(static_cast<std::uint64_t>(discarded));
  return note.c_str();
}

// Something is to be shown again (the page was resized): ends a sleep.
EMSCRIPTEN_KEEPALIVE void appform_attention() {
  if (page.pacer != nullptr) page.pacer->Attention();
}

// Whether an interruptible wait is to end now.
EMSCRIPTEN_KEEPALIVE int appform_woken() { return page.pacer != nullptr && page.pacer->woken() ? 1 : 0; }

// Whether the program is at rest waiting for a key, with nothing on the
// screen moving (for tests that drive the page).
EMSCRIPTEN_KEEPALIVE int appform_at_rest() {
  return page.machine != nullptr && page.machine->waiting_for_key() && !page.machine->last_frame_changed() ? 1 : 0;
}

// Whether the machine shows its 256-colour graphics mode (the intro).
EMSCRIPTEN_KEEPALIVE int appform_graphics() {
  return page.machine != nullptr && page.machine->video_mode() == 0x13 ? 1 : 0;
}

// The page's buttons for a showing: 1 next, 2 back, 3 leave.
EMSCRIPTEN_KEEPALIVE void appform_showing_go(int where) {
  if (page.showing == nullptr || page.action != host::ShowingAction::kNone) return;
  page.action = where == 2 ? host::ShowingAction::kPrevious
                           : where == 3 ? host::ShowingAction::kLeave : host::ShowingAction::kNext;
  if (page.pacer != nullptr) page.pacer->Attention();
}

EMSCRIPTEN_KEEPALIVE void appform_restart() {
  if (page.pacer != nullptr) page.pacer->Attention();
  page.restart = true;
}

}  // extern "C"

namespace host::web {
namespace {

class PageFrontEnd final : public FrontEnd {
 public:
  const char* name() const override { return "page"; }
  bool available(std::string*) const override { return true; }
  FrontEndResult Run(void (*entry)(), const RealTimeRequest& request) override {
    if (request.showings != nullptr) ShowOnPage(*request.showings);
    for (;;) {
      if (g_showings_asked) {
        RunShowings(entry);
      } else {
        RunOnce(entry);
      }
    }
  }
};

}  // namespace

std::unique_ptr<FrontEnd> MakePageFrontEnd() { return std::make_unique<PageFrontEnd>(); }

void ShowOnPage(std::vector<Showing> showings) {
  g_new_showings = std::move(showings);
  g_showings_asked = true;
  if (page.pacer != nullptr) page.pacer->Attention();
}

}  // namespace host::web
