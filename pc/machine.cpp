/*
 * Sets up a modelled PC, runs a program on it and serves its memory. Run binds the machine for one
 * call, turns the exceptions that end a program into a RunResult, and puts the earlier binding
 * back whichever way the program leaves. Peek8 and Poke8 route a linear address to RAM or to the
 * four VGA planes, and Poke8 marks the frame changed only when a byte of display memory takes a
 * new value.
 */
#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/dos_open_file.h"
#include "pc/program_end.h"

namespace pc {

using namespace bda;

internal::Core* internal::bound_core = nullptr;
Machine* internal::bound_machine = nullptr;

void Bind(Machine* machine) {
  internal::bound_machine = machine;
  // The same object seen as its Core base, which the inline polls go through. Both pointers must
  // move together, or polls and other calls would act on different machines.
  internal::bound_core = machine;
}

void internal::NoMachineBound() {
  std::fputs("pc: no machine bound\n", stderr);
  std::abort();
}

Machine::Machine() {
  ram_.assign(0x100000, 0);
  for (auto& p : planes_) p.assign(0x10000, 0);
  ram_[kBdaKbdHead] = kKbdBufStart;
  ram_[kBdaKbdTail] = kKbdBufStart;
  SetRam16(kBdaKbdBufStartPtr, kKbdBufStart);
  SetRam16(kBdaKbdBufEndPtr, kKbdBufEnd);
  // The program is started from DOS in text mode: the state a mode 3 set leaves.
  SetVideoModeState(3);
  OnRetraceStart();
  OnFrameStart();
  // Cleared last, so nothing the set-up above noted counts as a change in the first frame.
  changed_ = false;
}

Machine::~Machine() {
  DiscardOpenFiles();
  for (auto& [block, size] : heap_blocks_) std::free(block);
  if (internal::bound_machine == this) Bind(nullptr);
}

// ---- Running -------------------------------------------------------------

RunResult Machine::Run(void (*entry)()) {
  Machine* previous = internal::bound_machine;
  Bind(this);
  RunResult result;
  // As a destructor, this also runs when an exception not caught below leaves Run.
  struct Restore {
    Machine* self;
    Machine* previous;
    ~Restore() {
      self->DiscardOpenFiles();
      self->EnableInterruptsFlag();
      Bind(previous);
    }
  } restore{this, previous};
  try {
    entry();
    result.kind = RunResult::Kind::kExited;
  } catch (const ProgramEnd& end) {
    result.exit_code = end.code;
    if (end.run_error) {
      result.kind = RunResult::Kind::kRunError;
      result.message = "Runtime error " + std::to_string(end.code);
    } else {
      result.kind = RunResult::Kind::kExited;
    }
  } catch (const StopRun&) {
    result.kind = RunResult::Kind::kStopped;
  }
  return result;
}

void Machine::SetFrameHook(FrameHook hook) { hook_ = std::move(hook); }

// Steps exactly onto the completion time, which is enough because Advance fires on reaching an
// event, not only on passing it.
void Machine::IdleFrame() { Advance(next_frame_complete_ - now_); }

void Machine::Cli() {
  // Done while the flag still stands, so keys already due are not held back by this call.
  Operation();
  BreakStreaks();
  interrupts_ = false;
}

void Machine::Sti() { EnableInterruptsFlag(); }

// Keys that waited may be delivered from now on, which a quiet status read
// would not do.
void Machine::EnableInterruptsFlag() {
  interrupts_ = true;
  status_quiet_span_ = 0;
  BreakStreaks();
}

// ---- Memory ------------------------------------------------------------------

void Machine::SetRam16(std::uint32_t linear, std::uint16_t value) {
  ram_[linear] = static_cast<std::uint8_t>(value);
  ram_[linear + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t Machine::Peek8(std::uint32_t linear) const {
  linear &= 0xFFFFF;
  if ((linear & 0xF0000) == kGraphicsBase) {
    std::uint32_t off = linear & 0xFFFF;
    // Chain-4 reads mirror the packing in Poke8: offset 5 is plane 1, byte 1.
    if (seq_[4] & 0x08) return planes_[off & 3][off >> 2];
    return planes_[gc_[4] & 3][off];
  }
  return ram_[linear];
}

void Machine::Poke8(std::uint32_t linear, std::uint8_t value) {
  BreakStreaks();
  linear &= 0xFFFFF;
  if ((linear & 0xF0000) == kGraphicsBase) {
    std::uint32_t off = linear & 0xFFFF;
    if (seq_[4] & 0x08) {
      // Chain-4: the address's low two bits pick the plane. The model keeps
      // such bytes packed (offset / 4) so that one planar layout serves both.
      std::uint8_t& cell = planes_[off & 3][off >> 2];
      if (cell != value) {
        cell = value;
        NoteChange();
      }
      return;
    }
    // One write can land in several planes: a mask of 0x05 stores the byte in planes 0 and 2.
    std::uint8_t mask = seq_[2] & 0x0F;
    for (int p = 0; p < 4; ++p) {
      if (mask & (1 << p)) {
        std::uint8_t& cell = planes_[static_cast<std::size_t>(p)][off];
        if (cell != value) {
          cell = value;
          NoteChange();
        }
      }
    }
    return;
  }
  if (linear >= 0xC0000) {  // ROM
    // A 16-bit offset from the text segment reaches at most kTextBase + 0xFFFF, so higher
    // addresses are dropped uncounted.
    if (linear < kTextBase + 0x10000) ++stray_text_writes_;
    return;
  }
  std::uint8_t& cell = ram_[linear];
  if (linear >= kTextBase && cell != value) NoteChange();
  cell = value;
}

}  // namespace pc
