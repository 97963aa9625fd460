#include "host/terminal/terminfo.h"

#include <unistd.h>

// term.h defines macros named after every capability (columns, lines, ...):
// it is seen by this file only.
#include <curses.h>
#include <term.h>

namespace host {

std::optional<int> TerminfoColors(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int status = 0;
  // With a status to fill, setupterm reports rather than prints and exits.
  if (setupterm(term, STDOUT_FILENO, &status) != OK) return std::nullopt;
  const int colors = tigetnum("colors");
  del_curterm(cur_term);
  return colors > 0 ? colors : -1;
}

}  // namespace host
