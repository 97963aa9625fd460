// The screen as text: what `screen FILE.txt` writes.
//
//   mode M start S rowscan R cursor C
//   25 rows of 80 characters in view (UTF-8 of their code page 437 glyphs,
//   character 0 as a space), from row S div 80 + 1        -- text mode only
//   25 lines of 160 hex digits, the attributes of the same cells -- text mode only
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

// The dump of what the machine's last completed frame shows.
std::string TextDump(const pc::Machine& machine);
// Just the first line, without its line end: "mode 3 start 0 rowscan 0 cursor 0".
std::string DumpHeader(const pc::Machine& machine);

}  // namespace host
