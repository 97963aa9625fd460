#include "host/web/browser_keys.h"

#include <gtest/gtest.h>

namespace host {
namespace {

struct Case {
  const char* code;
  char32_t key;
  BrowserModifiers mods;
  BrowserKey::Kind kind;
  std::uint16_t word;
};

constexpr BrowserModifiers kPlain{};
constexpr BrowserModifiers kShift{true, false, false, false};
constexpr BrowserModifiers kCtrl{false, true, false, false};
constexpr BrowserModifiers kAlt{false, false, true, false};
constexpr BrowserModifiers kAltGr{false, true, true, false};
constexpr BrowserModifiers kNumLock{false, false, false, true};

TEST(BrowserKeys, CodesAndCharactersGiveTheBiosWords) {
  using K = BrowserKey::Kind;
  const Case cases[] = {
      {"Enter", 0, kPlain, K::kWord, 0x1C0D},
      {"NumpadEnter", 0, kPlain, K::kWord, 0xE00D},
      {"Escape", 0, kPlain, K::kWord, 0x011B},
      {"Backspace", 0, kPlain, K::kWord, 0x0E08},
      {"Tab", 0, kShift, K::kWord, 0x0F00},
      {"ArrowUp", 0, kPlain, K::kWord, 0x48E0},
      {"ArrowDown", 0, kCtrl, K::kWord, 0x91E0},
      {"Numpad8", 0, kPlain, K::kWord, 0x4800},
      {"Numpad8", U'8', kNumLock, K::kWord, 0x4838},
      // Typed characters by KeyboardEvent.key, on any layout: a German
      // keyboard's Z key types y, its Semicolon place types ö.
      {"KeyA", U'a', kPlain, K::kWord, 0x1E61},
      {"KeyZ", U'y', kPlain, K::kWord, 0x1579},
      {"Semicolon", U'\u00F6', kPlain, K::kWord, 0x0094},
      {"Digit2", U'@', kShift, K::kWord, 0x0340},
      {"Space", U' ', kPlain, K::kWord, 0x3920},
      // AltGr's character; a character code page 437 lacks gives nothing.
      {"KeyE", U'\u20AC', kAltGr, K::kNone, 0},
      {"KeyQ", U'@', kAltGr, K::kWord, 0x0340},
      // Ctrl and Alt letters go by the layout's letter, on the US key.
      {"KeyM", U'm', kCtrl, K::kWord, 0x320D},
      {"KeyX", U'x', kAlt, K::kWord, 0x2D00},
      {"BracketLeft", U'[', kCtrl, K::kWord, 0x1A1B},
      {"Digit1", U'1', kCtrl, K::kNone, 0},
      // Modifiers, dead keys and the browser's own shortcuts stay the browser's.
      {"ShiftLeft", 0, kShift, K::kBrowser, 0},
      {"Quote", 0, kPlain, K::kBrowser, 0},
      {"KeyR", U'r', kCtrl, K::kBrowser, 0},
      {"KeyW", U'w', kCtrl, K::kBrowser, 0},
      {"KeyV", U'v', kCtrl, K::kBrowser, 0},
      {"F5", 0, kPlain, K::kBrowser, 0},
      {"F12", 0, kPlain, K::kBrowser, 0},
      {"F1", 0, kPlain, K::kWord, 0x3B00},
  };
  for (const Case& c : cases) {
    const BrowserKey got = BrowserKeyDown(c.code, c.key, c.mods);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind)) << c.code << " " << static_cast<int>(c.key);
    EXPECT_EQ(got.word, c.word) << c.code << " " << static_cast<int>(c.key);
  }
}

}  // namespace
}  // namespace host
