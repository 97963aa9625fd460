// Runs key-stream files (see key_stream.h) through the same checks as the
// fuzzer, without libFuzzer: appform_fuzz_replay FILE|DIRECTORY...
// A breach aborts; otherwise the totals are printed and the exit code is 0,
// or 1 when no file was found.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/key_stream.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    if (fs::is_directory(arg)) {
      for (const auto& entry : fs::directory_iterator(arg)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "usage: %s FILE|DIRECTORY...\n", argc > 0 ? argv[0] : "appform_fuzz_replay");
    return 1;
  }

  const std::string directory = appform_fuzz::MakeScratchDirectory();
  appform_fuzz::Totals totals;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read\n", file.c_str());
      return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s: ", file.filename().c_str());
    std::fflush(stdout);
    appform_fuzz::Totals one;
    appform_fuzz::RunKeyStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), directory, one);
    std::printf("%s\n", appform_fuzz::FormatTotals(one).c_str());
    totals += one;
  }
  std::error_code ec;
  fs::remove_all(directory, ec);
  std::printf("%s\n", appform_fuzz::FormatTotals(totals).c_str());
  return 0;
}
