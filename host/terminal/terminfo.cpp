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

std::optional<StatusLine> TerminfoStatusLine(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int status = 0;
  if (setupterm(term, STDOUT_FILENO, &status) != OK) return std::nullopt;
  std::optional<StatusLine> line;
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  const auto text = [](const char* name) -> std::optional<std::string> {
    char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::nullopt;
    return std::string(value);
  };
  const std::optional<std::string> to = text("tsl"), from = text("fsl");
  if (tigetflag(const_cast<char*>("hs")) > 0 && to && from) {
    line = StatusLine{*to, *from, false};
  } else if (tigetflag(const_cast<char*>("XT")) > 0) {
    line = StatusLine{"\x1B]2;", "\x07", true};
  }
  del_curterm(cur_term);
  return line;
}

}  // namespace host
