// The Windows console as the terminal session's back end (back_end.h): the
// session's UTF-8 bytes written with the console's escape sequences on, its
// key events taken as the PC's key words (console_keys.h: they carry the
// scan code, so nothing is encoded into bytes to be decoded again), its
// window's size, and its control events (Ctrl+C, Ctrl+Break, the console
// closed) as the reason the run ends, with the numbers of the signals the
// POSIX terminal ends with for the like.
//
// The console's modes go through ConsoleApi and ConsoleSession
// (console_session.h); its input, output and clock through ConsoleIo:
// windows_console.cpp gives the system's, tests give their own on a virtual
// clock. Plain code, built and tested on every system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/back_end.h"
#include "host/terminal/console_keys.h"
#include "host/terminal/console_session.h"
#include "host/terminal/screen_writer.h"

namespace host {

// One of the console's input records, as far as the back end looks at it.
struct ConsoleInputRecord {
  enum class Kind {
    kKey,         // KEY_EVENT: `key`
    kBufferSize,  // WINDOW_BUFFER_SIZE_EVENT: the window may have changed too
    kOther,       // focus, menu and mouse events
  };
  Kind kind = Kind::kOther;
  ConsoleKeyEvent key;
};

// What the back end asks of the console besides its modes.
class ConsoleIo {
 public:
  virtual ~ConsoleIo() = default;
  // A steady clock, in ns.
  virtual Ns Now() = 0;
  // Sleeps until `deadline` (on Now's clock) or until a control event wakes
  // it; with `take`, also until input records are there, which are then
  // read (those there are) and appended to *records. False when the
  // console's input cannot be read.
  virtual bool Read(Ns deadline, bool take, std::vector<ConsoleInputRecord>* records) = 0;
  // The size of the screen buffer's window in cells; 0x0 when not to be had.
  virtual TerminalSize WindowSize() = 0;
  // Writes all of `utf8`; false once the console takes no more.
  virtual bool Write(std::string_view utf8) = 0;
  // The window's title, kept when the run takes the console (showings set
  // it) and given back when it leaves.
  virtual void KeepTitle() = 0;
  virtual void GiveBackTitle() = 0;
};

// The colours to draw in: 24-bit where COLORTERM says so (as on every
// system) or the console has them (Windows 10's escape sequences from its
// build 14931 on); the 16 ANSI colours on the builds before, which took the
// sequences but not colours beyond those.
ColorMode ConsoleColorMode(const char* colorterm, std::uint32_t windows_build);

class ConsoleBackEnd final : public TerminalBackEnd {
 public:
  // Once this many keys wait for the session, no more are read: the rest
  // are left in the console's own buffer until it asks for them.
  static constexpr std::size_t kMaxWaitingKeys = 4096;
  // A window's size is looked at at least this often, in ns: the classic
  // console reports a change of its buffer, not always one of its window.
  static constexpr Ns kSizePollNs = 250'000'000;

  ConsoleBackEnd(ConsoleApi& api, ConsoleIo& io);
  // Gives the console back if it is still taken.
  ~ConsoleBackEnd() override;
  ConsoleBackEnd(const ConsoleBackEnd&) = delete;
  ConsoleBackEnd& operator=(const ConsoleBackEnd&) = delete;

  // Takes the console's modes for the run; false, with why in *error and
  // the console as it was, where it cannot be (no escape sequences).
  bool Open(std::string* error);
  // Where the console's control events go (ConsoleEventScope).
  ConsoleSession& console() { return console_; }

  Ns Now() override { return io_.Now(); }
  TerminalSize Size() override;
  void Enter() override;
  void Leave(std::string_view then) override;
  bool Write(std::string_view bytes) override;
  bool Wait(Ns deadline, std::string* input) override;
  void TakeKeys(std::vector<std::uint16_t>* keys) override;
  TerminalEvents TakeEvents() override;
  int stop_reason() const override;
  // Windows stops no process from its console: there is nothing to do.
  void Suspend() override {}
  void Resume() override {}

 private:
  void ReadRecords(Ns until);
  void LookAtSize();

  ConsoleSession console_;
  ConsoleIo& io_;
  bool entered_ = false;
  bool input_failed_ = false;
  bool resized_ = false;      // an event for TakeEvents
  bool resize_woke_ = false;  // ... that is yet to end a wait
  TerminalSize size_;
  Ns size_seen_at_ = 0;
  std::vector<std::uint16_t> keys_;
  std::vector<ConsoleInputRecord> records_;
};

}  // namespace host
