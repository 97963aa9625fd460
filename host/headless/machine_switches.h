// Switches of the modelled PC that a run takes from its environment.
#pragma once

#include "pc/machine.h"

namespace host {

// APPFORM_POLL_BY_POLL=1 emulates every poll of a waiting program one by one
// instead of stepping over the polls that cannot see a change: slower, and
// the same run to the nanosecond, which is what it is there to show.
void ApplyMachineSwitches(pc::Machine& machine);

}  // namespace host
