// Compiles: the reader's view of the questionnaire, its plain-data table,
// beside the host layer's own headers.
#include "form/form_table.h"
#include "host/common/printable.h"

int ReaderSeesFormTable(const form_table::FormTable& table) { return static_cast<int>(table.questions.size()); }
