// Runs terminal-input files (see input_decoder_check.h) through the
// fuzzer's checks without libFuzzer: input_decoder_replay DIRECTORY...
// A breach aborts; exit code 1 when no file was found.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/input_decoder_check.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  appform_fuzz::DecoderTotals totals;
  for (int i = 1; i < argc; ++i) {
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      appform_fuzz::CheckDecoderStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), totals);
    }
  }
  std::printf("%llu inputs ran clean (%llu bytes, %llu keys)\n", static_cast<unsigned long long>(totals.inputs),
              static_cast<unsigned long long>(totals.bytes), static_cast<unsigned long long>(totals.keys));
  return totals.inputs > 0 ? 0 : 1;
}
