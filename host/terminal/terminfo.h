// What the terminfo database says of a terminal, through ncurses' libtinfo.
#pragma once

#include <optional>
#include <string>

namespace host {

// The number of colours of terminal type `term` (as in TERM): -1 when its
// entry has none; nothing when the database has no entry for it.
std::optional<int> TerminfoColors(const char* term);

// What sets the terminal's status line: what comes before its text and
// after it. The entry's own status line (hs with tsl and fsl), or where it
// has none, the title of an xterm-like terminal (its XT flag); nothing when
// it has neither.
struct StatusLine {
  std::string to, from;
  // The title of an xterm-like terminal, which keeps a stack of titles: the
  // one it had can be pushed and given back.
  bool xterm_title = false;
};
std::optional<StatusLine> TerminfoStatusLine(const char* term);

}  // namespace host
