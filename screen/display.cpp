#include "screen/display.h"

#include "pc/pc.h"

// INT 10h function 0; only modes 3 and 0x13 are ever asked for.
void SetVideoMode(Byte mode) { pc::BiosSetVideoMode(mode); }
