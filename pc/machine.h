// The modelled PC, as front ends, the headless harness and tests see it.
//
// One Machine is one PC: memory, the VGA (CRT controller, sequencer, DAC,
// beam), the BIOS keyboard queue, the DOS heap, console and files. The program
// reaches it only through the free functions of pc.h, on the machine bound by
// Bind(); a host cannot make those calls through a Machine. Time passes only
// through them; whenever the beam finishes the last displayed line of a
// frame, the frame hook runs, and that is where a host looks at the picture
// and feeds keys.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/core.h"
#include "pc/timing.h"

namespace pc {

struct DacColor {
  std::uint8_t r = 0, g = 0, b = 0;  // 6-bit components
  bool operator==(const DacColor&) const = default;
};

// A DAC entry change and the first displayed line (0-399) it colours.
struct DacChange {
  std::int16_t line;
  std::uint8_t index;
  DacColor color;
};

// The colours of one frame, line by line: `start` is the DAC as line 0 shows
// it; each change applies from its line on, in order.
struct FramePalette {
  std::array<DacColor, 256> start{};
  std::vector<DacChange> changes;
};

// How a run of the program ended.
struct RunResult {
  enum class Kind { kExited, kRunError, kStopped };
  Kind kind = Kind::kExited;
  int exit_code = 0;
  std::string message;  // "Runtime error N" for kRunError, empty otherwise
};

// Thrown by a frame hook (or anything host-side) to stop the program where it
// is; Run() catches it and reports kStopped.
struct StopRun {};

// Text mode's attribute palette after a BIOS mode 3 set: text colour -> DAC
// entry (registers 00 01 02 03 04 05 14 07 38..3F).
inline constexpr std::array<std::uint8_t, 16> kTextAttributePalette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

struct TextFile;  // pc.h

class Machine : private internal::Core {
 public:
  Machine();
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // ---- Running ------------------------------------------------------------
  // Runs `entry` on this machine (bound for the duration) until it halts, hits
  // a run-time error or is stopped. Files it left half-written are removed.
  RunResult Run(void (*entry)());
  // Called at each frame completion, on the program's own stack. May press
  // keys, look at the display, or throw StopRun.
  using FrameHook = std::function<void(Machine&)>;
  void SetFrameHook(FrameHook hook);
  // Lets the beam run one frame with no program running (for showing the last
  // screen after the program has ended); runs the hook.
  void IdleFrame();

  // A program that waits in a loop of polls (the keyboard, the status
  // register) has the polls that cannot see a change made in one step; off,
  // every poll is emulated one by one. Runs are the same either way for a
  // program whose waits do nothing but poll (see Core).
  void set_fast_forward(bool on) {
    fast_forward_ = on;
    BreakStreaks();
  }
  bool fast_forward() const { return fast_forward_; }

  // ---- Time and beam --------------------------------------------------------
  std::int64_t now_ns() const { return now_; }
  std::uint64_t frames_completed() const { return frames_completed_; }
  int beam_line() const;  // 0-448
  int beam_char() const;  // 0-99

  // ---- Keyboard (host side) -------------------------------------------------
  // A key struck: the word as the BIOS keyboard handler stores it (grey keys
  // with 0xE0 in the character byte, keypad Enter as 0xE00D). It enters the
  // BIOS queue when interrupts allow and the queue has room; until then it
  // waits here, so a paste is not lost. This buffer holds at most
  // kMaxPendingKeys words (a paste of 64 K characters); beyond that a key is
  // discarded and counted, and PressKey returns false. Hosts report discards.
  static constexpr std::size_t kMaxPendingKeys = 65536;
  bool PressKey(std::uint16_t word);
  std::size_t host_pending_keys() const { return pending_.size(); }
  std::uint64_t discarded_keys() const { return discarded_keys_; }
  int bios_queue_length() const;
  bool interrupts_enabled() const { return interrupts_; }

  // ---- Display state ---------------------------------------------------------
  std::uint8_t video_mode() const { return video_mode_; }
  // Writes that went past the end of the 32 KB text window (to B800:8000 and
  // above, where no memory answers); a sound program makes none.
  std::uint64_t stray_text_writes() const { return stray_text_writes_; }
  const std::uint8_t* text_memory() const { return ram_.data() + 0xB8000; }
  static constexpr std::size_t kTextMemoryBytes = 0x8000;
  const std::uint8_t* plane(int i) const { return planes_[static_cast<std::size_t>(i)].data(); }
  // Start address and preset row scan as the current (or last completed)
  // frame shows them: latched together at the start of the retrace before it.
  std::uint16_t shown_start_address() const { return shown_start_; }
  std::uint8_t shown_row_scan() const { return shown_row_scan_; }
  std::uint16_t cursor_location() const;  // CRTC 0x0E/0x0F, live
  std::uint8_t crtc(int index) const { return crtc_[static_cast<std::size_t>(index & 0x3F)]; }
  std::uint8_t sequencer(int index) const { return seq_[static_cast<std::size_t>(index & 7)]; }
  const std::array<DacColor, 256>& dac() const { return dac_; }  // live
  // Colours line by line for the current frame (valid in the frame hook for
  // the frame just completed).
  const FramePalette& frame_palette() const { return frame_palette_; }
  // Whether the frame just completed changed anything on screen (text or
  // graphics memory, DAC, CRT registers, video mode) since the one before.
  bool last_frame_changed() const { return last_frame_changed_; }
  // Writes to port 0x3C9 during the frame just completed (since the previous
  // completion).
  std::uint32_t last_frame_dac_writes() const { return last_frame_dac_writes_; }
  // BIOS keyboard calls during the frame just completed that found no key: a
  // program that waits for input makes them, one busy with anything else not.
  std::uint32_t last_frame_empty_key_polls() const { return last_frame_empty_key_polls_; }
  // The frame just completed was spent polling an empty keyboard, with no
  // key waiting in the BIOS queue or the host's buffer: a program at rest
  // until a key comes.
  bool waiting_for_key() const {
    return last_frame_empty_key_polls_ > 0 && bios_queue_length() == 0 && pending_.empty();
  }

  // ---- DOS side ---------------------------------------------------------------
  // Directory in which the program's files are created (its current directory).
  void set_dos_directory(std::string dir) { dos_dir_ = std::move(dir); }
  const std::string& dos_directory() const { return dos_dir_; }
  void set_heap_limit(std::size_t bytes) { heap_limit_ = bytes; }
  std::size_t heap_in_use() const { return heap_used_; }
  std::uint8_t console_text_attr() const { return console_attr_; }

 private:
  friend class internal::Core;
  friend void Bind(Machine* machine);
  // The program's calls (pc.h), and nobody else's.
  friend void Out8(std::uint16_t, std::uint8_t);
  friend void Out16(std::uint16_t, std::uint16_t);
  friend std::uint8_t Peek8(std::uint16_t, std::uint16_t);
  friend std::uint16_t Peek16(std::uint16_t, std::uint16_t);
  friend void Poke8(std::uint16_t, std::uint16_t, std::uint8_t);
  friend void Poke16(std::uint16_t, std::uint16_t, std::uint16_t);
  friend void Poke32(std::uint16_t, std::uint16_t, std::uint32_t);
  friend void DisableInterrupts();
  friend void EnableInterrupts();
  friend void BiosSetVideoMode(std::uint8_t);
  friend std::uint16_t BiosReadKey();
  friend void* GetMem(std::uint16_t);
  friend void FreeMem(void*, std::uint16_t);
  friend void ConsoleSetTextColor(std::uint8_t);
  friend void ConsoleWriteChar(std::uint8_t);
  friend int FileCreate(TextFile&, const char*, std::size_t);
  friend int FileWrite(TextFile&, const void*, std::size_t);
  friend int FileClose(TextFile&);

  std::uint8_t In8Full(std::uint16_t port);
  void Out8(std::uint16_t port, std::uint8_t value);
  std::uint8_t Peek8(std::uint32_t linear) const;
  void Poke8(std::uint32_t linear, std::uint8_t value);
  void Cli();
  void Sti();
  void SetVideoMode(std::uint8_t mode);
  std::uint16_t ReadKey();
  bool KeyStatusFull(std::uint16_t* word);
  void* GetMem(std::uint16_t size);
  void FreeMem(void* block, std::uint16_t size);
  void ConsoleSetTextColor(std::uint8_t color);
  void ConsoleWriteChar(std::uint8_t ch);
  int FileCreate(int* handle, const std::string& name);
  int FileWrite(int handle, const void* data, std::size_t length);
  int FileClose(int handle);

  struct OpenFile;

  void Advance(std::int64_t ns);  // inline below
  void RunBeamEvents();
  void NoteBeamEventsMoved();
  void OnRetraceStart();
  void OnFrameStart();
  void OnFrameComplete();
  void Operation();  // the bookkeeping every port access or BIOS call does; inline below
  std::uint8_t InputStatus();  // inline below
  void RefreshInputStatus();
  void SetStatusLine(std::int64_t line, std::int64_t line_start);
  void UpdateStatusQuietSpan();
  void EnableInterruptsFlag();
  void DeliverKeys();
  bool QueuePush(std::uint16_t word);
  bool QueuePeek(std::uint16_t* word) const;
  void QueuePop();
  void CommitDacWrite();
  void NoteChange() { changed_ = true; }
  void SetRam16(std::uint32_t linear, std::uint16_t value);
  void PlaceHardwareCursor(std::uint16_t cell);
  void SetVideoModeState(std::uint8_t mode);
  void DiscardOpenFiles();

  std::array<std::vector<std::uint8_t>, 4> planes_;    // 64 KB each
  std::array<std::uint8_t, 64> crtc_{};
  std::uint8_t crtc_index_ = 0;
  std::array<std::uint8_t, 8> seq_{};
  std::uint8_t seq_index_ = 0;
  std::array<std::uint8_t, 16> gc_{};
  std::uint8_t gc_index_ = 0;
  std::uint8_t misc_output_ = 0x67;
  std::uint8_t video_mode_ = 3;

  std::array<DacColor, 256> dac_{};
  std::uint8_t dac_write_index_ = 0, dac_write_phase_ = 0;
  std::uint8_t dac_read_index_ = 0, dac_read_phase_ = 0;
  std::array<std::uint8_t, 3> dac_pending_{};
  FramePalette frame_palette_;

  std::int64_t next_frame_start_ = kFrameNs;
  std::int64_t next_frame_complete_ = kLineNs * kDisplayLines;
  std::int64_t next_retrace_start_ = kLineNs * kRetraceFirstLine;
  std::int64_t status_line_ = 0;  // the line status_from_ begins (Core's status fields)
  std::uint64_t frames_completed_ = 0;
  std::uint16_t shown_start_ = 0;
  std::uint8_t shown_row_scan_ = 0;
  bool changed_ = false;
  bool last_frame_changed_ = true;
  std::uint32_t dac_writes_ = 0;
  std::uint32_t last_frame_dac_writes_ = 0;
  std::uint32_t last_frame_empty_key_polls_ = 0;
  FrameHook hook_;
  bool in_hook_ = false;

  std::uint64_t discarded_keys_ = 0;
  std::uint64_t stray_text_writes_ = 0;

  std::string dos_dir_ = ".";
  std::size_t heap_limit_ = 400 * 1024;
  std::size_t heap_used_ = 0;
  std::vector<std::pair<void*, std::uint16_t>> heap_blocks_;
  std::uint8_t console_attr_ = 0x07;
  std::vector<std::unique_ptr<OpenFile>> files_;
};

// The machine the program's pc:: calls act on. Run() binds it for the run;
// tests that call the program's procedures directly bind one themselves.
void Bind(Machine* machine);
namespace internal {
extern Machine* bound_machine;  // defined once, as bound_core is (core.h)
}  // namespace internal
inline Machine& Current() {
  if (internal::bound_machine == nullptr) [[unlikely]] internal::NoMachineBound();
  return *internal::bound_machine;
}

// Time passes in steps far shorter than a frame, so nearly every step ends
// before the next frame event and is a single compare.
inline void Machine::Advance(std::int64_t ns) {
  now_ += ns;
  if (now_ >= next_beam_event_) [[unlikely]] RunBeamEvents();
}

inline void Machine::Operation() {
  if (KeysToDeliver()) [[unlikely]] DeliverKeys();
}

// The line is tested as an unsigned offset, so a time before it is outside it
// too.
inline std::uint8_t Machine::InputStatus() {
  if (static_cast<std::uint64_t>(now_ - status_from_) >= status_span_) [[unlikely]] RefreshInputStatus();
  return StatusAt(static_cast<std::uint64_t>(now_ - status_from_));
}

}  // namespace pc
