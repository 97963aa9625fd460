// The headless script parser on arbitrary bytes: it must never crash or
// read out of bounds, and what it gives back must hold together. A breach
// aborts (libFuzzer or the replay then reports the input).
//
// Checked for each input:
// - an error names a line of the input, quotes nothing a terminal acts on
//   (no C0 control or DEL byte in the message) and leaves no commands;
// - a script's commands come in the order of their lines, each line within
//   the input; frame counts are within the limit; a screen's file has a
//   format; a `type` text is not empty and gives a key for every character.
// - Printable of the input holds no C0 control or DEL byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/headless/script.h"

namespace {

void Breach(const char* what, std::string_view input) {
  std::fprintf(stderr, "script_fuzz: %s, input '%s'\n", what, host::Printable(input.substr(0, 200)).c_str());
  std::abort();
}

bool HasControlByte(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::uint64_t g_inputs = 0, g_scripts = 0, g_errors = 0;

void AtExit() {
  std::fprintf(stderr, "script_fuzz: %llu inputs, %llu scripts, %llu errors, no breach\n",
               static_cast<unsigned long long>(g_inputs), static_cast<unsigned long long>(g_scripts),
               static_cast<unsigned long long>(g_errors));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(AtExit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ++g_inputs;
  std::uint64_t lines = 1;
  for (char c : input) lines += c == '\n' ? 1 : 0;

  host::Script script;
  host::ScriptError error;
  if (!host::ParseScript(input, &script, &error)) {
    ++g_errors;
    if (error.line < 1 || error.line > lines) Breach("an error names no line of the input", input);
    if (error.message.empty()) Breach("an error without a message", input);
    if (HasControlByte(error.message)) Breach("a control byte in an error message", input);
    if (!script.empty()) Breach("commands left after an error", input);
  } else {
    ++g_scripts;
    std::uint64_t last = 0;
    for (const host::ScriptCommand& c : script) {
      if (c.line < 1 || c.line > lines || c.line < last) Breach("a command out of its line's place", input);
      last = c.line;
      switch (c.kind) {
        case host::ScriptCommand::Kind::kFrames:
          if (c.frames > 1'000'000) Breach("a frame count past the limit", input);
          break;
        case host::ScriptCommand::Kind::kScreen:
          if (!host::ScreenFormatForPath(c.text)) Breach("a screen file that is neither .png nor .txt", input);
          break;
        case host::ScriptCommand::Kind::kType: {
          if (c.text.empty()) Breach("an empty type text", input);
          std::size_t pos = 0;
          while (host::NextTypedKey(c.text, &pos)) {
          }
          if (pos != c.text.size()) Breach("a type text with a character that types no key", input);
          break;
        }
        case host::ScriptCommand::Kind::kKey:
        case host::ScriptCommand::Kind::kSettle:
          break;
      }
    }
  }
  if (HasControlByte(host::Printable(input))) Breach("a control byte through Printable", input);
  return 0;
}
