// The VGA: the beam and its status bits, the CRT controller, sequencer,
// graphics controller and DAC behind their ports, and the video BIOS's mode
// set.
#include <algorithm>

#include "pc/bios_data_area.h"
#include "pc/machine.h"

namespace pc {

using namespace bda;

namespace {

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
    if (next_frame_complete_ <= now_ && next_frame_complete_ < next_retrace_start_) {
      next_frame_complete_ += kFrameNs;
      NoteBeamEventsMoved();
      OnFrameComplete();
    } else if (next_retrace_start_ <= now_ && next_retrace_start_ < next_frame_start_) {
      next_retrace_start_ += kFrameNs;
      NoteBeamEventsMoved();
      OnRetraceStart();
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
  next_beam_event_ = std::min({next_frame_complete_, next_retrace_start_, next_frame_start_});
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

// The CRTC loads its start address at the start of the vertical retrace
// (86Box: at vsyncstart). The row scan is taken with it, so a scroll step
// written anywhere in a frame's display or in the blanking before the retrace
// shows whole in the next frame; taking the row scan at the frame's first line
// instead would let a step written between the two show half of itself.
// What it takes then shows in the frame being drawn: a change there is a
// change of that frame, whenever the registers were written (a write after
// the retrace is noted in a frame that still shows the old view).
void Machine::OnRetraceStart() {
  const auto start = static_cast<std::uint16_t>((crtc_[0x0C] << 8) | crtc_[0x0D]);
  const auto row_scan = static_cast<std::uint8_t>(crtc_[0x08] & 0x1F);
  if (start != shown_start_ || row_scan != shown_row_scan_) NoteChange();
  shown_start_ = start;
  shown_row_scan_ = row_scan;
}

void Machine::OnFrameStart() {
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

// ---- Ports -------------------------------------------------------------------

std::uint8_t internal::Core::In8Full(std::uint16_t port) { return static_cast<Machine*>(this)->In8Full(port); }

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
  if (port == kInputStatusPort) {
    status_streak_end_ = fast_forward_ ? now_ : -1;
    status_streak_value_ = value;
  }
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

}  // namespace pc
