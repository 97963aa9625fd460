// The system's own calls on Windows (host/platform/platform.h): files opened
// by UTF-8 names, in binary; what a failed write leaves removed only when it
// is a plain file; the wait that a message ends; the program's name and age.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/platform/platform.h"
#include "host/terminal/windows_console.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace host::platform;

std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = appform_test::MakeTemporaryDirectory("appform-windows-platform");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(WindowsPlatformTest, FilesAreOpenedByUtf8NamesAndKeepTheirBytes) {
  const fs::path path = dir / fs::path(std::u8string(u8"trace \u0416\u03a9 \U0001F600.txt"));
  const int fd = OpenFile(Utf8(path), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  // Line ends as they are, not made CR LF.
  ASSERT_EQ(_write(fd, "a\nb\n", 4), 4);
  ASSERT_EQ(_close(fd), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\nb\n");
  EXPECT_EQ(OpenFile(Utf8(dir / "missing" / "x"), O_RDONLY), -1);
}

TEST_F(WindowsPlatformTest, APartialFileIsRemovedButNotADirectoryOrADevice) {
  std::ofstream(dir / "partial.png") << "part";
  fs::create_directory(dir / "folder.png");
  RemovePartialFile(Utf8(dir / "partial.png"));
  RemovePartialFile(Utf8(dir / "folder.png"));
  RemovePartialFile("NUL");
  EXPECT_FALSE(fs::exists(dir / "partial.png"));
  EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
}

TEST(WindowsPlatform, AMessageForTheThreadEndsTheWaitAndAMomentPassedEndsItAtOnce) {
  PreciseTimer timer;
  MSG drained;
  while (PeekMessageW(&drained, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_EQ(timer.WaitMessagesUntil(SteadyNs() - 1'000'000), 0);
  // Posted before the wait: a wait of an hour returns at once.
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0));
  EXPECT_EQ(timer.WaitMessagesUntil(SteadyNs() + 3600'000'000'000), 1);
  while (PeekMessageW(&drained, nullptr, 0, 0, PM_REMOVE)) {
  }
  timer.SleepUntil(SteadyNs() - 1);  // a moment passed: no wait
}

TEST(WindowsPlatform, TheProgramsNameHasNoExeAndItsAgeIsKnown) {
  EXPECT_EQ(std::string(ProgramName()), "appform_unit_tests");
  const std::int64_t age = ProcessAgeNs();
  EXPECT_GE(age, 0);
  EXPECT_LT(age, std::int64_t{3600} * 1'000'000'000);
}

// The tests' standard input and output are pipes: no console to take.
TEST(WindowsConsole, StandardHandlesThatAreNoConsoleAreSaidSoAndLeftAlone) {
  if (GetConsoleWindow() != nullptr) GTEST_SKIP() << "run in a console";
  const std::unique_ptr<host::ConsoleApi> console = host::SystemConsole();
  host::ConsoleSession session(*console);
  std::string error;
  EXPECT_FALSE(session.Enter(&error));
  EXPECT_EQ(error, "standard input and output are not a console");
}

}  // namespace
