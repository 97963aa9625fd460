// The headless runner: a program (or any procedure) on a fresh machine,
// driven by a key script on virtual time and watched frame by frame.
//
// Script commands act at frame completions, the moment the beam has drawn a
// frame's last displayed line: keys enter the keyboard then, `frames` and
// `settle` count completed frames, `screen` shows the frame just completed.
// Commands before the first `frames` or `settle` act before the run starts.
//
// The run stops (pc::StopRun) at the frame completion at which the script has
// no command left. If the program ends first, the rest of the script goes on
// over idle frames, so a `settle` and `screen` after the last key still see
// the screen the program left.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/headless/script.h"
#include "pc/machine.h"

namespace host {

struct HeadlessOptions {
  Script script;
  // A line per completed frame (TraceLine), when set.
  std::ostream* trace = nullptr;
  // Written once the run is over (SaveScreen), when not empty: for a program
  // that ended, one idle frame later; for a stopped one, the frame at which
  // it stopped.
  std::string final_screen;
  // How warnings name the script's lines: "NAME:LINE: "; "line LINE: "
  // when empty.
  std::string script_name;
  // The program's current directory, where its files go.
  std::string dos_directory = ".";
  // Called on the machine before the run starts, and at every completed
  // frame after the trace line and before the script's step.
  std::function<void(pc::Machine&)> before_run;
  std::function<void(pc::Machine&)> on_frame;
};

struct HeadlessResult {
  pc::RunResult run;
  bool script_finished = false;       // every command was carried out
  std::vector<std::string> warnings;  // screens not written, settles that timed out, keys discarded
  bool outputs_failed = false;        // a screen or the final screen could not be written
};

// Runs `entry` on `machine`, which should be fresh.
HeadlessResult RunHeadless(pc::Machine& machine, void (*entry)(), const HeadlessOptions& options);
// The same on a machine of its own.
HeadlessResult RunHeadless(void (*entry)(), const HeadlessOptions& options);

// The frame just completed, as a PNG (720x400 text, 320x200 mode 0x13) or a
// text dump, by the path's ending.
bool SaveScreen(const pc::Machine& machine, const std::string& path, std::string* error);

// "FRAME MODE START ROWSCAN CURSOR DACWRITES DAC" for the frame just
// completed: decimal numbers, then the 256 DAC entries as 1536 hex digits,
// two a component, red green blue; no line end.
std::string TraceLine(const pc::Machine& machine);

}  // namespace host
