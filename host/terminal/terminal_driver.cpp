// The program run in the terminal front end, with no command line: what the
// end-to-end test drives.
#include <cstdio>
#include <string>

#include "host/terminal/terminal.h"

void ProgramMain();

int main() {
  std::string error;
  const int code = host::RunTerminal(&ProgramMain, &error);
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  return code;
}
