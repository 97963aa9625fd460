// Arbitrary bytes as a keyboard session: the program runs on fresh machines
// while the bytes, read as key strokes and waits, are fed in at frame
// completions; the form's table, the cursor and the text page are checked at
// every frame and when each run ends. Any breach is reported on stderr and
// ends the process (abort), so that libFuzzer keeps the input.
//
// The bytes, one event each (some take operand bytes; a missing operand
// reads as 0):
//
//   00-1F     a key of the special-key table (kSpecialKeys in key_stream.cpp):
//             word 0, Esc, Enter, keypad Enter, arrows (keypad and grey),
//             Backspace, Tab, Ctrl+M, Ctrl+[, function keys and the like
//   20-7E     the ASCII character with its US-layout scan code; a seed file
//             written as plain text types itself
//   7F lo hi  any BIOS key word
//   80-BF     wait 1 to 64 frames
//   C0-CF     wait 100 to 1600 frames
//   D0 c      character c with scan code 0 (high characters, controls)
//   D1 n      the previous key n + 1 more times
//   D2 n      the previous key (n + 1) * 64 more times
//   D3-DF     more keys of the special-key table (entries 32-44)
//   E0-FF     settle: wait until every key has been taken and a whole frame
//             has passed with the program waiting for a key and nothing on
//             screen changed (at most 1000 frames), then (byte - E0) frames
//
// Events between two waits happen at the same frame completion: a run of key
// bytes lands in one frame, however long, and whatever the BIOS queue cannot
// take waits in the machine's pending buffer. Events before the first wait
// happen before the program starts.
//
// When the program ends (Halt) with input left, it starts again on a fresh
// machine in the same directory, over the file an earlier run may have
// written. When the input is used up, the run goes on until the keys have
// been taken (at most kTailFrameLimit frames), then two frames more, and is
// stopped. Over all runs of one input at most kFrameBudget frames pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace appform_fuzz {

inline constexpr std::uint64_t kFrameBudget = 4000;
inline constexpr std::uint64_t kFuzzSettleFrames = 1000;
inline constexpr std::uint64_t kTailFrameLimit = 600;

struct Totals {
  std::uint64_t inputs = 0;
  std::uint64_t runs = 0;          // program starts
  std::uint64_t keys = 0;          // key strokes pressed (Machine::PressKey)
  std::uint64_t repeated_keys = 0; // of those, the repeats of D1 and D2
  std::uint64_t frames = 0;        // frames completed while the program ran
  std::uint64_t files_written = 0; // runs that ended with "VtX.ApP" written

  Totals& operator+=(const Totals& other) {
    inputs += other.inputs;
    runs += other.runs;
    keys += other.keys;
    repeated_keys += other.repeated_keys;
    frames += other.frames;
    files_written += other.files_written;
    return *this;
  }
};

// Runs one input in `directory`, which it empties first; adds to `totals`.
void RunKeyStream(const std::uint8_t* data, std::size_t size, const std::string& directory, Totals& totals);

// A fresh directory for RunKeyStream (under /dev/shm when there is one, so
// that writing and syncing the application file costs little), or aborts.
std::string MakeScratchDirectory();

// For a fuzzer's LLVMFuzzerInitialize: a scratch directory made once for
// the process (MakeScratchDirectory) and removed when it exits, after
// `report` (if any) has said the run's figures.
const std::string& ScratchDirectoryUntilExit(void (*report)());

std::string FormatTotals(const Totals& totals);

}  // namespace appform_fuzz
