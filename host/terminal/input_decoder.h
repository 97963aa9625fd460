// What a terminal in raw mode sends, turned into key words as the BIOS
// keyboard handler stores them (scan code high, character low; the grey
// cursor block with 0xE0 as its character, keypad Enter as 0xE00D).
//
// Escape sequences may arrive split over several reads; an ESC byte that
// nothing follows within kEscTimeoutNs is the Esc key. Text between the
// bracketed-paste markers is typed key by key: line ends become Enter, tabs
// Tab, and nothing in it is taken for a sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class InputDecoder {
 public:
  // Monotonic nanoseconds; tests pass a clock of their own.
  using Clock = std::function<std::int64_t()>;
  // Terminal libraries wait 10-50 ms; a sequence sent in one piece arrives
  // within microseconds, and a person does not follow Esc that fast.
  static constexpr std::int64_t kEscTimeoutNs = 25'000'000;

  explicit InputDecoder(Clock clock);

  // Bytes as read from the terminal; finished keys are appended to `keys`.
  void Feed(std::string_view bytes, std::vector<std::uint16_t>& keys);
  // To be called whenever the clock may have passed deadline(): an ESC (or a
  // sequence cut short) that has waited long enough is decided.
  void Expire(std::vector<std::uint16_t>& keys);
  // The clock time at which Expire has something to decide; none when
  // nothing waits.
  std::optional<std::int64_t> deadline() const;
  bool in_paste() const { return in_paste_; }

 private:
  // How far a parse of the bytes from `pos` got.
  enum class Step { kDone, kNeedMore };
  Step ParseOne(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParseEscape(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParsePasted(std::size_t& pos, std::vector<std::uint16_t>& keys);
  Step ParseUtf8(std::size_t& pos, std::vector<std::uint16_t>& keys);
  void Parse(std::vector<std::uint16_t>& keys);

  Clock clock_;
  std::string pending_;  // bytes not decoded yet: the start of a sequence
  std::int64_t pending_since_ = 0;
  bool in_paste_ = false;
  bool paste_after_cr_ = false;  // a CR LF in pasted text is one Enter
};

}  // namespace host
