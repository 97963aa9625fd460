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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr std::uint64_t kSettleFrameLimit = 10000;

enum class ScreenFormat { kPng, kText };

struct ScriptCommand {
  enum class Kind { kFrames, kSettle, kKey, kScreen };
  Kind kind = Kind::kFrames;
  int line = 0;              // 1-based line of the script it came from
  std::uint64_t frames = 0;  // kFrames
  std::uint16_t key = 0;     // kKey: the word as the keyboard handler stores it
  std::string path;          // kScreen
  ScreenFormat format = ScreenFormat::kText;
};

using Script = std::vector<ScriptCommand>;

struct ScriptError {
  int line = 0;
  std::string message;
};

// The whole script, or the first error. `type` becomes one kKey command per
// character.
bool ParseScript(std::string_view text, Script* script, ScriptError* error);

// Esc Enter KpEnter Up Down Left Right Backspace Tab Space CtrlM CtrlBracket,
// or "0x" and four hex digits.
std::optional<std::uint16_t> KeyWordForName(std::string_view name);

// A typed character: its code page 437 byte with the US-layout scan code of
// the key that gives it (0 where no key of that layout does).
std::optional<std::uint16_t> KeyWordForCharacter(char32_t code_point);

// The set-1 scan code of the US-layout key that types the ASCII character
// `c` (shifted or not); 0 when there is none.
std::uint8_t UsScanCode(std::uint8_t c);

// By the file's ending: ".png" or ".txt".
std::optional<ScreenFormat> ScreenFormatForPath(std::string_view path);

}  // namespace host
