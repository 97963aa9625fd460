// Key scripts for the headless runner: one command a line.
//
//   frames N       let N frames pass
//   settle         run until the keyboard is empty and one whole frame passes
//                  with nothing on screen changed while the program waits for
//                  a key (at most kSettleFrameLimit frames)
//   key NAME       one key: a name of KeyWordForName or a BIOS word 0xHHHH
//   type TEXT      the rest of the line, UTF-8, one key a character
//   screen FILE    the display as the last completed frame showed it
//
// A line whose first non-blank character is '#' is a comment, and so is the
// rest of a line from a '#' word on, except after `type`, which takes its
// text verbatim. Blank lines are ignored.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "host/common/printable.h"
#include "host/common/showing.h"

namespace host {

// The largest script read: far beyond any session typed by hand or made by
// a tool (the example session is 2 KB), large enough for a paste-sized
// `type` line of several megabytes, and small enough that a script of
// nothing but the shortest commands parses in about 100 MB.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;

enum class ScreenFormat { kPng, kText };

struct ScriptCommand {
  enum class Kind : std::uint8_t { kFrames, kSettle, kKey, kType, kScreen };
  Kind kind = Kind::kFrames;
  std::uint16_t key = 0;     // kKey: the word as the keyboard handler stores it
  std::uint32_t frames = 0;  // kFrames
  std::uint64_t line = 0;    // 1-based line of the script it came from
  // kScreen: the file; kType: the text, valid UTF-8 of characters that all
  // type a key (NextTypedKey gives them one by one).
  std::string text;
};

// A deque rather than a vector: a script of millions of commands grows
// without ever holding two copies of itself.
using Script = std::deque<ScriptCommand>;

struct ScriptError {
  std::uint64_t line = 0;
  std::string message;  // script text in it is shown with Printable
};

// The whole script, or the first error.
bool ParseScript(std::string_view text, Script* script, ScriptError* error);

// Reads a script file of at most kMaxScriptBytes (`limit` in tests); reading
// stops at the limit, so a device or pipe that never ends costs no more.
// False with the reason (strerror, or the limit) in *reason.
bool ReadScriptFile(const std::string& path, std::string* text, std::string* reason,
                    std::size_t limit = kMaxScriptBytes);

// The key word of the character of a `type` text at *pos, moving *pos past
// it; nullopt at the end of the text or at a character no key types.
std::optional<std::uint16_t> NextTypedKey(std::string_view text, std::size_t* pos);

// Esc Enter KpEnter Up Down Left Right Backspace Tab Space CtrlM CtrlBracket,
// or "0x" and four hex digits.
std::optional<std::uint16_t> KeyWordForName(std::string_view name);

// By the file's ending: ".png" or ".txt".
std::optional<ScreenFormat> ScreenFormatForPath(std::string_view path);

// A showing (host/common/showing.h) as a script: `settle`, then each group's
// keys followed by `settle`.
Script ScriptFor(const Showing& showing);

}  // namespace host
