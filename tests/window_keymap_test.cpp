// The window's keyboard: SDL key presses and typed text as the words the
// BIOS keyboard handler stores, and what the program then reads from
// function 0.
#ifdef APPFORM_HAVE_WINDOW

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/window/keymap.h"
#include "pc/machine.h"
#include "pc/pc.h"

namespace {

using host::KeyDownResult;
using host::KeyDownWord;
using host::KeyModifiers;
using Kind = KeyDownResult::Kind;

// The four flags are positional: Shift, Ctrl, Alt, Num Lock. A new or reordered member of
// KeyModifiers would change what these constants mean.
constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{true, false, false, false};
constexpr KeyModifiers kCtrl{false, true, false, false};
constexpr KeyModifiers kAlt{false, false, true, false};
// AltGr is represented as Ctrl and Alt held together. Neither flag's own rule may win here: the
// table expects text for AltGr+Q, while Alt+X gives the word 0x2D00.
constexpr KeyModifiers kAltGr{false, true, true, false};
constexpr KeyModifiers kNumLock{false, false, false, true};
// Shift reverses Num Lock on the keypad, so with both set the 8 key is Up again (0x4800), and with
// Shift alone it is the digit (0x4838).
constexpr KeyModifiers kShiftNumLock{true, false, false, true};

// One key press and the result expected for it. Rows are aggregate-initialized, so the field order
// must match the table.
struct KeyCase {
  const char* what;
  // The scancode names the key's position and sym what the layout puts there. They differ in the
  // AZERTY row, where position Q carries the letter a and the result, 0x1E01, follows the letter:
  // scan code 1E is that of A on a US keyboard.
  SDL_Scancode scancode;
  SDL_Keycode sym;
  KeyModifiers mods;
  Kind kind;
  // The high byte is the scan code and the low byte the character, so Enter's 0x1C0D is scan code
  // 1C with carriage return 0D. Rows of another kind hold 0 here, which is not compared.
  std::uint16_t stored;  // for kWord
};

// Keys that share a scan code are told apart by the low byte: grey Up is 0x48E0, keypad Up 0x4800.
// Ctrl with a letter stores the letter's place in the alphabet, so M, the 13th, gives 0D and Z,
// the 26th, gives 1A, each under its own key's scan code. kNone rows are presses that store
// nothing, and kText rows are left to the typed text that SDL reports separately, which
// TextKeyWords converts.
const KeyCase kKeyCases[] = {
    {"grey Up", SDL_SCANCODE_UP, SDLK_UP, kPlain, Kind::kWord, 0x48E0},
    {"grey Down with Shift", SDL_SCANCODE_DOWN, SDLK_DOWN, kShift, Kind::kWord, 0x50E0},
    {"grey Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kPlain, Kind::kWord, 0x4BE0},
    {"grey Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, kPlain, Kind::kWord, 0x4DE0},
    {"keypad Up, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, kPlain, Kind::kWord, 0x4800},
    {"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, kNumLock, Kind::kWord, 0x4838},
    {"keypad Up, Num Lock on and Shift", SDL_SCANCODE_KP_8, SDLK_KP_8, kShiftNumLock, Kind::kWord, 0x4800},
    {"keypad 8 with Shift, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, kShift, Kind::kWord, 0x4838},
    {"keypad centre, Num Lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, kPlain, Kind::kNone, 0},
    {"keypad Del, Num Lock off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, kPlain, Kind::kWord, 0x5300},
    {"keypad digit with Alt", SDL_SCANCODE_KP_1, SDLK_KP_1, kAlt, Kind::kNone, 0},
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kPlain, Kind::kWord, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, kPlain, Kind::kWord, 0xE00D},
    {"Ctrl+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, kCtrl, Kind::kWord, 0x1C0A},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, kPlain, Kind::kWord, 0x011B},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kPlain, Kind::kWord, 0x0E08},
    {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, kCtrl, Kind::kWord, 0x0E7F},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, kPlain, Kind::kWord, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, kShift, Kind::kWord, 0x0F00},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, kPlain, Kind::kWord, 0x3B00},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, kPlain, Kind::kWord, 0x4400},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, kShift, Kind::kWord, 0x5400},
    {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, kAlt, Kind::kWord, 0x7100},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, kPlain, Kind::kWord, 0x8500},
    {"grey Home", SDL_SCANCODE_HOME, SDLK_HOME, kPlain, Kind::kWord, 0x47E0},
    {"grey End", SDL_SCANCODE_END, SDLK_END, kPlain, Kind::kWord, 0x4FE0},
    {"grey PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, kPlain, Kind::kWord, 0x49E0},
    {"grey PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, kPlain, Kind::kWord, 0x51E0},
    {"grey Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, kPlain, Kind::kWord, 0x52E0},
    {"grey Del", SDL_SCANCODE_DELETE, SDLK_DELETE, kPlain, Kind::kWord, 0x53E0},
    {"Ctrl+grey Left", SDL_SCANCODE_LEFT, SDLK_LEFT, kCtrl, Kind::kWord, 0x73E0},
    {"Ctrl+M", SDL_SCANCODE_M, SDLK_m, kCtrl, Kind::kWord, 0x320D},
    {"Ctrl+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, kCtrl, Kind::kWord, 0x1A1B},
    {"Ctrl+A", SDL_SCANCODE_A, SDLK_a, kCtrl, Kind::kWord, 0x1E01},
    {"Ctrl+Shift+Z", SDL_SCANCODE_Z, SDLK_z, {true, true, false, false}, Kind::kWord, 0x2C1A},
    {"Ctrl+A on AZERTY (the key US has Q on)", SDL_SCANCODE_Q, SDLK_a, kCtrl, Kind::kWord, 0x1E01},
    {"Ctrl+2", SDL_SCANCODE_2, SDLK_2, kCtrl, Kind::kWord, 0x0300},
    {"Ctrl+1: nothing", SDL_SCANCODE_1, SDLK_1, kCtrl, Kind::kNone, 0},
    {"Alt+X", SDL_SCANCODE_X, SDLK_x, kAlt, Kind::kWord, 0x2D00},
    {"Alt+1", SDL_SCANCODE_1, SDLK_1, kAlt, Kind::kWord, 0x7800},
    {"Alt+=", SDL_SCANCODE_EQUALS, SDLK_EQUALS, kAlt, Kind::kWord, 0x8300},
    {"a: text", SDL_SCANCODE_A, SDLK_a, kPlain, Kind::kText, 0},
    {"Shift+1: text", SDL_SCANCODE_1, SDLK_1, kShift, Kind::kText, 0},
    {"Space: text", SDL_SCANCODE_SPACE, SDLK_SPACE, kPlain, Kind::kText, 0},
    {"AltGr+Q: the layout's text", SDL_SCANCODE_Q, SDLK_q, kAltGr, Kind::kText, 0},
    {"Shift alone: whatever text comes", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, kPlain, Kind::kText, 0},
    {"a key SDL does not know", SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, kPlain, Kind::kText, 0},
};

// The kinds are cast to int so that a failure prints them as numbers, and c.what names the row.
TEST(WindowKeymapTest, KeyPressesGiveTheStoredKeyWords) {
  for (const KeyCase& c : kKeyCases) {
    const KeyDownResult r = KeyDownWord(c.scancode, c.sym, c.mods);
    EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(c.kind)) << c.what;
    // The word has a meaning only for kWord, so for the other kinds the test makes no demand on
    // it.
    if (c.kind == Kind::kWord) {
      EXPECT_EQ(r.word, c.stored) << c.what << std::hex << " got 0x" << r.word;
    }
  }
}

// What the program reads: function 0 makes the grey and keypad cursor keys
// alike, and keypad Enter the main Enter.
TEST(WindowKeymapTest, GreyAndKeypadKeysReadAlikeThroughTheBios) {
  // read is the word the program gets, which can differ from the one stored: grey Up is stored as
  // 0x48E0 and read as 0x4800, and keypad Enter goes from 0xE00D to 0x1C0D.
  struct ReadCase {
    SDL_Scancode scancode;
    SDL_Keycode sym;
    std::uint16_t read;
  };
  // The Up, Down and Enter rows pair a main key with its keypad twin and expect one value for
  // both. All are pressed without modifiers, so the keypad keys act as cursor keys.
  const ReadCase cases[] = {
      {SDL_SCANCODE_UP, SDLK_UP, 0x4800},        {SDL_SCANCODE_KP_8, SDLK_KP_8, 0x4800},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, 0x5000},    {SDL_SCANCODE_KP_2, SDLK_KP_2, 0x5000},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, 0x4B00},    {SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0x4D00},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, 0x1C0D}, {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x1C0D},
      {SDL_SCANCODE_DELETE, SDLK_DELETE, 0x5300},
  };
  // BiosReadKey takes no machine argument and works on the bound one, so the binding must come
  // before the first read.
  pc::Machine machine;
  pc::Bind(&machine);
  for (const ReadCase& c : cases) {
    const KeyDownResult r = KeyDownWord(c.scancode, c.sym, kPlain);
    ASSERT_EQ(r.kind, Kind::kWord);
    // One key is pressed and one read in each pass, so the word read belongs to this row and none
    // is left waiting for the next.
    machine.PressKey(r.word);
    EXPECT_EQ(pc::BiosReadKey(), c.read) << std::hex << "stored 0x" << r.word;
  }
  // The binding is a pointer to a local object, so it is cleared before machine goes out of scope.
  pc::Bind(nullptr);
}

// TextKeyWords takes UTF-8 and gives one word for each character it can convert, with the code
// page 437 byte low and the US key's scan code high.
TEST(WindowKeymapTest, TypedTextBecomesCodePage437WithUsScanCodes) {
  struct TextCase {
    const char* utf8;
    std::vector<std::uint16_t> words;
  };
  // Characters that no US key types have scan code 0, as é does in 0x0082. One without a code page
  // byte is skipped and the text after it still converts, so x, euro, y gives two words. The
  // cut-off sequence keeps the words for o and k before it. The overlong C0 A1 would decode
  // loosely to 0x21, the exclamation mark, but must give nothing rather than 0x0221.
  const TextCase cases[] = {
      {"a", {0x1E61}},
      {"Q", {0x1051}},
      {"!", {0x0221}},
      {" ", {0x3920}},
      {"\xC3\xA9", {0x0082}},              // é
      {"\xC3\xBC\xC3\x9F", {0x0081, 0x00E1}},  // üß
      {"x\xE2\x82\xAC" "y", {0x2D78, 0x1579}},  // the euro sign has no byte
      {"\xE4\xB8\xAD", {}},                  // nor has a CJK character
      {"ok\xC3", {0x186F, 0x256B}},          // a cut-off sequence ends it
      {"\xC0\xA1", {}},                      // an overlong one too
  };
  // Comparing whole vectors checks count and order too, so a skipped character may not leave a
  // zero word in its place.
  for (const TextCase& c : cases) EXPECT_EQ(host::TextKeyWords(c.utf8), c.words) << c.utf8;
}

}  // namespace

#endif  // APPFORM_HAVE_WINDOW
