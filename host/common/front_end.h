// The one shape of the front ends that run the program in real time: the
// window, the terminal and the browser page. Each says its name and whether
// it can run here, and runs the program on a machine of its own; what
// happened comes back whole in the result, to be told by the caller once the
// front end has given back the screen (the terminal's, the window), so that
// nothing of it is lost in an alternate screen or kept in process-wide state.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "host/common/failed_output.h"
#include "host/common/showing.h"

namespace host {

// What a real-time front end is asked for (the command line's options).
struct RealTimeRequest {
  // Names the window and its screenshots.
  std::string program_name = "appform";
  int scale = 0;  // window only; 0 picks one that fits the desktop
  bool fullscreen = false;
  // Where to write the run's statistics (RunStats) at its end; empty for none.
  std::string stats_path;
  // --read: the applications, each shown as the filled form in turn, the
  // program run on the keys that fill it in (showing.h); keys go to the
  // showing, not the program. None for an ordinary run.
  const std::vector<Showing>* showings = nullptr;
  // Where to say at once what is to be seen while the run goes on (the
  // window says there that it had to be made smaller than asked); nowhere
  // when null. A front end that takes the terminal says nothing there.
  std::ostream* notes = nullptr;
};

struct FrontEndResult {
  // False when it could not start: nothing ran, and `error` says why.
  bool opened = false;
  // Not opened, though part of what it needs was there (a display that
  // gives no window that can be drawn in): the next front end may run
  // instead.
  bool another_may_run = false;
  // The process's exit code: the program's own (N after a run-time error
  // N), 128 + S when signal S ended the run, or the front end's own.
  int exit_code = 0;
  // Why it did not open; or, opened, why the run broke off (out of memory).
  std::string error;
  // Said first, a line each: what the front end found of the host (a
  // terminal the terminfo database does not describe).
  std::vector<std::string> messages;
  // Every output asked for that could not be written, with its reason.
  std::vector<FailedOutput> failed_outputs;
  // "Runtime error N" when the program ended in one; empty otherwise.
  std::string run_error;
  // Keys the machine discarded (a flood beyond pc::Machine::kMaxPendingKeys).
  std::uint64_t discarded_keys = 0;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // "window", "terminal", "page".
  virtual const char* name() const = 0;
  // Whether it can run here; when it cannot, *why_not (if given) may say
  // why: the window only when it was meant to (a display named that does
  // not answer), the terminal always.
  virtual bool available(std::string* why_not) const = 0;
  // Runs `entry` on a fresh machine until the program has ended (and, for
  // the window, its last screen was dismissed) or the run was ended; files
  // go to the current directory. The page never returns: one run follows
  // another as the page asks.
  virtual FrontEndResult Run(void (*entry)(), const RealTimeRequest& request) = 0;
};

}  // namespace host
