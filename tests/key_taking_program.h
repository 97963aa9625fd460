// A program for the terminal's tests: it shows a word, then takes keys
// until Enter, which ends it with code 3. What it took is kept in order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/pc.h"

namespace key_taking {

inline std::vector<std::uint16_t> keys_taken;

inline void ShowAndTakeKeys() {
  const std::string_view word = "HELLO";
  for (std::size_t i = 0; i < word.size(); ++i) {
    pc::Poke8(0xB800, static_cast<std::uint16_t>(2 * i), static_cast<std::uint8_t>(word[i]));
    pc::Poke8(0xB800, static_cast<std::uint16_t>(2 * i + 1), 0x07);
  }
  for (;;) {
    std::uint16_t key;
    if (pc::BiosKeyStatus(&key)) {
      key = pc::BiosReadKey();
      keys_taken.push_back(key);
      if (key == 0x1C0D) pc::Halt(3);
    }
  }
}

}  // namespace key_taking
