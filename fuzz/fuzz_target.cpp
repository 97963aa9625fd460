// libFuzzer entry: each input is a keyboard session (see key_stream.h).
// The totals go to stderr when the fuzzer exits.
#include <cstdio>
#include <string>

#include "fuzz/key_stream.h"

namespace {

std::string g_directory;
appform_fuzz::Totals g_totals;

void Report() { std::fprintf(stderr, "appform_fuzz: %s\n", appform_fuzz::FormatTotals(g_totals).c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_directory = appform_fuzz::ScratchDirectoryUntilExit(&Report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  appform_fuzz::RunKeyStream(data, size, g_directory, g_totals);
  // Long runs with several workers leave the figures in each worker's log
  // even when they are cut short.
  if (g_totals.inputs % 1000 == 0) {
    std::fprintf(stderr, "appform_fuzz: %s\n", appform_fuzz::FormatTotals(g_totals).c_str());
  }
  return 0;
}
