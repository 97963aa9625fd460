// An output the user asked for (a trace, a screen, the statistics) that
// could not be written: what the run's result carries back to the command
// line, whichever front end ran it.
#pragma once

#include <string>

namespace host {

// What it is, named with its path as the user gave it ("the statistics
// 'st.txt'"), and why (strerror). The message is "PROGRAM: cannot write
// WHAT: REASON".
struct FailedOutput {
  std::string what;
  std::string reason;
};

}  // namespace host
