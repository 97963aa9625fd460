// The browser page as a front end: runs a program on a machine of its own,
// again and again as the page asks, with its frames on the page's canvas and
// its keys from the page's events (page.js). Never returns.
#pragma once

namespace host::web {

[[noreturn]] void RunPage(void (*entry)());

}  // namespace host::web
