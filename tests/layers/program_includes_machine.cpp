// Must not compile: the host's side of the machine is not the program's.
#include "pc/machine.h"

int ProgramIncludesMachine() { return 0; }
