// What a front end says when the machine had to discard keys: a paste or a
// stuck auto-repeat larger than the host's pending-key buffer.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// "N keys were discarded: more than 65536 were waiting" (the bound is
// pc::Machine::kMaxPendingKeys); empty when `discarded` is 0.
std::string DiscardedKeysMessage(std::uint64_t discarded);

}  // namespace host
