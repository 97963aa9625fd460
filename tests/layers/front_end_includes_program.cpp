// Must not compile: the program's table is not a front end's to read.
#include "form/items.h"

int FrontEndIncludesProgram() { return ItemCount; }
