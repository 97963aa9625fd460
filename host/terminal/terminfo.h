// What the terminfo database says of a terminal, through ncurses' libtinfo.
#pragma once

#include <optional>

namespace host {

// The number of colours of terminal type `term` (as in TERM): -1 when its
// entry has none; nothing when the database has no entry for it.
std::optional<int> TerminfoColors(const char* term);

}  // namespace host
