// Keyboard services: everything the program reads from the keyboard goes
// through the BIOS keyboard service and its type-ahead queue.
#pragma once

#include "screen/types.h"

struct TKeyEvent {
  Word What = 0;     // 0x10 when a key was taken, 0 when none waited
  Word KeyCode = 0;  // BIOS key word: character low, scan code high
  Byte CharCode() const { return static_cast<Byte>(KeyCode & 0xFF); }
  Byte ScanCode() const { return static_cast<Byte>(KeyCode >> 8); }
};

extern TKeyEvent KeyEvent;

// Key words and characters acted on.
inline constexpr Word kbUp = 0x4800;
inline constexpr Word kbDown = 0x5000;
inline constexpr Word kbLeft = 0x4B00;
inline constexpr Word kbRight = 0x4D00;
inline constexpr Word kbEnter = 0x1C0D;
inline constexpr Byte kcEsc = 27;
inline constexpr Byte kcEnter = 13;
inline constexpr Byte kcBackspace = 8;

void TakeKeyEvent();     // non-blocking; an empty poll zeroes KeyEvent
bool KeyAvailable();     // a key waits; nothing removed
Byte ReadKeyChar();      // blocking; 0 for an extended key, its scan code kept for the next call
bool BiosKeyWaiting();   // queue head word differs from tail word; nothing removed

// The run-time start-up's zeroing of this module's variables.
void KeyboardClearState();
