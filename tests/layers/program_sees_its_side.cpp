// Compiles: the program's view of the machine and of its own layer.
#include "form/items.h"
#include "pc/pc.h"

int ProgramSeesItsSide() { return pc::In8(0x3DA) + ItemCount; }
