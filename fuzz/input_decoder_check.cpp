/*
 * Plays a byte string into one InputDecoder as timed reads and aborts at the first broken rule.
 * Time is a local counter that the decoder reads through a callback, so pauses cost no real
 * waiting. After the reads, the clock is run past the remaining deadlines, and the same decoder
 * must then still decode two cursor keys and a lone Esc.
 */
#include "fuzz/input_decoder_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/input_decoder.h"

namespace appform_fuzz {
namespace {

using host::InputDecoder;

[[noreturn]] void Breach(const char* what) {
  std::fprintf(stderr, "input decoder: %s\n", what);
  std::abort();
}

}  // namespace

void CheckDecoderStream(const std::uint8_t* data, std::size_t size, DecoderTotals& totals) {
  std::int64_t now = 1'000'000'000;
  InputDecoder decoder([&now] { return now; });
  std::vector<std::uint16_t> keys;
  const std::int64_t pauses[4] = {0, InputDecoder::kEscTimeoutNs / 2, InputDecoder::kEscTimeoutNs,
                                  InputDecoder::kPasteQuietNs};
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t header = data[at++];
    // Header 0x45 asks for 5 bytes and pause 1, half the Esc wait; a length beyond the input's end
    // is cut to what is left.
    const std::size_t length = std::min<std::size_t>(header & 63u, size - at);
    decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + at), length), keys);
    at += length;
    totals.bytes += length;
    if (decoder.pending_bytes() > InputDecoder::kMaxSequenceBytes) Breach("holds more than a sequence");
    const auto due = decoder.deadline();
    if (due.has_value() && *due < now) Breach("a deadline in the past");
    now += pauses[header >> 6];
    const std::size_t before = keys.size();
    decoder.Expire(keys);
    // The deadline was taken before the clock moved, so a pause that stops short of it must add no
    // key.
    if (due.has_value() && now < *due && keys.size() != before) Breach("a key decided before its time");
  }
  // Past every deadline (a paste's quiet time, then an Esc wait), the
  // decoder is back where it started.
  for (int round = 0; round < 3 && decoder.deadline().has_value(); ++round) {
    // The bound on rounds makes a decoder that keeps renewing its deadline fail below instead of
    // looping forever.
    now = *decoder.deadline();
    decoder.Expire(keys);
  }
  if (decoder.deadline().has_value() || decoder.in_paste() || decoder.in_string() || decoder.pending_bytes() != 0) {
    Breach("still waiting once every deadline has passed");
  }
  totals.keys += keys.size();
  keys.clear();
  decoder.Feed("\x1B[A\x1B[D", keys);
  if (keys != std::vector<std::uint16_t>{0x48E0, 0x4BE0}) Breach("the cursor keys do not come back");
  keys.clear();
  decoder.Feed("\x1B", keys);
  now += InputDecoder::kEscTimeoutNs;
  decoder.Expire(keys);
  if (keys != std::vector<std::uint16_t>{0x011B}) Breach("Esc does not come back");
  ++totals.inputs;
}

}  // namespace appform_fuzz
