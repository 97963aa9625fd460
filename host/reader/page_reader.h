// The members' reader on the browser page: files dropped on the page or
// picked with its button are checked as --read checks them, shown one after
// the other as the filled form (host/web/page.h), and given back as one CSV.
// The page's glue (host/web/page.js) calls the functions this exports.
#pragma once

#include "form/form_table.h"

namespace host::reader {

// The table to read with: the program's, as the executable hands it over.
void UsePageReader(form_table::FormTable (*describe_form)());

}  // namespace host::reader
