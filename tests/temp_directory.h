// A fresh directory under the system's temporary one, for a test's files,
// on POSIX (mkdtemp) and Windows alike.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <stdlib.h>
#endif

namespace appform_test {

// Empty when none could be made.
inline std::filesystem::path MakeTemporaryDirectory(const std::string& prefix) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path path = fs::temp_directory_path() / (prefix + "." + std::to_string(random()));
    std::error_code ec;
    if (fs::create_directory(path, ec)) return path;
  }
  return {};
#else
  std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
  return ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : fs::path();
#endif
}

}  // namespace appform_test
