// Running what the command line asks for: headless on a script, or in a
// window or the terminal.
#pragma once

#include <ostream>

#include "main/command_line.h"

namespace appform {

// The whole of main(): parses argv, runs the program and returns the exit
// code. Normal output goes to `out`, messages to `err`.
int RunCommandLine(int argc, const char* const* argv, const ProgramInfo& program, std::ostream& out,
                   std::ostream& err);

}  // namespace appform
