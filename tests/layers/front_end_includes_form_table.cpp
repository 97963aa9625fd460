// Must not compile: the questionnaire's table is the reader's to see, not a
// front end's, which runs whatever program it is given.
#include "form/form_table.h"

int FrontEndIncludesFormTable(const form_table::FormTable& table) { return table.lowest_typed; }
