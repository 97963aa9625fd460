// How fast the model runs what the program makes it do, and how fast a frame
// is turned into a picture. A real VGA shows a frame every 14.268 ms; the
// program's busy waits cost a real PC nothing, and here they must cost next
// to nothing too, or a front end could not keep up with the beam and a
// headless run would crawl.
//
// Each figure is on one core. Goals: a frame rendered in under 100 us, a
// frame of busy waiting modelled in under 50 us, a whole session at least
// 200 times faster than real time; a screenshot written at least 3 times
// faster as a palette PNG than as the RGB one it replaced.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/program.h"
#include "host/headless/png.h"
#include "form/form_description.h"
#include "host/common/showing.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "host/reader/application_file.h"
#include "host/reader/formats.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/render.h"
#include "pc/timing.h"

namespace {

constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kDisplayOff = 0x01;
constexpr std::uint8_t kRetrace = 0x08;
constexpr std::uint16_t kDacWriteIndex = 0x3C8;
constexpr std::uint16_t kDacData = 0x3C9;
constexpr std::uint8_t kWhiteEntry = 63;  // text colour 15 in mode 3
constexpr std::uint16_t kEscKey = 0x011B;  // the BIOS word of Esc

// A machine bound for the program's calls while it lives.
struct BoundMachine {
  pc::Machine machine;
  BoundMachine() { pc::Bind(&machine); }
  ~BoundMachine() { pc::Bind(nullptr); }
};

bool Status(std::uint8_t bit) { return (pc::In8(kInputStatus) & bit) != 0; }

void SetGrey(std::uint8_t entry, std::uint8_t grey) {
  pc::Out8(kDacWriteIndex, entry);
  pc::Out8(kDacData, grey);
  pc::Out8(kDacData, grey);
  pc::Out8(kDacData, grey);
}

// Lets the beam run, polling the status port, until the frame being drawn
// is complete: its picture and its line-by-line colours are then what the
// renderer sees, until the next frame starts 49 lines later.
void CompleteFrame(pc::Machine& m) {
  const std::uint64_t frame = m.frames_completed();
  while (m.frames_completed() == frame) pc::In8(kInputStatus);
}

// ---- Rendering -------------------------------------------------------------

// The frame just completed, drawn over and over: range(0) 0 in colours (what
// the front ends show), 1 as DAC entries (what screenshots are written from).
template <typename Frame>
void RenderRepeatedlyAs(benchmark::State& state, const pc::Machine& m) {
  Frame frame;
  for (auto _ : state) {
    pc::RenderFrame(m, frame);
    benchmark::DoNotOptimize(&frame);
    benchmark::ClobberMemory();
  }
}
void RenderRepeatedly(benchmark::State& state, const pc::Machine& m) {
  if (state.range(0) == 0) {
    RenderRepeatedlyAs<pc::RgbFrame>(state, m);
  } else {
    RenderRepeatedlyAs<pc::IndexedFrame>(state, m);
  }
}

// A full text screen in eight attributes, half of its cells in white, and a
// frame in which white (DAC 63) is a different grey on each of the 400 lines:
// the light sweep's raster effect at its densest, where the white cells need
// their colours worked out again on every scan line.
void BM_RenderTextFrame(benchmark::State& state) {
  BoundMachine bound;
  pc::Machine& m = bound.machine;
  static constexpr std::uint8_t kAttributes[] = {0x1F, 0x0F, 0x4E, 0x07, 0x3F, 0x70, 0x2A, 0x9F};
  for (std::uint16_t cell = 0; cell < 80 * 25; ++cell) {
    const auto at = static_cast<std::uint16_t>(2 * cell);
    pc::Poke8(0xB800, at, static_cast<std::uint8_t>(0x20 + cell % 0xDF));
    pc::Poke8(0xB800, static_cast<std::uint16_t>(at + 1), kAttributes[cell % 8]);
  }
  // The machine starts at the top of a frame: line 0 is being displayed.
  for (int line = 0; line < pc::kDisplayLines; ++line) {
    // Never 63 twice running (nor on line 0, where white is 63 already):
    // a write of the colour already there changes nothing.
    SetGrey(kWhiteEntry, static_cast<std::uint8_t>(line % 63));
    while (!Status(kDisplayOff)) {
    }
    if (line + 1 < pc::kDisplayLines) {
      while (Status(kDisplayOff)) {
      }
    }
  }
  CompleteFrame(m);
  if (m.frame_palette().changes.size() != pc::kDisplayLines) {
    state.SkipWithError("the frame does not have a DAC change on every line");
    return;
  }

  RenderRepeatedly(state, m);
  state.counters["dac_changes"] = static_cast<double>(m.frame_palette().changes.size());
}
BENCHMARK(BM_RenderTextFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Mode 0x13 with all 256 colours set and every pixel written.
void BM_RenderGraphicsFrame(benchmark::State& state) {
  BoundMachine bound;
  pc::Machine& m = bound.machine;
  pc::BiosSetVideoMode(0x13);
  pc::Out8(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    pc::Out8(kDacData, static_cast<std::uint8_t>(i & 63));
    pc::Out8(kDacData, static_cast<std::uint8_t>((i >> 2) & 63));
    pc::Out8(kDacData, static_cast<std::uint8_t>(63 - (i & 63)));
  }
  // Chain-4, as the mode set leaves it: offset y * 320 + x is pixel (x, y).
  for (unsigned y = 0; y < 200; ++y) {
    for (unsigned x = 0; x < 320; ++x) {
      pc::Poke8(0xA000, static_cast<std::uint16_t>(y * 320 + x), static_cast<std::uint8_t>(x ^ y));
    }
  }
  // The frame after the one the palette was loaded in starts with it whole.
  CompleteFrame(m);
  CompleteFrame(m);

  RenderRepeatedly(state, m);
}
BENCHMARK(BM_RenderGraphicsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Busy waits ------------------------------------------------------------

// One frame of the light sweep's line loop, as the program runs it: wait for
// the vertical retrace, then count 399 line starts by the display-off bit,
// dimming white on the 63 lines below the bar's top `b`. Returns the status
// reads it made.
std::uint64_t SweepFrame(unsigned b) {
  std::uint64_t reads = 0;
  auto status = [&reads](std::uint8_t bit) {
    ++reads;
    return Status(bit);
  };
  // The moment between frames in which the sweep lets the keyboard in.
  pc::EnableInterrupts();
  pc::DisableInterrupts();
  while (!status(kRetrace)) {
  }
  std::uint8_t k = 0;
  for (unsigned j = 1;; ++j) {
    if (j > 399) {
      SetGrey(kWhiteEntry, 63);
      break;
    }
    while (!status(kDisplayOff)) {
    }
    while (status(kDisplayOff)) {
    }
    if (b < j && j <= b + 63) {
      SetGrey(kWhiteEntry, static_cast<std::uint8_t>(63 - k));
      ++k;
    }
  }
  return reads;
}

// Argument 1: the machine steps over the polls that cannot see a change, as
// it does for the program; 0: every poll emulated.
void BM_StatusPollingFrame(benchmark::State& state) {
  BoundMachine bound;
  pc::Machine& m = bound.machine;
  m.set_fast_forward(state.range(0) != 0);
  unsigned b = 0;
  std::uint64_t reads = 0;
  const std::uint64_t first_frame = m.frames_completed();
  const std::int64_t start_ns = m.now_ns();
  for (auto _ : state) {
    b = b >= 400 ? 0 : b + 2;
    reads += SweepFrame(b);
  }
  pc::EnableInterrupts();
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["reads_per_frame"] = static_cast<double>(reads) / iterations;
  // Each pass is one frame of the beam: 14.268 ms of virtual time.
  state.counters["virtual_ms_per_frame"] = static_cast<double>(m.now_ns() - start_ns) / 1e6 / iterations;
  state.counters["frames"] = static_cast<double>(m.frames_completed() - first_frame);
}
BENCHMARK(BM_StatusPollingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The form's main loop waiting for a key: INT 16h function 1 over and over,
// as many calls as fit in one frame, each emulated (stepped over, the calls
// would cover many frames).
void BM_KeyboardPollingFrame(benchmark::State& state) {
  BoundMachine bound;
  pc::Machine& m = bound.machine;
  m.set_fast_forward(false);
  constexpr std::int64_t kCallsPerFrame = pc::kFrameNs / pc::kBiosKeyCallNs;
  const std::uint64_t first_frame = m.frames_completed();
  std::uint16_t word = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kCallsPerFrame; ++i) {
      benchmark::DoNotOptimize(pc::BiosKeyStatus(&word));
    }
  }
  state.counters["calls_per_frame"] = static_cast<double>(kCallsPerFrame);
  state.counters["frames"] = static_cast<double>(m.frames_completed() - first_frame);
}
BENCHMARK(BM_KeyboardPollingFrame)->Unit(benchmark::kMicrosecond);

// The program itself on the form, waiting for a key for N frames: the cost of
// a waited frame, which should not grow with N. Argument 1 as above.
void BM_WaitedFormFrame(benchmark::State& state) {
  const std::int64_t waited = state.range(1);
  host::Script script;
  host::ScriptError error;
  host::ParseScript("settle\nkey Space\nsettle\nframes " + std::to_string(waited) + "\n", &script, &error);
  double waiting_seconds = 0;
  for (auto _ : state) {
    pc::Machine machine;
    machine.set_fast_forward(state.range(0) != 0);
    host::HeadlessOptions options;
    options.script = script;
    options.dos_directory = "/nonexistent";
    std::uint64_t settled_at = 0;
    std::chrono::steady_clock::time_point from;
    options.on_frame = [&](pc::Machine& m) {
      // The form is up once a settle's frame has passed unchanged while the
      // program waits; from then on the frames are the waited ones.
      if (settled_at == 0 && m.frames_completed() > 200 && m.waiting_for_key() && !m.last_frame_changed() &&
          m.bios_queue_length() == 0) {
        settled_at = m.frames_completed();
        from = std::chrono::steady_clock::now();
      }
    };
    host::RunHeadless(machine, &ProgramMain, options);
    waiting_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
  }
  state.counters["us_per_waited_frame"] =
      waiting_seconds * 1e6 / static_cast<double>(waited) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaitedFormFrame)->ArgsProduct({{0, 1}, {1000, 10000, 100000}})->Unit(benchmark::kMillisecond);
// ---- Screenshots -----------------------------------------------------------

// A directory for the files written, in memory where there is /dev/shm, so
// that the disk's speed does not count.
std::filesystem::path ScratchDirectory(const char* what) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path(ec);
  const std::filesystem::path dir = base / (std::string("appform_bench.") + what + "." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  return dir;
}

// The example script up to its `screen` of `shot`, as the program draws it:
// the intro picture (mode 0x13, 188 colours) or the form (text, 8 colours).
bool ExampleScreen(const std::string& shot, pc::Machine& machine) {
  const std::string path = std::string(APPFORM_SOURCE_DIR) + "/examples/apply.txt";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  host::Script parsed;
  host::ScriptError error;
  if (text.empty() || !host::ParseScript(text, &parsed, &error)) return false;
  host::HeadlessOptions options;
  for (const host::ScriptCommand& c : parsed) {
    if (c.kind == host::ScriptCommand::Kind::kScreen) {
      if (c.text == shot) break;
      continue;
    }
    options.script.push_back(c);
  }
  const std::filesystem::path dir = ScratchDirectory("example");
  options.dos_directory = dir.string();
  const host::HeadlessResult result = host::RunHeadless(machine, &ProgramMain, options);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return result.run.kind == pc::RunResult::Kind::kStopped && result.script_finished;
}

const char* const kShots[] = {"form.png", "intro.png"};

// One screenshot of the example written to a file: range(0) the shot
// (0 the form, 1 the intro); range(1) 0 as RGB at zlib level 6 with libpng's
// choice of filter a row (how screens were written before they were palette
// images), 1 as screens are written now. The frame is drawn once; what is
// timed is the writing, the palette worked out of the DAC entries included.
void BM_WriteScreenPng(benchmark::State& state) {
  const char* shot = kShots[state.range(0)];
  pc::Machine machine;
  if (!ExampleScreen(shot, machine)) {
    state.SkipWithError("the example did not reach its screen");
    return;
  }
  const bool rgb = state.range(1) == 0;
  pc::RgbFrame colours;
  pc::IndexedFrame entries;
  pc::RenderFrame(machine, colours);
  pc::RenderFrame(machine, entries);
  const std::filesystem::path dir = ScratchDirectory("png");
  const std::string file = (dir / shot).string();
  std::string error;
  for (auto _ : state) {
    const bool written = rgb ? host::WritePng(file, colours, &error) : host::WritePng(file, entries, &error);
    if (!written) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
  state.SetLabel(std::string(shot) + (rgb ? " rgb" : " palette"));
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WriteScreenPng)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The palette PNG's settings, for choosing them: range(0) the shot as above,
// range(1) the filter (0 none, 1 sub, 2 up, 3 libpng's choice a row), range(2)
// zlib's level, range(3) its strategy (0 default, 1 filtered, 2 run lengths),
// range(4) 1 for the fewest bits a dot, 0 for 8.
void BM_WriteScreenPngSettings(benchmark::State& state) {
  const char* shot = kShots[state.range(0)];
  static constexpr int kFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_ALL_FILTERS};
  static constexpr int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE};
  static constexpr const char* kFilterNames[] = {"none", "sub", "up", "all"};
  static constexpr const char* kStrategyNames[] = {"default", "filtered", "rle"};
  const host::PngSettings settings{static_cast<int>(state.range(2)), kStrategies[state.range(3)],
                                   kFilters[state.range(1)], state.range(4) != 0};
  pc::Machine machine;
  if (!ExampleScreen(shot, machine)) {
    state.SkipWithError("the example did not reach its screen");
    return;
  }
  pc::IndexedFrame entries;
  pc::RenderFrame(machine, entries);
  const std::filesystem::path dir = ScratchDirectory("png");
  const std::string file = (dir / shot).string();
  std::string error;
  for (auto _ : state) {
    if (!host::WritePng(file, entries, &error, settings)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
  state.SetLabel(std::string(shot) + " filter " + kFilterNames[state.range(1)] + " level " +
                 std::to_string(state.range(2)) + " " + kStrategyNames[state.range(3)] +
                 (settings.fewest_bits ? " fewest bits" : " 8 bits"));
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WriteScreenPngSettings)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}, {1, 3, 6, 9}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// ---- A whole session -------------------------------------------------------

// The example session (intro, sweep, the form filled in, Esc, Yes, the
// closing screen) without its screenshots, with `waiting_frames` frames let
// pass on the filled-in form before the Esc. The application file goes to a
// directory of its own, in memory where there is /dev/shm: closing the file
// syncs it to its disk, which on a busy disk alone can take longer than the
// rest of the session.
void RunSession(benchmark::State& state, std::uint32_t waiting_frames) {
  const std::string path = std::string(APPFORM_SOURCE_DIR) + "/examples/apply.txt";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  host::Script parsed;
  host::ScriptError error;
  if (text.empty() || !host::ParseScript(text, &parsed, &error)) {
    state.SkipWithError(("cannot read " + path).c_str());
    return;
  }
  host::HeadlessOptions options;
  for (const host::ScriptCommand& c : parsed) {
    if (c.kind == host::ScriptCommand::Kind::kScreen) continue;
    if (c.kind == host::ScriptCommand::Kind::kKey && c.key == kEscKey && waiting_frames > 0) {
      host::ScriptCommand wait;
      wait.kind = host::ScriptCommand::Kind::kFrames;
      wait.frames = waiting_frames;
      options.script.push_back(wait);
    }
    options.script.push_back(c);
  }
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path(ec);
  const std::filesystem::path dir = base / ("appform_bench." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir, ec);
  options.dos_directory = dir.string();

  double virtual_seconds = 0, real_seconds = 0;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pc::Machine machine;
    const host::HeadlessResult result = host::RunHeadless(machine, &ProgramMain, options);
    real_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.run.kind != pc::RunResult::Kind::kExited || !result.script_finished) {
      state.SkipWithError("the session did not run to its end");
      break;
    }
    virtual_seconds += static_cast<double>(machine.now_ns()) / 1e9;
    frames += machine.frames_completed();
  }
  std::filesystem::remove_all(dir, ec);
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["frames"] = static_cast<double>(frames) / iterations;
  // Virtual seconds per real second: how many times faster than the PC.
  state.counters["x_real_time"] = virtual_seconds / real_seconds;
  state.counters["us_per_frame"] = real_seconds * 1e6 / static_cast<double>(frames);
}
void BM_HeadlessSession(benchmark::State& state) { RunSession(state, 0); }
BENCHMARK(BM_HeadlessSession)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string ExampleFile() {
  std::ifstream in(std::string(APPFORM_SOURCE_DIR) + "/docs/VtX.ApP", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The members' reader on the example's file: checked, read and printed as a
// CSV row, as --read --format=csv does for each file.
void BM_ReadApplication(benchmark::State& state) {
  const form_table::FormTable table = DescribeForm();
  const std::string bytes = ExampleFile();
  host::reader::DataWriter writer(table, host::reader::Format::kCsv);
  std::size_t out = 0;
  for (auto _ : state) {
    host::reader::NamedApplication file{"VtX.ApP", {}};
    host::reader::FileError error;
    if (!host::reader::ParseApplication(table, bytes, &file.application, &error)) {
      state.SkipWithError("the example is refused");
      break;
    }
    out += writer.Add(file).size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadApplication)->Unit(benchmark::kMicrosecond);

// The example's file shown as the filled form: the program run on the
// reader's keys until it is held, as the window and the terminal run it
// unseen before a file shows.
void BM_ShowApplication(benchmark::State& state) {
  const form_table::FormTable table = DescribeForm();
  host::reader::NamedApplication file{"VtX.ApP", {}};
  host::reader::FileError error;
  if (!host::reader::ParseApplication(table, ExampleFile(), &file.application, &error)) {
    state.SkipWithError("the example is refused");
    return;
  }
  const host::Showing showing = host::reader::ShowingFor(table, file);
  std::uint64_t frames = 0;
  for (auto _ : state) {
    pc::Machine machine;
    host::ShowingDriver driver(showing);
    bool held = false;
    machine.SetFrameHook([&](pc::Machine& m) {
      if (driver.OnFrame(m)) {
        held = true;
        throw pc::StopRun{};
      }
    });
    machine.Run(&ProgramMain);
    if (!held) {
      state.SkipWithError("the showing was never held");
      break;
    }
    frames += machine.frames_completed();
  }
  state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShowApplication)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same with 2,000 frames (28.5 s of VGA time) of the form waiting for a
// key: the program's own loop, taking no key and handing none to the form,
// 2,853 times a frame. Its time less the session's is what waiting costs.
void BM_HeadlessSessionWaiting(benchmark::State& state) { RunSession(state, 2000); }
BENCHMARK(BM_HeadlessSessionWaiting)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
