// The browser page as a front end (front_end.h), named "page": runs a
// program on a machine of its own, again and again as the page asks, with
// its frames on the page's canvas and its keys from the page's events
// (page.js). Its run never returns; how each run ended the page shows in its
// status line.
#pragma once

#include <memory>

#include "host/common/front_end.h"

namespace host::web {

std::unique_ptr<FrontEnd> MakePageFrontEnd();

}  // namespace host::web
