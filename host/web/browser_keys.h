// A browser's keyboard events as the key words a PC's BIOS keyboard handler
// stores in its queue.
//
// KeyboardEvent.code names the physical key (by its place on a US
// keyboard); it decides for the keys that type no character of their own
// (cursor keys, Enter, Esc, Backspace, Tab, function keys, the keypad) and
// for Ctrl and Alt combinations. A key that types a character is taken by
// KeyboardEvent.key, whatever the layout, as its code page 437 byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/common/keys.h"

namespace host {

// Alt, not AltGr: the browser reports AltGr as its own key.
using BrowserModifiers = PcModifiers;

struct BrowserKey {
  enum class Kind {
    kWord,     // `word` goes to the keyboard
    kBrowser,  // left to the browser: one of its own shortcuts, or a key the PC lacks
    kNone,     // a PC key in a combination the BIOS stores nothing for
  };
  Kind kind = Kind::kBrowser;
  std::uint16_t word = 0;
};

// `code` is KeyboardEvent.code; `key` the code point of KeyboardEvent.key
// when that is one character, 0 otherwise.
BrowserKey BrowserKeyDown(std::string_view code, char32_t key, const BrowserModifiers& mods);

// Shortcuts the page leaves to the browser (reload, close, new tab, the
// developer tools, full screen, zoom, paste): never taken as keys.
bool IsBrowserShortcut(std::string_view code, const BrowserModifiers& mods);

}  // namespace host
