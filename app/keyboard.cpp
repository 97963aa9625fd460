#include "app/keyboard.h"

#include "pc/pc.h"
#include "screen/display.h"

TKeyEvent KeyEvent;

namespace {

constexpr Word kQueueHead = 0x001A;
constexpr Word kQueueTail = 0x001C;
constexpr Word kKeyTaken = 0x10;

// The scan code of an extended key whose 0 ReadKeyChar has already handed
// out; 0 when none is kept.
Byte KeptScanCode;

}  // namespace

void TakeKeyEvent() {
  Word word = 0;
  if (pc::BiosKeyStatus(&word)) {
    KeyEvent.What = kKeyTaken;
    KeyEvent.KeyCode = pc::BiosReadKey();
  } else {
    KeyEvent.What = 0;
    KeyEvent.KeyCode = 0;
  }
}

bool KeyAvailable() {
  Word word = 0;
  return pc::BiosKeyStatus(&word);
}

Byte ReadKeyChar() {
  if (KeptScanCode != 0) {
    const Byte scan = KeptScanCode;
    KeptScanCode = 0;
    return scan;
  }
  const Word word = pc::BiosReadKey();
  const Byte ch = static_cast<Byte>(word & 0xFF);
  if (ch == 0) KeptScanCode = static_cast<Byte>(word >> 8);
  return ch;
}

// Compares the queue pointers in the BIOS data area instead of calling the
// BIOS: it costs nothing between the light sweep's frames, and a key whose
// interrupt has not been served yet does not count.
bool BiosKeyWaiting() {
  return pc::Peek16(kBiosDataSegment, kQueueHead) != pc::Peek16(kBiosDataSegment, kQueueTail);
}

void KeyboardClearState() {
  KeyEvent.What = 0;
  KeyEvent.KeyCode = 0;
  KeptScanCode = 0;
}
