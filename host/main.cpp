// appform and appform-b: the program put together with the host's runner.
#include <iostream>

#include "host/headless/command_line.h"

void ProgramMain();

int main(int argc, char** argv) {
  const host::ProgramInfo program{APPFORM_NAME, APPFORM_VERSION, &ProgramMain};
  return host::RunCommandLine(argc, argv, program, std::cout, std::cerr);
}
