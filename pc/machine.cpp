#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/host_files.h"
#include "pc/program_end.h"

namespace pc {

namespace {

// BIOS data area offsets (segment 0x40).
constexpr std::uint32_t kBda = 0x400;
constexpr std::uint32_t kBdaVideoMode = kBda + 0x49;
constexpr std::uint32_t kBdaColumns = kBda + 0x4A;
constexpr std::uint32_t kBdaPageSize = kBda + 0x4C;
constexpr std::uint32_t kBdaPageStart = kBda + 0x4E;
constexpr std::uint32_t kBdaCursorPos = kBda + 0x50;  // column, row of page 0
constexpr std::uint32_t kBdaCursorShape = kBda + 0x60;
constexpr std::uint32_t kBdaActivePage = kBda + 0x62;
constexpr std::uint32_t kBdaCrtcPort = kBda + 0x63;
constexpr std::uint32_t kBdaRows = kBda + 0x84;
// Keyboard type-ahead queue: head and tail words hold offsets from segment
// 0x40 into a 16-word buffer at 0040:001E..003D; empty when equal, so 15 fit.
// (kBdaKbdHead and kBdaKbdTail are Machine's, for its inline KeyStatus.)
constexpr std::uint16_t kKbdBufStart = 0x1E;
constexpr std::uint16_t kKbdBufEnd = 0x3E;
constexpr std::uint32_t kBdaKbdBufStartPtr = kBda + 0x80;
constexpr std::uint32_t kBdaKbdBufEndPtr = kBda + 0x82;

constexpr std::uint32_t kGraphicsBase = 0xA0000;
constexpr std::uint32_t kTextBase = 0xB8000;

// Standard register tables of the two modes (FreeVGA mode tables; the same
// values every VGA BIOS loads).
constexpr std::array<std::uint8_t, 25> kCrtcMode3 = {
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 25> kCrtcMode13 = {
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<std::uint8_t, 5> kSeqMode3 = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::array<std::uint8_t, 5> kSeqMode13 = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::array<std::uint8_t, 9> kGcMode3 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF};
constexpr std::array<std::uint8_t, 9> kGcMode13 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF};

// The EGA-compatible 64 colours a mode set loads into DAC 0-63: entry bits
// b0..b5 give R = 42*b2 + 21*b5, G = 42*b1 + 21*b4, B = 42*b0 + 21*b3.
DacColor DefaultDacEntry(int i) {
  auto bit = [i](int n) { return (i >> n) & 1; };
  return DacColor{static_cast<std::uint8_t>(42 * bit(2) + 21 * bit(5)),
                  static_cast<std::uint8_t>(42 * bit(1) + 21 * bit(4)),
                  static_cast<std::uint8_t>(42 * bit(0) + 21 * bit(3))};
}

}  // namespace

struct Machine::OpenFile {
  host_files::NewFilePtr file;
};

void Bind(Machine* machine) { internal::bound_machine = machine; }

void internal::NoMachineBound() {
  std::fputs("pc: no machine bound\n", stderr);
  std::abort();
}

Machine::Machine() : ram_(0x100000, 0) {
  for (auto& p : planes_) p.assign(0x10000, 0);
  ram_[kBdaKbdHead] = kKbdBufStart;
  ram_[kBdaKbdTail] = kKbdBufStart;
  SetRam16(kBdaKbdBufStartPtr, kKbdBufStart);
  SetRam16(kBdaKbdBufEndPtr, kKbdBufEnd);
  // The program is started from DOS in text mode: the state a mode 3 set leaves.
  SetVideoModeState(3);
  OnFrameStart();
  changed_ = false;
}

Machine::~Machine() {
  DiscardOpenFiles();
  for (auto& [block, size] : heap_blocks_) std::free(block);
  if (internal::bound_machine == this) internal::bound_machine = nullptr;
}

// ---- Running -------------------------------------------------------------

RunResult Machine::Run(void (*entry)()) {
  Machine* previous = internal::bound_machine;
  Bind(this);
  RunResult result;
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

void Machine::IdleFrame() { Advance(next_frame_complete_ - now_); }

// ---- Beam ------------------------------------------------------------------

int Machine::beam_line() const {
  std::int64_t pos = now_ - (next_frame_start_ - kFrameNs);
  return static_cast<int>(pos / kLineNs);
}

int Machine::beam_char() const {
  std::int64_t pos = now_ - (next_frame_start_ - kFrameNs);
  return static_cast<int>((pos % kLineNs) * kCharsPerLine / kLineNs);
}

// Advance's slow path: the time has reached a frame completion or start.
// next_beam_event_ is kept right before each handler runs, as a frame hook
// may itself let time pass.
void Machine::RunBeamEvents() {
  for (;;) {
    if (next_frame_complete_ <= now_ && next_frame_complete_ < next_frame_start_) {
      next_frame_complete_ += kFrameNs;
      NoteBeamEventsMoved();
      OnFrameComplete();
    } else if (next_frame_start_ <= now_) {
      next_frame_start_ += kFrameNs;
      NoteBeamEventsMoved();
      OnFrameStart();
    } else {
      break;
    }
  }
}

void Machine::NoteBeamEventsMoved() {
  next_beam_event_ = std::min(next_frame_complete_, next_frame_start_);
  // The status read's line was placed by the old frame's start.
  status_span_ = 0;
  status_quiet_span_ = 0;
}

namespace {
// Character 80 of a line, where its blanking begins, starts this far into it:
// the first offset at which beam_char()'s offset * 100 / kLineNs reaches 80.
constexpr std::int64_t kBlankingFromNs = (kDisplayChars * kLineNs + kCharsPerLine - 1) / kCharsPerLine;
}  // namespace

// Places the line that holds `now_`. Reads come a microsecond apart, so that
// is nearly always the line after the one just left, stepped to with an add.
// Otherwise (the first read, a frame start, a long wait) the beam is placed by
// the same arithmetic as beam_line().
void Machine::RefreshInputStatus() {
  if (status_span_ != 0) {
    SetStatusLine(status_line_ + 1, status_from_ + kLineNs);
    if (static_cast<std::uint64_t>(now_ - status_from_) < status_span_) return;
  }
  const std::int64_t frame_start = next_frame_start_ - kFrameNs;
  const std::int64_t line = (now_ - frame_start) / kLineNs;
  SetStatusLine(line, frame_start + line * kLineNs);
}

// A displayed line goes into blanking at character 80; a line of the vertical
// blank is blank throughout, with the retrace bit set on lines 412-413.
void Machine::SetStatusLine(std::int64_t line, std::int64_t line_start) {
  status_quiet_span_ = 0;
  status_line_ = line;
  status_from_ = line_start;
  status_span_ = kLineNs;
  if (line < kDisplayLines) {
    status_bits_ = 0x00;
    status_blanking_at_ = kBlankingFromNs;
  } else {
    const bool retrace = line >= kRetraceFirstLine && line <= kRetraceLastLine;
    status_bits_ = retrace ? 0x09 : 0x01;
    status_blanking_at_ = 0;
  }
}

void Machine::UpdateStatusQuietSpan() {
  status_quiet_span_ = 0;
  if (status_span_ == 0 || KeysToDeliver()) return;
  // A read at offset t into the line ends at status_from_ + t + 1 us,
  // which must come before the next frame event.
  const std::int64_t room = next_beam_event_ - kPortAccessNs - status_from_;
  if (room > 0) status_quiet_span_ = std::min(status_span_, static_cast<std::uint64_t>(room));
}

// The CRTC loads its start address and row scan as a frame's first line
// begins, so both registers of a scroll step show together.
void Machine::OnFrameStart() {
  shown_start_ = static_cast<std::uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
  shown_row_scan_ = crtc_[0x08] & 0x1F;
  frame_palette_.start = dac_;
  frame_palette_.changes.clear();
}

void Machine::OnFrameComplete() {
  ++frames_completed_;
  last_frame_changed_ = changed_;
  changed_ = false;
  last_frame_dac_writes_ = dac_writes_;
  dac_writes_ = 0;
  last_frame_empty_key_polls_ = empty_key_polls_;
  empty_key_polls_ = 0;
  if (hook_ && !in_hook_) {
    in_hook_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{in_hook_};
    hook_(*this);
  }
}

// ---- Keyboard ----------------------------------------------------------------

bool Machine::PressKey(std::uint16_t word) {
  if (interrupts_) DeliverKeys();
  if (pending_.size() >= kMaxPendingKeys) {
    ++discarded_keys_;
    return false;
  }
  pending_.push_back(word);
  status_quiet_span_ = 0;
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
    ++empty_key_polls_;
    Advance(kBiosKeyCallNs);
  }
}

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
  return found;
}

void Machine::Cli() {
  Operation();
  interrupts_ = false;
}

void Machine::Sti() { EnableInterruptsFlag(); }

// Keys that waited may be delivered from now on, which a quiet status read
// would not do.
void Machine::EnableInterruptsFlag() {
  interrupts_ = true;
  status_quiet_span_ = 0;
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
    if (seq_[4] & 0x08) return planes_[off & 3][off >> 2];
    return planes_[gc_[4] & 3][off];
  }
  return ram_[linear];
}

void Machine::Poke8(std::uint32_t linear, std::uint8_t value) {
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
    if (linear < kTextBase + 0x10000) ++stray_text_writes_;
    return;
  }
  std::uint8_t& cell = ram_[linear];
  if (linear >= kTextBase && cell != value) NoteChange();
  cell = value;
}

// ---- Ports -------------------------------------------------------------------

std::uint8_t Machine::In8Full(std::uint16_t port) {
  Operation();
  std::uint8_t value = 0xFF;
  switch (port) {
    // Vertical retrace in bit 3, display off in bit 0: see RefreshInputStatus.
    case kInputStatusPort: value = InputStatus(); break;
    case 0x3D4: value = crtc_index_; break;
    case 0x3D5: value = crtc_[crtc_index_]; break;
    case 0x3C4: value = seq_index_; break;
    case 0x3C5: value = seq_[seq_index_]; break;
    case 0x3CE: value = gc_index_; break;
    case 0x3CF: value = gc_[gc_index_]; break;
    case 0x3CC: value = misc_output_; break;
    case 0x3C7: value = dac_read_phase_ == 0 && dac_write_phase_ == 0 ? 0x00 : 0x03; break;
    case 0x3C8: value = dac_write_index_; break;
    case 0x3C9: {
      const DacColor& c = dac_[dac_read_index_];
      value = dac_read_phase_ == 0 ? c.r : dac_read_phase_ == 1 ? c.g : c.b;
      if (++dac_read_phase_ == 3) {
        dac_read_phase_ = 0;
        ++dac_read_index_;
      }
      break;
    }
    default: break;
  }
  Advance(kPortAccessNs);
  UpdateStatusQuietSpan();
  return value;
}

void Machine::Out8(std::uint16_t port, std::uint8_t value) {
  Operation();
  switch (port) {
    case 0x3D4: crtc_index_ = value & 0x3F; break;
    case 0x3D5:
      if (crtc_[crtc_index_] != value) {
        crtc_[crtc_index_] = value;
        NoteChange();
      }
      break;
    case 0x3C4: seq_index_ = value & 0x07; break;
    case 0x3C5:
      if (seq_[seq_index_] != value) {
        seq_[seq_index_] = value;
        NoteChange();
      }
      break;
    case 0x3CE: gc_index_ = value & 0x0F; break;
    case 0x3CF: gc_[gc_index_] = value; break;
    case 0x3C2: misc_output_ = value; break;
    case 0x3C7:
      dac_read_index_ = value;
      dac_read_phase_ = 0;
      break;
    case 0x3C8:
      dac_write_index_ = value;
      dac_write_phase_ = 0;
      break;
    case 0x3C9:
      ++dac_writes_;
      dac_pending_[dac_write_phase_] = value & 0x3F;
      if (++dac_write_phase_ == 3) CommitDacWrite();
      break;
    default: break;
  }
  Advance(kPortAccessNs);
}

// A DAC entry is committed on its third component. Lines are coloured with
// the DAC as it stands at the end of their active display (as 86Box renders
// a line at the end of its active part): a change during a line's display
// colours that whole line, one in blanking the next line.
void Machine::CommitDacWrite() {
  DacColor color{dac_pending_[0], dac_pending_[1], dac_pending_[2]};
  std::uint8_t index = dac_write_index_++;
  dac_write_phase_ = 0;
  if (dac_[index] == color) return;
  dac_[index] = color;
  NoteChange();
  // The status read's line tells where the beam is without a division: its
  // value is 0 exactly while a line is being displayed.
  const bool displaying = InputStatus() == 0x00;
  const std::int64_t line = status_line_;
  int first = -1;
  if (displaying) {
    first = static_cast<int>(line);
  } else if (line < kDisplayLines - 1) {
    first = static_cast<int>(line + 1);
  }
  // Otherwise the change is in place before the next frame's first line.
  if (first >= 0) {
    frame_palette_.changes.push_back(DacChange{static_cast<std::int16_t>(first), index, color});
  }
}

std::uint16_t Machine::cursor_location() const {
  return static_cast<std::uint16_t>((crtc_[0x0E] << 8) | crtc_[0x0F]);
}

// ---- Video BIOS ----------------------------------------------------------------

void Machine::SetVideoMode(std::uint8_t mode) {
  Operation();
  if (mode == 3 || mode == 0x13) {
    SetVideoModeState(mode);
    NoteChange();
  }
  Advance(kModeSetNs);
}

void Machine::SetVideoModeState(std::uint8_t mode) {
  video_mode_ = mode;
  const bool text = mode == 3;
  crtc_.fill(0);
  const auto& crtc = text ? kCrtcMode3 : kCrtcMode13;
  std::copy(crtc.begin(), crtc.end(), crtc_.begin());
  seq_.fill(0);
  const auto& seq = text ? kSeqMode3 : kSeqMode13;
  std::copy(seq.begin(), seq.end(), seq_.begin());
  gc_.fill(0);
  const auto& gc = text ? kGcMode3 : kGcMode13;
  std::copy(gc.begin(), gc.end(), gc_.begin());
  misc_output_ = text ? 0x67 : 0x63;
  for (int i = 0; i < 256; ++i) dac_[static_cast<std::size_t>(i)] = i < 64 ? DefaultDacEntry(i) : DacColor{};
  dac_write_index_ = 0;
  dac_write_phase_ = 0;
  dac_read_phase_ = 0;
  if (text) {
    // The BIOS clears the text page to blanks in light grey.
    for (std::uint32_t cell = 0; cell < kTextMemoryBytes / 2; ++cell) {
      SetRam16(kTextBase + 2 * cell, 0x0720);
    }
  } else {
    for (auto& p : planes_) std::fill(p.begin(), p.end(), 0);
  }
  ram_[kBdaVideoMode] = mode;
  SetRam16(kBdaColumns, text ? 80 : 40);
  SetRam16(kBdaPageSize, text ? 4096 : 0);
  SetRam16(kBdaPageStart, 0);
  for (std::uint32_t i = 0; i < 16; ++i) ram_[kBdaCursorPos + i] = 0;
  ram_[kBdaCursorShape] = text ? 0x0E : 0;
  ram_[kBdaCursorShape + 1] = text ? 0x0D : 0;
  ram_[kBdaActivePage] = 0;
  SetRam16(kBdaCrtcPort, 0x3D4);
  ram_[kBdaRows] = 24;
}

void Machine::PlaceHardwareCursor(std::uint16_t cell) {
  std::uint8_t hi = static_cast<std::uint8_t>(cell >> 8), lo = static_cast<std::uint8_t>(cell);
  if (crtc_[0x0E] != hi || crtc_[0x0F] != lo) NoteChange();
  crtc_[0x0E] = hi;
  crtc_[0x0F] = lo;
}

// ---- DOS: heap, console ----------------------------------------------------------

void* Machine::GetMem(std::uint16_t size) {
  // The heap hands out blocks in 8-byte units.
  std::size_t units = (static_cast<std::size_t>(size) + 7) / 8 * 8;
  if (size == 0 || heap_used_ + units > heap_limit_) throw ProgramEnd{203, true};
  void* block = std::calloc(units, 1);
  if (block == nullptr) throw ProgramEnd{203, true};
  heap_used_ += units;
  heap_blocks_.emplace_back(block, size);
  return block;
}

void Machine::FreeMem(void* block, std::uint16_t size) {
  auto it = std::find_if(heap_blocks_.begin(), heap_blocks_.end(),
                         [block](const auto& b) { return b.first == block; });
  if (it == heap_blocks_.end() || it->second != size) throw ProgramEnd{204, true};  // invalid pointer operation
  heap_used_ -= (static_cast<std::size_t>(size) + 7) / 8 * 8;
  std::free(block);
  heap_blocks_.erase(it);
}

void Machine::ConsoleSetTextColor(std::uint8_t color) {
  console_attr_ = static_cast<std::uint8_t>((console_attr_ & 0x70) | (color & 0x0F) | (color & 0x80));
}

void Machine::ConsoleWriteChar(std::uint8_t ch) {
  Operation();
  int col = ram_[kBdaCursorPos], row = ram_[kBdaCursorPos + 1];
  switch (ch) {
    case 7: break;
    case 8: if (col > 0) --col; break;
    case 10: ++row; break;
    case 13: col = 0; break;
    default:
      if (video_mode_ == 3) {
        std::uint32_t at = kTextBase + static_cast<std::uint32_t>(row * 80 + col) * 2;
        Poke8(at, ch);
        Poke8(at + 1, console_attr_);
      }
      if (++col >= 80) {
        col = 0;
        ++row;
      }
  }
  if (row > 24) {
    // Scroll the screen up a line, as the console does at its bottom.
    if (video_mode_ == 3) {
      for (std::uint32_t i = 0; i < 24 * 160; ++i) Poke8(kTextBase + i, ram_[kTextBase + 160 + i]);
      for (std::uint32_t i = 0; i < 80; ++i) {
        Poke8(kTextBase + 24 * 160 + 2 * i, ' ');
        Poke8(kTextBase + 24 * 160 + 2 * i + 1, console_attr_);
      }
    }
    row = 24;
  }
  ram_[kBdaCursorPos] = static_cast<std::uint8_t>(col);
  ram_[kBdaCursorPos + 1] = static_cast<std::uint8_t>(row);
  PlaceHardwareCursor(static_cast<std::uint16_t>(row * 80 + col));
  Advance(kConsoleCharNs);
}

// ---- DOS: files ----------------------------------------------------------------------
//
// A created file is written to a temporary file beside it and renamed over the
// name at close, after it has reached the disk: a failed write or close leaves
// any earlier file of that name as it was, and a symbolic link of that name is
// replaced rather than followed. The host's side of this is host_files.h.

int Machine::FileCreate(int* handle, const std::string& name) {
  Operation();
  Advance(kDosCallNs);
  *handle = -1;
  auto file = std::make_unique<OpenFile>();
  if (const int error = host_files::Create(dos_dir_, name, &file->file); error != 0) return error;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]) {
      files_[i] = std::move(file);
      *handle = static_cast<int>(i);
      return 0;
    }
  }
  files_.push_back(std::move(file));
  *handle = static_cast<int>(files_.size() - 1);
  return 0;
}

int Machine::FileWrite(int handle, const void* data, std::size_t length) {
  Operation();
  Advance(kDosCallNs);
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return 103;  // file not open
  }
  return host_files::Write(*files_[static_cast<std::size_t>(handle)]->file, data, length);
}

int Machine::FileClose(int handle) {
  Operation();
  Advance(kDosCallNs);
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return 103;
  }
  std::unique_ptr<OpenFile> file = std::move(files_[static_cast<std::size_t>(handle)]);
  return host_files::Commit(std::move(file->file));
}

void Machine::DiscardOpenFiles() {
  // Each file's temporary file goes with it.
  files_.clear();
}

}  // namespace pc
