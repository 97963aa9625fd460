// Terminal input, as a sequence of reads with pauses between them, through
// host::InputDecoder, checked as it goes. Shared by the libFuzzer target and
// its replay of the seed corpus.
//
// An input is a list of reads, each a header byte and its bytes: the low
// six bits of the header are the read's length (0-63), the high two the
// pause before the next read (none, within the Esc wait, past it, or past a
// paste's quiet time). Whatever the bytes, the decoder must hold no more than
// a sequence's worth of them, deadlines must be honoured, and once every
// deadline has passed the cursor keys and Esc must work again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace appform_fuzz {

struct DecoderTotals {
  std::uint64_t inputs = 0, bytes = 0, keys = 0;
};

// Aborts with a message on stderr when a check fails.
void CheckDecoderStream(const std::uint8_t* data, std::size_t size, DecoderTotals& totals);

}  // namespace appform_fuzz
