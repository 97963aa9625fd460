// Compiles: a front end's view of the machine and of its own layer.
#include "host/common/keys.h"
#include "pc/machine.h"
#include "pc/render.h"

int FrontEndSeesMachine(pc::Machine& machine) { return machine.PressKey(0x011B) ? 1 : 0; }
