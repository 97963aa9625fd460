// The built executables run headless from a script in a directory of their
// own, as a user runs them, and what they leave there read back.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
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

// Running the executables: POSIX's processes (the Windows build's runs are
// tests/windows_wine.sh's).
#ifndef _WIN32
struct Options {
  bool observe = true;                  // --trace and --final-screen
  std::function<void()> in_child;       // after fork, before exec
  std::function<void(const fs::path&)> prepare;  // files in the directory beforehand
  // When set, the program's current directory (where its files go), a
  // directory below the test's; the script, logs, trace and screen stay in
  // the test's directory.
  std::string work_subdirectory;
  // Also run the session with every poll of a waiting program emulated one
  // by one (APPFORM_POLL_BY_POLL=1), in a directory beside `dir`, and check
  // that it leaves exactly the same: exit code, messages, trace, final
  // screen, files.
  bool poll_by_poll_too = true;
};

inline Outcome RunOnce(const std::string& exe, const fs::path& dir, const std::string& script, const Options& options,
                       bool poll_by_poll) {
  fs::create_directories(dir);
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
    if (poll_by_poll) ::setenv("APPFORM_POLL_BY_POLL", "1", 1);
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

// Every file below `dir` by its path from there, with its contents; the
// messages (stderr.log), which may name the directory, left out.
inline std::vector<std::pair<std::string, std::string>> Contents(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path() != dir / "stderr.log") files.emplace_back(fs::relative(entry.path(), dir).string(), ReadFile(entry.path()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs `exe` with `script` in `dir`, emptied first; its output goes to
// stdout.log and stderr.log there.
inline Outcome RunInDirectory(const std::string& exe, const fs::path& dir, const std::string& script,
                              const Options& options = {}) {
  Outcome run = RunOnce(exe, dir, script, options, false);
  if (options.observe && options.poll_by_poll_too) {
    const fs::path beside = dir.string() + ".poll-by-poll";
    const Outcome slow = RunOnce(exe, beside, script, options, true);
    EXPECT_EQ(slow.exit_code, run.exit_code) << "poll by poll";
    std::string err = slow.err;
    for (std::size_t at; (at = err.find(beside.string())) != std::string::npos;) {
      err.replace(at, beside.string().size(), dir.string());
    }
    EXPECT_EQ(err, run.err) << "poll by poll";
    EXPECT_TRUE(Contents(beside) == Contents(dir)) << "poll by poll: the trace, the screens or the files differ";
    fs::remove_all(beside);
  }
  return run;
}

#endif  // _WIN32

}  // namespace appform_e2e
