// The Windows console's key events as BIOS key words: the PC key from the
// scan code and the enhanced keyboard's marker, the character a key types
// from the layout, Ctrl and Alt with the layout's letter, AltGr's
// characters, repeats, and what gives nothing.
#include "host/terminal/console_keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using host::ConsoleKeyEvent;
using host::ConsoleKeyWords;
using W = std::vector<std::uint16_t>;

constexpr std::uint32_t kShift = host::kConsoleShift;
constexpr std::uint32_t kCtrl = host::kConsoleLeftCtrl;
constexpr std::uint32_t kAlt = host::kConsoleLeftAlt;
constexpr std::uint32_t kAltGr = host::kConsoleRightAlt | host::kConsoleLeftCtrl;
constexpr std::uint32_t kGrey = host::kConsoleEnhancedKey;
constexpr std::uint32_t kNum = host::kConsoleNumLock;
constexpr std::uint16_t kVkPacket = 0xE7;

ConsoleKeyEvent Key(std::uint16_t scan, std::uint16_t vk, char16_t c, std::uint32_t state = 0) {
  ConsoleKeyEvent e;
  e.scan_code = scan;
  e.virtual_key = vk;
  e.character = c;
  e.control_state = state;
  return e;
}

TEST(ConsoleKeys, EachKeyGivesTheWordThePcsKeyboardHandlerStores) {
  struct Case {
    const char* what;
    ConsoleKeyEvent event;
    W words;
  };
  const Case cases[] = {
      {"Esc", Key(0x01, 0x1B, 0x1B), {0x011B}},
      {"Enter", Key(0x1C, 0x0D, 0x0D), {0x1C0D}},
      {"the keypad's Enter", Key(0x1C, 0x0D, 0x0D, kGrey), {0xE00D}},
      {"Backspace", Key(0x0E, 0x08, 0x08), {0x0E08}},
      {"Tab", Key(0x0F, 0x09, 0x09), {0x0F09}},
      {"the grey Up", Key(0x48, 0x26, 0, kGrey), {0x48E0}},
      {"the grey Delete", Key(0x53, 0x2E, 0, kGrey), {0x53E0}},
      {"the keypad's 8, Num Lock off", Key(0x48, 0x26, 0), {0x4800}},
      {"the keypad's 8, Num Lock on", Key(0x48, 0x68, '8', kNum), {0x4838}},
      {"F1", Key(0x3B, 0x70, 0), {0x3B00}},
      {"F12", Key(0x58, 0x7B, 0), {0x8600}},
      {"a", Key(0x1E, 'A', 'a'), {0x1E61}},
      {"Shift+a", Key(0x1E, 'A', 'A', kShift), {0x1E41}},
      {"Ctrl+a", Key(0x1E, 'A', 0x01, kCtrl), {0x1E01}},
      {"Alt+a", Key(0x1E, 'A', 'a', kAlt), {0x1E00}},
      // AZERTY's A sits where the US layout has Q: Ctrl+A is Ctrl with the
      // layout's letter, stored as the US keyboard's A.
      {"Ctrl+A on AZERTY", Key(0x10, 'A', 0x01, kCtrl), {0x1E01}},
      {"space", Key(0x39, 0x20, ' '), {0x3920}},
      {"a 2 typed as é on AZERTY", Key(0x03, 0x32, u'\u00E9'), {0x0082}},
      {"AltGr+Q typing @ on a German layout", Key(0x10, 'Q', '@', kAltGr), {0x0340}},
      {"a character pasted, with no key", Key(0, kVkPacket, u'\u00DF'), {0x00E1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConsoleKeyWords(c.event), c.words);
  }
}

TEST(ConsoleKeys, RepeatsAreEachAKeyAndReleasesModifiersAndForeignCharactersNone) {
  ConsoleKeyEvent held = Key(0x2D, 'X', 'x');
  held.repeat_count = 3;
  EXPECT_EQ(ConsoleKeyWords(held), (W{0x2D78, 0x2D78, 0x2D78}));
  ConsoleKeyEvent released = Key(0x1E, 'A', 'a');
  released.key_down = false;
  const ConsoleKeyEvent none[] = {
      released,
      Key(0x2A, 0x10, 0, kShift),                         // Shift alone
      Key(0x1D, 0x11, 0, kCtrl),                          // Ctrl alone
      Key(0, kVkPacket, u'\u20AC'),                       // the euro sign: not in code page 437
      Key(0, kVkPacket, static_cast<char16_t>(0xD83D)),   // half of a character beyond the BMP
  };
  for (const ConsoleKeyEvent& e : none) EXPECT_EQ(ConsoleKeyWords(e), W{});
}

}  // namespace
