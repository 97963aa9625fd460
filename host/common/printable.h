// Outside text (a script's, an environment variable's, a path) fit to quote
// in a message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Control characters (C0, DEL, C1) and bytes that are not UTF-8 as \r, \n,
// \t, \xHH, a backslash as \\ (on Windows, whose paths are made of them,
// as it is), and the invisible format characters (a right-to-left override,
// a zero-width space, a byte order mark) by their UTF-8 bytes as \xHH, so
// that nothing can hide, reorder or overwrite the rest of the line.
std::string Printable(std::string_view text);

}  // namespace host
