// What a terminal in raw mode sends, turned into key words as the BIOS
// keyboard handler stores them (scan code high, character low; the grey
// cursor block with 0xE0 as its character, keypad Enter as 0xE00D).
//
// Escape sequences may arrive split over several reads; an ESC byte that
// nothing follows within kEscTimeoutNs is the Esc key. Text between the
// bracketed-paste markers is typed key by key: line ends become Enter, tabs
// Tab, and nothing in it is taken for a sequence.
//
// What a terminal sends that nobody typed gives no key: replies in control
// strings (OSC, DCS, APC, PM, SOS) up to their BEL or ST, mouse reports
// (X10, SGR and urxvt forms) and the other private reports. Keys in the
// forms of the Kitty keyboard protocol (CSI code ; modifiers u) and of
// xterm's modifyOtherKeys (CSI 27 ; modifiers ; code ~), which an earlier
// program may have left on, are the PC keys they name.
//
// Whatever arrives, the decoder holds only a few bytes and looks at each
// once: a sequence longer than kMaxSequenceBytes is skipped to its end
// unread, a control string whose terminator does not come ends after
// kMaxStringBytes or kEscTimeoutNs of silence, and a paste whose end marker
// does not come ends after kMaxPasteBytes or kPasteQuietNs of silence, so
// that Esc and the cursor keys work again afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/clock.h"

namespace host {

class InputDecoder {
 public:
  // Monotonic nanoseconds; tests pass a clock of their own.
  using Clock = std::function<Ns()>;
  // Terminal libraries wait 10-50 ms; a sequence sent in one piece arrives
  // within microseconds, and a person does not follow Esc that fast.
  static constexpr Ns kEscTimeoutNs = 25'000'000;
  // No key a terminal sends comes near this; a longer sequence is a report
  // we did not ask for, or line noise.
  static constexpr std::size_t kMaxSequenceBytes = 64;
  // Replies in control strings are a colour, a setting's value or a name:
  // far shorter. Past this the terminator is taken to be lost, and what
  // follows is read as typed.
  static constexpr std::size_t kMaxStringBytes = 4096;
  // A terminal sends a paste in one go; a pause this long inside one means
  // its end marker was lost.
  static constexpr Ns kPasteQuietNs = 1'000'000'000;
  // Far more than the machine keeps waiting (65,536 keys); beyond it the
  // rest is read as typed.
  static constexpr std::size_t kMaxPasteBytes = std::size_t{1} << 20;

  explicit InputDecoder(Clock clock);

  // Bytes as read from the terminal; finished keys are appended to `keys`.
  void Feed(std::string_view bytes, std::vector<std::uint16_t>& keys);
  // To be called whenever the clock may have passed deadline(): an ESC (or a
  // sequence cut short) that has waited long enough is decided.
  void Expire(std::vector<std::uint16_t>& keys);
  // The clock time at which Expire has something to decide; none when
  // nothing waits.
  std::optional<Ns> deadline() const;
  bool in_paste() const { return in_paste_; }
  // Within a control string, whose bytes are dropped as they come.
  bool in_string() const { return in_string_; }
  // Bytes held for what follows them (the start of a sequence or of a
  // character).
  std::size_t pending_bytes() const { return pending_.size(); }

 private:
  // How far a parse of the bytes from `pos` got.
  enum class Step { kDone, kNeedMore };
  Step ParseOne(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParseEscape(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParsePasted(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParseString(std::size_t& pos);
  Step ParseUtf8(std::size_t& pos, std::vector<std::uint16_t>& keys);
  // An unfinished sequence from `pos` to `end`: waited for while it is
  // short, skipped from there on when not.
  Step TooLongToWaitFor(std::size_t& pos, std::size_t end);
  void Parse(std::vector<std::uint16_t>& keys);

  Clock clock_;
  std::string pending_;  // bytes not decoded yet: the start of a sequence
  Ns pending_since_ = 0;
  bool in_paste_ = false;
  bool paste_after_cr_ = false;  // a CR LF in pasted text is one Enter
  std::size_t paste_bytes_ = 0;  // read since the paste began
  // Within a sequence too long to be a key: its remaining parameter bytes
  // and its final byte are dropped as they come.
  bool skipping_ = false;
  // Within a control string: its bytes are dropped up to its terminator.
  bool in_string_ = false;
  std::size_t string_bytes_ = 0;  // dropped since the string began
};

}  // namespace host
