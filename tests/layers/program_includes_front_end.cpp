// Must not compile: the program never knows which front end runs it.
#include "host/common/keys.h"

int ProgramIncludesFrontEnd() { return 0; }
