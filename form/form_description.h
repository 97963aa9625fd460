// The questionnaire described as plain data (form_table.h), for the
// executables to hand to a reader of application files.
#pragma once

#include "form/form_table.h"

// The table as FillItems fills it. The program's own state is put back as it
// was, so that this may be called while the program runs.
form_table::FormTable DescribeForm();
