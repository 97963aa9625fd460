// The BIOS keyboard: the type-ahead queue in the BIOS data area, INT 16h
// functions 0 and 1, and the host's buffer of keys waiting to enter it.
#include "pc/bios_data_area.h"
#include "pc/machine.h"

namespace pc {

using namespace bda;

// ---- Keyboard ----------------------------------------------------------------

bool Machine::PressKey(std::uint16_t word) {
  if (interrupts_) DeliverKeys();
  if (pending_.size() >= kMaxPendingKeys) {
    ++discarded_keys_;
    return false;
  }
  pending_.push_back(word);
  status_quiet_span_ = 0;
  BreakStreaks();
  if (interrupts_) DeliverKeys();
  return true;
}

void Machine::DeliverKeys() {
  while (!pending_.empty() && QueuePush(pending_.front())) pending_.pop_front();
}

int Machine::bios_queue_length() const {
  int head = Ram16(kBdaKbdHead), tail = Ram16(kBdaKbdTail);
  int n = (tail - head) / 2;
  if (n < 0) n += (kKbdBufEnd - kKbdBufStart) / 2;
  return n;
}

bool Machine::QueuePush(std::uint16_t word) {
  std::uint16_t tail = Ram16(kBdaKbdTail);
  std::uint16_t next = static_cast<std::uint16_t>(tail + 2);
  if (next >= kKbdBufEnd) next = kKbdBufStart;
  if (next == Ram16(kBdaKbdHead)) return false;  // full
  SetRam16(kBda + tail, word);
  SetRam16(kBdaKbdTail, next);
  return true;
}

bool Machine::QueuePeek(std::uint16_t* word) const {
  std::uint16_t head = Ram16(kBdaKbdHead);
  if (head == Ram16(kBdaKbdTail)) return false;
  *word = Ram16(kBda + head);
  return true;
}

void Machine::QueuePop() {
  std::uint16_t head = static_cast<std::uint16_t>(Ram16(kBdaKbdHead) + 2);
  if (head >= kKbdBufEnd) head = kKbdBufStart;
  SetRam16(kBdaKbdHead, head);
}

namespace {
// What function 0/1 make of a stored word: the enhanced keyboard's grey keys
// (character 0xE0) look like the keypad's, keypad Enter and / (scan code
// 0xE0) like the main keys. Words only the enhanced functions report give
// false and are thrown away.
bool TranslateForFunction0(std::uint16_t stored, std::uint16_t* out) {
  auto ch = static_cast<std::uint8_t>(stored & 0xFF);
  auto scan = static_cast<std::uint8_t>(stored >> 8);
  if (scan == 0xE0) {
    scan = (ch == '/') ? 0x35 : 0x1C;
  } else if (ch == 0xE0 && scan != 0) {
    ch = 0;
  }
  if (scan > 0x84) return false;  // F11, F12 and other enhanced-only keys
  *out = static_cast<std::uint16_t>((scan << 8) | ch);
  return true;
}
}  // namespace

std::uint16_t Machine::ReadKey() {
  Operation();
  // The BIOS waits with interrupts enabled; IRET gives back the caller's flag.
  bool saved = interrupts_;
  EnableInterruptsFlag();
  for (;;) {
    DeliverKeys();
    std::uint16_t stored, word;
    if (QueuePeek(&stored)) {
      QueuePop();
      if (TranslateForFunction0(stored, &word)) {
        Advance(kBiosKeyCallNs);
        interrupts_ = saved;
        status_quiet_span_ = 0;
        if (interrupts_) DeliverKeys();  // room was made
        return word;
      }
      continue;
    }
    // Nothing can enter the queue before the next frame event (the keys
    // waiting outside it have all gone in): every poll that ends before it
    // is made in one step.
    if (fast_forward_) {
      const std::int64_t quiet = (next_beam_event_ - 1 - now_) / kBiosKeyCallNs;
      if (quiet > 0) {
        empty_key_polls_ += static_cast<std::uint32_t>(quiet);
        now_ += quiet * kBiosKeyCallNs;
      }
    }
    ++empty_key_polls_;
    Advance(kBiosKeyCallNs);
  }
}

bool internal::Core::KeyStatusFull(std::uint16_t* word) { return static_cast<Machine*>(this)->KeyStatusFull(word); }

bool Machine::KeyStatusFull(std::uint16_t* word) {
  Operation();
  bool found = false;
  std::uint16_t stored;
  while (QueuePeek(&stored)) {
    if (TranslateForFunction0(stored, word)) {
      found = true;
      break;
    }
    QueuePop();
  }
  if (!found) ++empty_key_polls_;
  Advance(kBiosKeyCallNs);
  key_streak_end_ = fast_forward_ && !found ? now_ : -1;
  return found;
}

}  // namespace pc
