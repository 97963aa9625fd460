// The part of the machine that the program's busy waits reach without a call:
// the clock, the status register's line and the BIOS keyboard queue's test.
// A retrace wait reads port 0x3DA and the form polls INT 16h function 1
// thousands of times a frame, so these two are inline in the program's own
// loops, and this is all of the machine that program code sees. The rest of
// the machine (pc/machine.h) derives from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "pc/timing.h"

namespace pc {

class Machine;

namespace internal {

class Core {
 public:
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  std::uint8_t In8(std::uint16_t port);  // inline below
  bool KeyStatus(std::uint16_t* word);   // INT 16h AH=01h; inline below

 protected:
  Core() = default;
  ~Core() = default;

  static constexpr std::uint16_t kInputStatusPort = 0x3DA;
  static constexpr std::uint32_t kBdaKbdHead = 0x41A;  // 0040:001A, BIOS queue head
  static constexpr std::uint32_t kBdaKbdTail = 0x41C;  // 0040:001C, its tail

  bool KeysToDeliver() const { return interrupts_ && !pending_.empty(); }
  std::uint8_t StatusAt(std::uint64_t offset) const {
    return static_cast<std::uint8_t>(status_bits_ | (offset >= status_blanking_at_ ? 0x01 : 0x00));
  }
  std::uint16_t Ram16(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(ram_[linear] | (ram_[linear + 1] << 8));
  }

  std::vector<std::uint8_t> ram_;  // 1 MB, flat
  std::int64_t now_ = 0;
  // The next frame event (completion, retrace start, frame start): until
  // then time has nothing to do but add.
  std::int64_t next_beam_event_ = kLineNs * kDisplayLines;
  // Port 0x3DA as the beam makes it, worked out once a line instead of by
  // dividing the time by the line length at every read. The line under the
  // beam began at status_from_ and lasts status_span_ (0: not known yet);
  // a read at offset t into it gives status_bits_, with bit 0 (display off)
  // also set from t = status_blanking_at_ on.
  std::int64_t status_from_ = 0;
  std::uint64_t status_span_ = 0;
  std::uint64_t status_blanking_at_ = 0;
  std::uint8_t status_bits_ = 0;
  // How far into the line a status read has nothing to do but add its
  // microsecond: no key waits to be delivered and no frame event falls before
  // the read ends. Worked out after each full read; set to 0 by whatever
  // could make a read do more (a key pressed, interrupts enabled, a frame
  // event passed), which sends the next read down the full path.
  std::uint64_t status_quiet_span_ = 0;
  std::uint32_t empty_key_polls_ = 0;
  // A program that waits polls in a loop that does nothing else. When a poll
  // comes right after one of the same kind that gave the same answer, with
  // no time passed and nothing else done in between, the program is taken to
  // be in such a loop, and every further poll up to the next moment the
  // answer can change is made in one step: the clock, the answer and the
  // count of empty key polls come out as if each had been made. A loop that
  // counted its own polls would see fewer of them; this program's waits do
  // not count (checked by running every session both ways). The ends are the
  // clock when the last such poll ended, -1 after anything else (or always,
  // when every poll is to be emulated).
  std::int64_t key_streak_end_ = -1;
  std::int64_t status_streak_end_ = -1;
  std::uint8_t status_streak_value_ = 0;
  bool fast_forward_ = true;
  void BreakStreaks() {
    key_streak_end_ = -1;
    status_streak_end_ = -1;
  }
  bool interrupts_ = true;
  std::deque<std::uint16_t> pending_;  // keys struck, not yet in the BIOS queue

 private:
  // The full paths, which the machine's devices take (vga.cpp, bios_keyboard.cpp).
  std::uint8_t In8Full(std::uint16_t port);
  bool KeyStatusFull(std::uint16_t* word);
};

// The machine the program's pc:: calls act on (pc::Bind). Defined once, in
// machine.cpp, not inline: the program's code and the machine may be in
// different objects (the executables and the shared core), and an inline
// variable, defined in each, is one only through a look-up at load time
// that every poll would then pay for.
extern Core* bound_core;
[[noreturn]] void NoMachineBound();

inline Core& CurrentCore() {
  if (bound_core == nullptr) [[unlikely]] NoMachineBound();
  return *bound_core;
}

// The read a retrace wait makes over and over: within the quiet part of the
// line the whole operation is a compare and an add, and the function needs no
// stack frame. Anything else takes the full path, which does the same steps
// one by one.
inline std::uint8_t Core::In8(std::uint16_t port) {
  const auto offset = static_cast<std::uint64_t>(now_ - status_from_);
  if (port == kInputStatusPort && offset < status_quiet_span_) [[likely]] {
    const std::uint8_t value = StatusAt(offset);
    std::uint64_t reads = 1;
    if (now_ == status_streak_end_ && value == status_streak_value_) [[unlikely]] {
      // Every read that still gives this value and stays quiet.
      const std::uint64_t until =
          offset < status_blanking_at_ ? std::min(status_blanking_at_, status_quiet_span_) : status_quiet_span_;
      reads = (until - offset + kPortAccessNs - 1) / kPortAccessNs;
    }
    now_ += static_cast<std::int64_t>(reads) * kPortAccessNs;
    status_streak_end_ = fast_forward_ ? now_ : -1;
    status_streak_value_ = value;
    return value;
  }
  return In8Full(port);
}

// Likewise a program waiting for a key: the queue is empty (head equals tail).
inline bool Core::KeyStatus(std::uint16_t* word) {
  if (!KeysToDeliver() && Ram16(kBdaKbdHead) == Ram16(kBdaKbdTail) &&
      now_ + kBiosKeyCallNs < next_beam_event_) [[likely]] {
    std::int64_t polls = 1;
    // Every poll that ends before the next frame event, where a key can come.
    if (now_ == key_streak_end_) polls = (next_beam_event_ - 1 - now_) / kBiosKeyCallNs;
    empty_key_polls_ += static_cast<std::uint32_t>(polls);
    now_ += polls * kBiosKeyCallNs;
    key_streak_end_ = fast_forward_ ? now_ : -1;
    return false;
  }
  return KeyStatusFull(word);
}

}  // namespace internal
}  // namespace pc
