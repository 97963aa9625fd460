// The window's keyboard: SDL's key presses and typed text as the key words a
// PC's BIOS keyboard handler stores in its queue.
//
// A key that types a character (letters, digits, punctuation, space, with or
// without Shift) is taken from SDL's text input, so that whatever the host's
// layout makes of it arrives; everything else (cursor keys, Enter, Esc,
// function keys, the keypad, Ctrl and Alt combinations) is taken from the key
// press itself, by physical key.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "host/common/keys.h"

namespace host {

// Modifier state of a key press; alt is left Alt, or a right Alt that is no
// AltGr.
using KeyModifiers = PcModifiers;

KeyModifiers ModifiersFromSdl(Uint16 mod);

// What a key press gives the machine.
struct KeyDownResult {
  enum class Kind {
    kWord,  // `word` goes to the keyboard; any text the press also typed does not
    kText,  // its character, if it types one, comes as text input (also for
            // modifiers and keys the PC keyboard lacks)
    kNone,  // a PC key in a combination the BIOS stores nothing for; any text
            // it typed is not taken either
  };
  Kind kind = Kind::kNone;
  std::uint16_t word = 0;
};

// The stored key word for physical key `scancode`. `sym` is the key's
// meaning in the host's layout: a letter there decides which letter Ctrl and
// Alt combine with (on AZERTY, Ctrl+A is the key labelled A).
KeyDownResult KeyDownWord(SDL_Scancode scancode, SDL_Keycode sym, const KeyModifiers& mods);

// The key words for text typed through the host's layout (UTF-8): each
// character as its code page 437 byte with the US-layout scan code of the
// key that types it, 0 where there is none; characters that code page 437
// lacks are left out, and so is text that is not valid UTF-8 from there on.
std::vector<std::uint16_t> TextKeyWords(std::string_view utf8);

}  // namespace host
