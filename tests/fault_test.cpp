// Writing "VtX.ApP" against a hostile file system, end to end through both
// executables: a directory that cannot be written, a disk that fills up, and
// a symbolic link in the file's place. Whatever happens, an earlier file is
// either kept byte for byte or replaced whole, no temporary file stays, and
// nothing is written through a link. (A directory of the file's name and a
// run over an earlier file are in e2e_test.cpp; the machine's side of each in
// machine_test.cpp.)
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e_util.h"
#include "tests/file_size_limit.h"
#include "tests/golden.h"

namespace {

namespace fs = std::filesystem;
using appform_e2e::Names;
using appform_e2e::Options;
using appform_e2e::Outcome;
using appform_e2e::ReadFile;

constexpr uid_t kNobody = 65534;

const std::string kAnswerYes = appform_e2e::kToTheForm + "type Quill\nkey Esc\nsettle\nkey Enter\nsettle\n";
const std::string kEarlierFile = "Handle: an earlier one\r\n\r\n";

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Files may grow to 64 bytes, the earlier file is smaller: the write that
// reaches the limit fails, as on a full disk.
void LimitFileSize() { appform_test::LimitFileSizeForExec(64); }

void BecomeNobody() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(125);
}

// Whether a child can give up root for nobody here and still run `exe`
// (a build under root's own home, mode 0700 on Debian, is out of its reach).
bool CanBecomeNobody(const char* exe) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    BecomeNobody();
    ::_exit(::access(exe, X_OK) == 0 ? 0 : 126);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The whole file as a run with kAnswerYes writes it: only the handle typed.
bool IsQuillsFile(const std::string& file) {
  return file.rfind(appform_golden::LinesWith({"Quill", "", "<18"}), 0) == 0 && file.size() > 4 &&
         file.compare(file.size() - 4, 4, "\r\n\r\n") == 0;
}

class FaultTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fault_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (mounted_) ::umount2((dir_ / "disk").c_str(), MNT_DETACH);
    std::error_code ec;
    if (fs::exists(dir_ / "ro", ec)) fs::permissions(dir_ / "ro", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
    if (!exe_copy_.empty()) fs::remove(exe_copy_, ec);
  }

  Outcome Run(const std::string& script, const Options& options) {
    return appform_e2e::RunInDirectory(GetParam(), dir_, script, options);
  }

  fs::path dir_;
  fs::path exe_copy_;
  bool mounted_ = false;
};

TEST_P(FaultTest, AReadOnlyDirectoryEndsWithAccessDeniedAndKeepsTheEarlierFile) {
  Options options;
  options.observe = false;
  options.work_subdirectory = "ro";
  options.prepare = [](const fs::path& dir) {
    fs::create_directory(dir / "ro");
    WriteFile(dir / "ro" / "VtX.ApP", kEarlierFile);
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  };
  std::string exe = GetParam();
  if (::geteuid() == 0) {
    // Permission bits do not bind root: the program runs as nobody, which
    // may pass through the test's directory but write nowhere in it. It runs
    // a copy of the executable beside that directory, as a build under
    // root's own home (mode 0700 on Debian) is out of nobody's reach.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    exe_copy_ = dir_.string() + "." + fs::path(exe).filename().string();
    const fs::path copy = exe_copy_;
    fs::copy_file(exe, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    exe = copy.string();
    if (!CanBecomeNobody(exe.c_str())) {
      GTEST_SKIP() << "running as root, and uid " << kNobody << " cannot be switched to or cannot run " << exe;
    }
    options.in_child = BecomeNobody;
  }
  const Outcome run = appform_e2e::RunInDirectory(exe.c_str(), dir_, kAnswerYes, options);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.err, "Runtime error 5\n");
  EXPECT_EQ(ReadFile(dir_ / "ro" / "VtX.ApP"), kEarlierFile);
  EXPECT_EQ(Names(dir_ / "ro"), std::vector<std::string>{"VtX.ApP"});
}

// A disk that fills up, two ways: a file-size limit of 64 bytes, the
// earlier file being smaller, with its signal left to kill as a shell leaves
// it; and a tmpfs of 64 KB filled to the last byte after the earlier file was
// put on it, where the new file's first block cannot be had.
TEST_P(FaultTest, AFullDiskEndsWithError101AndKeepsTheEarlierFile) {
  const bool root = ::geteuid() == 0;
  bool can_mount = false;
  if (root) {
    const fs::path probe = dir_ / "probe";
    fs::create_directory(probe);
    can_mount = ::mount("tmpfs", probe.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (can_mount) ::umount2(probe.c_str(), MNT_DETACH);
    fs::remove(probe);
  }
  struct Case {
    const char* what;
    bool tmpfs;
  };
  for (const Case& c : {Case{"a file-size limit", false}, Case{"a full tmpfs", true}}) {
    SCOPED_TRACE(c.what);
    if (c.tmpfs && !can_mount) {
      std::printf("(%s: left out, mounting a tmpfs needs root)\n", c.what);
      continue;
    }
    Options options;
    options.observe = false;  // trace and screen would meet the limit too, or fill the disk
    options.work_subdirectory = "disk";
    std::uintmax_t filled = 0;
    if (!c.tmpfs) {
      options.in_child = LimitFileSize;
      options.prepare = [](const fs::path& dir) {
        fs::create_directory(dir / "disk");
        WriteFile(dir / "disk" / "VtX.ApP", kEarlierFile);
      };
    } else {
      options.prepare = [&](const fs::path& dir) {
        const fs::path disk = dir / "disk";
        fs::create_directory(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
          ADD_FAILURE() << "mount: " << std::strerror(errno);
          return;
        }
        mounted_ = true;
        WriteFile(disk / "VtX.ApP", kEarlierFile);
        std::FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::setvbuf(filler, nullptr, _IONBF, 0);
        const std::vector<char> block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        while (std::fputc('f', filler) != EOF) {
        }
        std::fclose(filler);
        filled = fs::file_size(disk / "filler");
      };
    }
    const Outcome run = Run(kAnswerYes, options);
    EXPECT_EQ(run.exit_code, 101);
    EXPECT_EQ(run.err, "Runtime error 101\n");
    EXPECT_EQ(ReadFile(dir_ / "disk" / "VtX.ApP"), kEarlierFile);
    if (c.tmpfs) {
      ASSERT_TRUE(mounted_);
      EXPECT_GT(filled, 32u * 1024);
      EXPECT_EQ(Names(dir_ / "disk"), (std::vector<std::string>{"VtX.ApP", "filler"}));
      ::umount2((dir_ / "disk").c_str(), MNT_DETACH);
      mounted_ = false;
    } else {
      EXPECT_EQ(Names(dir_ / "disk"), std::vector<std::string>{"VtX.ApP"});
    }
    std::error_code ec;
    fs::remove_all(dir_ / "disk", ec);
  }
}

// "VtX.ApP" a symbolic link: to a file, to nothing, to a directory. A
// successful run puts a regular file in the link's place; a failed one
// leaves the link. The link's target is never touched.
TEST_P(FaultTest, ALinkOfTheFilesNameIsReplacedOnSuccessAndKeptOnFailure) {
  struct Case {
    const char* target;
    bool full_disk;
  };
  const Case cases[] = {{"target.txt", false}, {"missing.txt", false}, {"target.d", false},
                        {"target.txt", true},  {"missing.txt", true},  {"target.d", true}};
  const std::string target_text = "precious\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.full_disk ? ", full disk" : ""));
    Options options;
    options.observe = false;
    if (c.full_disk) options.in_child = LimitFileSize;
    options.prepare = [&](const fs::path& dir) {
      WriteFile(dir / "target.txt", target_text);
      fs::create_directory(dir / "target.d");
      WriteFile(dir / "target.d" / "inside", target_text);
      fs::create_symlink(c.target, dir / "VtX.ApP");
    };
    const Outcome run = Run(kAnswerYes, options);
    const fs::path file = dir_ / "VtX.ApP";
    if (c.full_disk) {
      EXPECT_EQ(run.exit_code, 101);
      EXPECT_EQ(run.err, "Runtime error 101\n");
      ASSERT_TRUE(fs::is_symlink(file));
      EXPECT_EQ(fs::read_symlink(file), c.target);
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_FALSE(fs::is_symlink(file));
      EXPECT_TRUE(fs::is_regular_file(file));
      EXPECT_TRUE(IsQuillsFile(ReadFile(file)));
    }
    EXPECT_EQ(ReadFile(dir_ / "target.txt"), target_text);
    EXPECT_EQ(Names(dir_ / "target.d"), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadFile(dir_ / "target.d" / "inside"), target_text);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"VtX.ApP", "script.txt", "stderr.log", "stdout.log",
                                                     "target.d", "target.txt"}));
  }
}

// A run killed while it wrote left its temporary file, holding part of the
// answers; the next run that writes removes it, and only it, and the new file
// keeps the mode the candidate gave the earlier one.
TEST_P(FaultTest, TheNextRunRemovesAKilledRunsTemporaryFileAndKeepsTheFilesMode) {
  const pid_t killed = ::fork();
  if (killed == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(killed, 0);
  ::kill(killed, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  const std::string stale = ".VtX.ApP." + std::to_string(killed) + "-0.tmp";
  // This test's own process is still running: its file may yet be renamed.
  const std::string live = ".VtX.ApP." + std::to_string(::getpid()) + "-0.tmp";
  Options options;
  options.observe = false;
  options.prepare = [&](const fs::path& dir) {
    WriteFile(dir / "VtX.ApP", kEarlierFile);
    fs::permissions(dir / "VtX.ApP", fs::perms::owner_read | fs::perms::owner_write);
    WriteFile(dir / stale, "Handle: Qu");
    WriteFile(dir / live, "Handle: Qu");
    // Left an hour ago: a file just written may be one whose writer has yet
    // to take its lock.
    for (const std::string& name : {stale, live}) {
      fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
  };
  const Outcome run = Run(kAnswerYes, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(IsQuillsFile(ReadFile(dir_ / "VtX.ApP")));
  EXPECT_EQ(fs::status(dir_ / "VtX.ApP").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{live, "VtX.ApP", "script.txt", "stderr.log", "stdout.log"}));
}

std::string DeliverableName(const ::testing::TestParamInfo<const char*>& param) {
  return fs::path(param.param).filename() == "appform" ? "appform" : "appform_b";
}

INSTANTIATE_TEST_SUITE_P(Deliverables, FaultTest, ::testing::Values(APPFORM_EXE, APPFORM_B_EXE), DeliverableName);

}  // namespace
