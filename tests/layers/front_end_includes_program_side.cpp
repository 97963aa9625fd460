// Must not compile: the program's calls into the machine are not a front end's.
#include "pc/pc.h"

int FrontEndIncludesProgramSide() { return pc::In8(0x3DA); }
