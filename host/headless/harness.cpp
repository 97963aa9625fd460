/*
 * Steps a key script from the machine's frame hook while a program runs, and gathers warnings and
 * failed outputs in a HeadlessResult. Commands that take no time are carried out at once; a wait
 * stays current until enough frame completions, or a still screen, release it. When the script
 * runs out first, the hook throws pc::StopRun to end the program; when the program ends first,
 * idle frames drive the same hook to the script's end. The runner keeps references to the options
 * and the result, so both must outlive it.
 */
#include "host/headless/harness.h"

#include "host/common/discarded_keys.h"
#include "host/headless/machine_switches.h"
#include "host/headless/output_file.h"
#include "host/headless/png.h"
#include "host/headless/text_dump.h"
#include "pc/render.h"

namespace host {
namespace {

// SaveScreen, the message naming the screen `what`.
bool SaveScreenAs(const pc::Machine& machine, const std::string& path, const char* what, std::string* error);

// Carries the script out, one step at each frame completion.
class ScriptRunner {
 public:
  ScriptRunner(pc::Machine& machine, const HeadlessOptions& options, HeadlessResult& result)
      : machine_(machine), options_(options), script_(options.script), result_(result) {}

  bool finished() const { return next_ >= script_.size(); }
  void set_program_running(bool running) { program_running_ = running; }

  // Carries out the commands that take no time, up to one that waits for
  // frames or the script's end.
  void Continue() {
    while (!finished()) {
      const ScriptCommand& c = script_[next_];
      switch (c.kind) {
        case ScriptCommand::Kind::kKey:
          machine_.PressKey(c.key);
          ++next_;
          break;
        case ScriptCommand::Kind::kType: {
          std::size_t pos = 0;
          while (const std::optional<std::uint16_t> key = NextTypedKey(c.text, &pos)) machine_.PressKey(*key);
          ++next_;
          break;
        }
        case ScriptCommand::Kind::kScreen: {
          std::string error;
          // A screen that cannot be written is recorded and the script goes on, so later commands
          // still act.
          if (!SaveScreen(machine_, c.text, &error)) {
            result_.outputs_failed = true;
            result_.warnings.push_back(Where(c) + error);
          }
          ++next_;
          break;
        }
        case ScriptCommand::Kind::kFrames:
          // waiting_ tells a wait already begun from a new one, so coming back here from OnFrame
          // does not load the count again. With `frames 3` the count goes 3, 2, 1, 0 and the third
          // completion moves on; `frames 0` passes straight through.
          if (!waiting_) {
            waiting_ = true;
            frames_left_ = c.frames;
          }
          if (frames_left_ > 0) return;
          Done();
          break;
        case ScriptCommand::Kind::kSettle:
          if (!waiting_) {
            waiting_ = true;
            frames_waited_ = 0;
          }
          // Returns even when the screen is already still: only OnFrame judges a settle, so it
          // takes at least one completed frame.
          return;
      }
    }
  }

  void OnFrame() {
    if (options_.trace != nullptr) *options_.trace << TraceLine(machine_) << '\n';
    if (options_.on_frame) options_.on_frame(machine_);
    // The current wait is judged before Continue runs, so a wait that Continue begins at this
    // frame counts from the next one.
    if (!finished() && waiting_) {
      const ScriptCommand& c = script_[next_];
      if (c.kind == ScriptCommand::Kind::kFrames) {
        // Continue leaves this wait standing only with a count above zero, so the unsigned value
        // cannot wrap.
        if (--frames_left_ == 0) Done();
      } else if (Settled()) {
        Done();
      } else if (++frames_waited_ >= kSettleFrameLimit) {
        result_.warnings.push_back(Where(c) + "settle: the screen still changed after " +
                                   std::to_string(kSettleFrameLimit) + " frames");
        Done();
      }
    }
    Continue();
    // Outside machine.Run the flag is false, and a script that finishes there just returns.
    if (finished() && program_running_) throw pc::StopRun{};
  }

 private:
  std::string Where(const ScriptCommand& c) const {
    const std::string line = std::to_string(c.line);
    return options_.script_name.empty() ? "line " + line + ": " : options_.script_name + ":" + line + ": ";
  }

  // Clearing waiting_ makes the next wait set up its own counter.
  void Done() {
    waiting_ = false;
    ++next_;
  }

  // Settled: a whole frame in which nothing on screen changed, with no key
  // left to take, and, while a program runs, spent waiting for a key. The
  // last part tells a program at rest from one that is between visible steps
  // (a fade level that equals the one before, a file being written).
  bool Settled() const {
    if (machine_.last_frame_changed()) return false;
    if (!program_running_) return true;
    return machine_.waiting_for_key();
  }

  pc::Machine& machine_;
  const HeadlessOptions& options_;
  const Script& script_;
  HeadlessResult& result_;
  std::size_t next_ = 0;
  bool waiting_ = false;
  std::uint64_t frames_left_ = 0;
  std::uint64_t frames_waited_ = 0;
  bool program_running_ = false;
};

}  // namespace

HeadlessResult RunHeadless(pc::Machine& machine, void (*entry)(), const HeadlessOptions& options) {
  HeadlessResult result;
  ScriptRunner runner(machine, options, result);
  machine.set_dos_directory(options.dos_directory);
  if (options.before_run) options.before_run(machine);
  // Set before the run, and holding a reference to the local runner.
  machine.SetFrameHook([&runner](pc::Machine&) { runner.OnFrame(); });

  // Keys at the head of the script are pressed before the program starts. An empty script is
  // finished already, and the program is then stopped at its first completed frame.
  runner.Continue();
  runner.set_program_running(true);
  result.run = machine.Run(entry);
  // Cleared before the idle frames below, or OnFrame would throw StopRun with no run to stop.
  runner.set_program_running(false);

  const bool stopped = result.run.kind == pc::RunResult::Kind::kStopped;
  while (!runner.finished()) machine.IdleFrame();
  result.script_finished = true;

  // The hook is still in place, so an extra idle frame here is traced and passed to on_frame like
  // the others.
  if (!options.final_screen.empty()) {
    // A program that ended did so within a frame; the next one shows all it did.
    if (!stopped) machine.IdleFrame();
    std::string error;
    if (!SaveScreenAs(machine, options.final_screen, "final screen", &error)) {
      result.outputs_failed = true;
      result.warnings.push_back(error);
    }
  }
  // The machine belongs to the caller and outlives the runner that the hook refers to.
  machine.SetFrameHook(nullptr);
  if (machine.discarded_keys() > 0) result.warnings.push_back(DiscardedKeysMessage(machine.discarded_keys()));
  return result;
}

HeadlessResult RunHeadless(void (*entry)(), const HeadlessOptions& options) {
  pc::Machine machine;
  // Only this overload reads the environment's switches; a machine passed in keeps the settings
  // its caller gave it.
  ApplyMachineSwitches(machine);
  return RunHeadless(machine, entry, options);
}

bool SaveScreen(const pc::Machine& machine, const std::string& path, std::string* error) {
  return SaveScreenAs(machine, path, "screen", error);
}

namespace {

// Picks the format from the path first, so a name with another ending fails before anything is
// rendered or opened. *error is written only on failure, and must then point to a string.
bool SaveScreenAs(const pc::Machine& machine, const std::string& path, const char* what, std::string* error) {
  const std::optional<ScreenFormat> format = ScreenFormatForPath(path);
  std::string reason;
  bool written;
  if (!format) {
    reason = "not a .png or .txt file name";
    written = false;
  } else if (*format == ScreenFormat::kPng) {
    pc::IndexedFrame frame;
    pc::RenderFrame(machine, frame);
    written = WritePng(path, frame, &reason);
  } else {
    written = WriteWholeFile(path, TextDump(machine), &reason);
  }
  if (!written) *error = std::string("cannot write the ") + what + " '" + Printable(path) + "': " + reason;
  return written;
}

}  // namespace

std::string TraceLine(const pc::Machine& machine) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line = std::to_string(machine.frames_completed()) + ' ' + std::to_string(machine.video_mode()) + ' ' +
                     std::to_string(machine.shown_start_address()) + ' ' +
                     std::to_string(machine.shown_row_scan()) + ' ' + std::to_string(machine.cursor_location()) +
                     ' ' + std::to_string(machine.last_frame_dac_writes()) + ' ';
  line.reserve(line.size() + 256 * 6);
  for (const pc::DacColor& c : machine.dac()) {
    for (std::uint8_t v : {c.r, c.g, c.b}) {
      // The DAC's own values, not widened to 8 bits: a component of 42 is written as 2A, and the
      // full 63 as 3F.
      line += kHex[v >> 4];
      line += kHex[v & 15];
    }
  }
  return line;
}

}  // namespace host
