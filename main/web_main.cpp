// The browser page's executable: the program put together with the page's
// front end, as main.cpp does for the native ones, and the members' reader
// given the program's table.
#include "app/program.h"
#include "form/form_description.h"
#include "host/reader/page_reader.h"
#include "host/web/page.h"

int main() {
  host::reader::UsePageReader(&DescribeForm);
  return host::web::MakePageFrontEnd()->Run(&ProgramMain, {}).exit_code;
}
