// A text file the program has open: Machine's record of it, seen by the
// machine (which discards what a run left open) and the DOS service.
#pragma once

#include "pc/host_files.h"
#include "pc/machine.h"

namespace pc {

struct Machine::OpenFile {
  host_files::NewFilePtr file;
};

}  // namespace pc
