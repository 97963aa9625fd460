// The keyboard services on the machine's BIOS queue.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "test_machine.h"

namespace {

using appform_test::TextModeMachine;

using KeyboardTest = TextModeMachine;

TEST_F(KeyboardTest, TakeKeyEventTakesTheKeyWordAndAnEmptyPollWipesIt) {
  struct Case {
    std::uint16_t struck;  // as the keyboard handler stores it
    Word taken;            // as function 0 reports it
  };
  const Case cases[] = {
      {0x1E61, 0x1E61},  // a
      {0x011B, 0x011B},  // Esc
      {0x48E0, kbUp},    // grey Up
      {0x4800, kbUp},    // keypad Up
      {0xE00D, kbEnter}, // keypad Enter
      {0x320D, 0x320D},  // Ctrl+M: character 13 but not Enter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.struck);
    m.PressKey(c.struck);
    TakeKeyEvent();
    EXPECT_EQ(KeyEvent.What, 0x10);
    EXPECT_EQ(KeyEvent.KeyCode, c.taken);
    EXPECT_EQ(m.bios_queue_length(), 0);
    TakeKeyEvent();
    EXPECT_EQ(KeyEvent.What, 0);
    EXPECT_EQ(KeyEvent.KeyCode, 0);
    EXPECT_EQ(KeyEvent.CharCode(), 0);
  }
}

TEST_F(KeyboardTest, ReadKeyCharTakesOneKeyAndKeepsAnExtendedKeysScanCode) {
  for (std::uint16_t key : {std::uint16_t{0x1E61}, kbRight, std::uint16_t{0x3062}}) m.PressKey(key);
  struct Step {
    Byte returned;
    int left_queued;
  };
  const Step steps[] = {{'a', 2}, {0, 1}, {0x4D, 1}, {'b', 0}};
  for (const Step& s : steps) {
    EXPECT_EQ(ReadKeyChar(), s.returned);
    EXPECT_EQ(m.bios_queue_length(), s.left_queued);
  }
}

TEST_F(KeyboardTest, ReadKeyCharWaitsForAKey) {
  const std::uint64_t start = m.frames_completed();
  m.SetFrameHook([start](pc::Machine& mm) {
    if (mm.frames_completed() == start + 3) mm.PressKey(0x1F73);
  });
  EXPECT_EQ(ReadKeyChar(), 's');
  EXPECT_EQ(m.frames_completed(), start + 3);
}

TEST_F(KeyboardTest, ClearStateForgetsAKeptScanCode) {
  m.PressKey(kbDown);
  EXPECT_EQ(ReadKeyChar(), 0);
  KeyboardClearState();
  m.PressKey(0x1E61);
  EXPECT_EQ(ReadKeyChar(), 'a');
}

TEST_F(KeyboardTest, WaitingTestsRemoveNothing) {
  EXPECT_FALSE(BiosKeyWaiting());
  EXPECT_FALSE(KeyAvailable());
  m.PressKey(0x1E61);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(BiosKeyWaiting());
    EXPECT_TRUE(KeyAvailable());
  }
  EXPECT_EQ(m.bios_queue_length(), 1);
  TakeKeyEvent();
  EXPECT_EQ(KeyEvent.KeyCode, 0x1E61);
}

// BiosKeyWaiting looks at the queue pointers only: a key struck while
// interrupts are off is not there until an interrupt has served it.
TEST_F(KeyboardTest, BiosKeyWaitingSeesOnlyKeysAlreadyInTheQueue) {
  pc::DisableInterrupts();
  m.PressKey(0x1E61);
  pc::EnableInterrupts();
  EXPECT_FALSE(BiosKeyWaiting());
  EXPECT_TRUE(KeyAvailable());  // a BIOS call lets the interrupt in first
  EXPECT_TRUE(BiosKeyWaiting());
}

}  // namespace
