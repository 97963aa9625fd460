// libFuzzer entry: each input is terminal input in reads (see
// input_decoder_check.h). The totals go to stderr when the fuzzer exits.
#include <cstdio>
#include <cstdlib>

#include "fuzz/input_decoder_check.h"

namespace {

appform_fuzz::DecoderTotals g_totals;

void PrintTotals() {
  std::fprintf(stderr, "input_decoder_fuzz: %llu inputs ran clean (%llu bytes, %llu keys)\n",
               static_cast<unsigned long long>(g_totals.inputs), static_cast<unsigned long long>(g_totals.bytes),
               static_cast<unsigned long long>(g_totals.keys));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::atexit(PrintTotals);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  appform_fuzz::CheckDecoderStream(data, size, g_totals);
  return 0;
}
