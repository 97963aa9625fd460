// The window's frame log (APPFORM_WINDOW_FRAME_LOG, window.h): one line a
// frame, seven columns,
//   N MOMENT READY PRESENTED KIND RENDERED LEAD
// N the frame's number from 0; MOMENT when it was to be shown, READY when
// it was ready to show (emulated after the wait before it), PRESENTED the
// end of its present (-1 when none), all in ns from frame 0's moment; KIND
// how the pacer handled it, one letter of PacedFrame::Kind:
//   P on schedule, drawn and shown      S on schedule, nothing to show
//   R the schedule started again here   D a frame late, dropped
//   L a frame late, shown all the same  C slept through, run after the sleep
//   K run at once for a key that ended a sleep
// RENDERED 0 when the machine's picture was not rendered, 1 when it was, 2
// when it was a blink of a still screen, patched from that phase's picture
// as seen before; LEAD the emulation lead in ns it was run with.
//
// Put together by hand: printf's formatting would cost the idle window more
// than all the rest of a frame it sleeps through.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "host/common/frame_pacer.h"

namespace host {

struct FrameLogEntry {
  std::uint64_t index = 0;
  Ns moment = 0, ready = 0;
  Ns presented = -1;  // -1: not presented
  PacedFrame::Kind kind = PacedFrame::Kind::kOnTime;
  int rendered = 0;
  Ns lead = 0;
};

// The entry's line, newline included, in place of what `line` held.
inline void FormatFrameLogLine(const FrameLogEntry& e, std::string& line) {
  line.clear();
  const auto put = [&line](auto value, char after) {
    char digits[24];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    line += after;
  };
  put(e.index, ' ');
  put(e.moment, ' ');
  put(e.ready, ' ');
  put(e.presented, ' ');
  line += static_cast<char>(e.kind);
  line += ' ';
  put(e.rendered, ' ');
  put(e.lead, '\n');
}

}  // namespace host
