// The Windows console's key events as the key words a PC's BIOS keyboard
// handler stores. ReadConsoleInputW gives each key press with the PC's own
// set-1 scan code, the enhanced keyboard's marker for the grey keys, the
// layout's virtual key and the character it types: the PC key comes from the
// scan code, as the window takes it from the physical key, and a key that
// types takes its character, whatever the layout.
//
// Plain data in, so that the decoding is the same, and tested, on every
// system; the console front end fills ConsoleKeyEvent from KEY_EVENT_RECORD.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// KEY_EVENT_RECORD's fields.
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key = 0;     // wVirtualKeyCode
  std::uint16_t scan_code = 0;       // wVirtualScanCode, set 1
  char16_t character = 0;            // uChar.UnicodeChar: UTF-16
  std::uint32_t control_state = 0;   // dwControlKeyState
};

// dwControlKeyState's bits, as wincon.h names them.
inline constexpr std::uint32_t kConsoleRightAlt = 0x0001;
inline constexpr std::uint32_t kConsoleLeftAlt = 0x0002;
inline constexpr std::uint32_t kConsoleRightCtrl = 0x0004;
inline constexpr std::uint32_t kConsoleLeftCtrl = 0x0008;
inline constexpr std::uint32_t kConsoleShift = 0x0010;
inline constexpr std::uint32_t kConsoleNumLock = 0x0020;
inline constexpr std::uint32_t kConsoleEnhancedKey = 0x0100;

// The words one event gives, once for each of its repeats: none for a key's
// release, a modifier alone, or a character code page 437 lacks (as the
// halves of a character beyond the Basic Multilingual Plane, which it all
// lacks). Right Alt with left Ctrl, as Windows reports AltGr, types the
// layout's character.
std::vector<std::uint16_t> ConsoleKeyWords(const ConsoleKeyEvent& event);

}  // namespace host
