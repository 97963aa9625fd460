// The browser page as a front end: runs a program on a machine of its own,
// again and again as the page asks, with its frames on the page's canvas and
// its keys from the page's events (page.js). Never returns.
#pragma once

#include <vector>

#include "host/common/showing.h"

namespace host::web {

[[noreturn]] void RunPage(void (*entry)());

// From the next frame on, in place of whatever the page runs, the program is
// run for each showing in turn (host/common/showing.h), as the page's keys
// and buttons ask; once the last is left, it runs afresh for a candidate.
void ShowOnPage(std::vector<Showing> showings);

}  // namespace host::web
