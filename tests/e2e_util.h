// The built executables run headless from a script in a directory of their
// own, as a user runs them, and what they leave there read back.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace appform_e2e {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory, sorted.
inline std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The intro up and waiting, a key to end it, the form up and waiting.
inline const std::string kToTheForm = "settle\nkey Space\nsettle\n";

struct Outcome {
  int exit_code = -1;
  std::string err;
  fs::path dir;
  std::string File(const std::string& name) const { return ReadFile(dir / name); }
};

struct Options {
  bool observe = true;                  // --trace and --final-screen
  std::function<void()> in_child;       // after fork, before exec
  std::function<void(const fs::path&)> prepare;  // files in the directory beforehand
  // When set, the program's current directory (where its files go), a
  // directory below the test's; the script, logs, trace and screen stay in
  // the test's directory.
  std::string work_subdirectory;
};

// Runs `exe` with `script` in `dir`, emptied first; its output goes to
// stdout.log and stderr.log there.
inline Outcome RunInDirectory(const std::string& exe, const fs::path& dir, const std::string& script,
                              const Options& options = {}) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  std::ofstream(dir / "script.txt", std::ios::binary) << script;
  if (options.prepare) options.prepare(dir);
  const bool below = !options.work_subdirectory.empty();
  auto in_dir = [&](const char* name) { return below ? (dir / name).string() : std::string(name); };
  std::vector<std::string> args = {exe, "--headless", in_dir("script.txt")};
  if (options.observe) args.insert(args.end(), {"--trace", in_dir("trace.txt"), "--final-screen", in_dir("final.txt")});
  const fs::path work = below ? dir / options.work_subdirectory : dir;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    const int out = ::open("stdout.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("stderr.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (::chdir(work.c_str()) != 0) ::_exit(126);
    if (options.in_child) options.in_child();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  Outcome run;
  run.dir = dir;
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  run.err = ReadFile(dir / "stderr.log");
  return run;
}

}  // namespace appform_e2e
