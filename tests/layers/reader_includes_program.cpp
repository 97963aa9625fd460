// Must not compile: the reader sees the questionnaire's table, not the
// program's records of it.
#include "form/items.h"

int ReaderIncludesProgram() { return ItemCount; }
