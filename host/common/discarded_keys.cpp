/*
 * Builds the discarded-keys notice from a bare count, reading the limit from the machine's own
 * constant.
 */
#include "host/common/discarded_keys.h"

#include "pc/machine.h"

namespace host {

std::string DiscardedKeysMessage(std::uint64_t discarded) {
  if (discarded == 0) return {};
  // 1 gives "1 key was", 2 "2 keys were".
  return std::to_string(discarded) + (discarded == 1 ? " key was" : " keys were") +
         " discarded: more than " + std::to_string(pc::Machine::kMaxPendingKeys) + " were waiting";
}

}  // namespace host
