// The browser page as a front end (front_end.h), named "page": runs a
// program on a machine of its own, again and again as the page asks, with
// its frames on the page's canvas and its keys from the page's events
// (page.js). Its run never returns; how each run ended the page shows in its
// status line. The request's showings, when it has any, are shown first, as
// ShowOnPage would have them.
#pragma once

#include <memory>
#include <vector>

#include "host/common/front_end.h"
#include "host/common/showing.h"

namespace host::web {

std::unique_ptr<FrontEnd> MakePageFrontEnd();

// From the next frame on, in place of whatever the page runs, the program is
// run for each showing in turn (host/common/showing.h), as the page's keys
// and buttons ask; once the last is left, it runs afresh for a candidate.
void ShowOnPage(std::vector<Showing> showings);

}  // namespace host::web
