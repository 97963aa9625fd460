// Must not compile: a Machine does not take the program's calls from a host.
#include "pc/machine.h"

void FrontEndMakesProgramCall(pc::Machine& machine) { machine.Out8(0x3C8, 0); }
