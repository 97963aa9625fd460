// How the program's run ends from deep inside it: Halt and RunError unwind to
// Machine::Run, which turns this into a RunResult.
#pragma once

namespace pc {

struct ProgramEnd {
  int code;
  bool run_error;
};

}  // namespace pc
