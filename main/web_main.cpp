// The browser page's executable: the program put together with the page's
// front end, as main.cpp does for the native ones.
#include "app/program.h"
#include "host/web/page.h"

int main() { return host::web::MakePageFrontEnd()->Run(&ProgramMain, {}).exit_code; }
