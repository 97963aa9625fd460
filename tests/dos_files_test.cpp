// The DOS file service on the host's file system: the mode a written file
// gets, and the temporary files that killed runs left behind. (Replacement,
// links and error numbers: machine_test.cpp.)
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

namespace fs = std::filesystem;

class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path() / "appform-dos-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    m.set_dos_directory(dir.string());
    pc::Bind(&m);
  }
  void TearDown() override {
    pc::Bind(nullptr);
    fs::remove_all(dir);
  }
  // Writes "VtX.ApP" whole, as the program does.
  void WriteTheFile() {
    pc::TextFile f;
    ASSERT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 0);
    ASSERT_EQ(pc::FileWrite(f, "new\r\n", 5), 0);
    ASSERT_EQ(pc::FileClose(f), 0);
  }
  std::vector<std::string> Names(const fs::path& in) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(in)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  pc::Machine m;
  fs::path dir;
};

mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Umask {
  explicit Umask(mode_t mask) : saved(::umask(mask)) {}
  ~Umask() { ::umask(saved); }
  mode_t saved;
};

// The process id of a process that has ended and been reaped.
pid_t GonePid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST_F(DosFilesTest, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
  struct Case {
    const char* what;
    int earlier;  // the earlier file's mode; -1: none, -2: a link to a file
    mode_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {"earlier 0600", 0600, 022, 0600},
      {"earlier 0640", 0640, 022, 0640},
      {"earlier 0644 under umask 077", 0644, 077, 0644},
      {"earlier 0400, read-only", 0400, 022, 0400},
      {"earlier 4755: no set-id bit carried over", 04755, 022, 0755},
      {"new file, umask 022", -1, 022, 0644},
      {"new file, umask 077", -1, 077, 0600},
      {"new file, umask 0", -1, 0, 0666},
      {"a link in its place: a new file's mode", -2, 027, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir);
    fs::create_directory(dir);
    const fs::path file = dir / "VtX.ApP";
    if (c.earlier >= 0) {
      std::ofstream(file) << "old";
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.earlier)), 0);
    } else if (c.earlier == -2) {
      std::ofstream(dir / "target") << "old";
      ASSERT_EQ(::chmod((dir / "target").c_str(), 0600), 0);
      fs::create_symlink("target", file);
    }
    {
      Umask mask(c.umask);
      WriteTheFile();
    }
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(ModeOf(file), c.expected) << std::oct << ModeOf(file);
  }
}

TEST_F(DosFilesTest, TheTemporaryFileOfAReplacementIsNoMoreOpenThanTheEarlierFile) {
  std::ofstream(dir / "VtX.ApP") << "old";
  ASSERT_EQ(::chmod((dir / "VtX.ApP").c_str(), 0600), 0);
  Umask mask(0);
  pc::TextFile f;
  ASSERT_EQ(pc::FileCreate(f, "VtX.ApP", 7), 0);
  for (const std::string& name : Names(dir)) {
    if (name != "VtX.ApP") {
      EXPECT_EQ(ModeOf(dir / name), 0600u) << name;
    }
  }
  ASSERT_EQ(pc::FileClose(f), 0);
}

// A user whom an ACL entry shut out of the earlier file is shut out of the
// new one (setfacl and getfacl are Debian's acl).
TEST_F(DosFilesTest, AReplacedFileKeepsItsAccessControlList) {
  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0) {
    GTEST_SKIP() << "setfacl or getfacl is not installed";
  }
  const fs::path file = dir / "VtX.ApP";
  std::ofstream(file) << "old";
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  if (std::system(("setfacl -m u:nobody:--- '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the file system keeps no ACLs";
  }
  const auto acl = [&] {
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".acl");
    EXPECT_EQ(std::system(("getfacl -cp '" + file.string() + "' > '" + out.string() + "'").c_str()), 0);
    std::ifstream in(out);
    std::string text(std::istreambuf_iterator<char>(in), {});
    fs::remove(out);
    return text;
  };
  const std::string before = acl();
  ASSERT_NE(before.find("user:nobody:---"), std::string::npos) << before;
  WriteTheFile();
  EXPECT_EQ(acl(), before);
}

TEST_F(DosFilesTest, TemporaryFilesLeftByEndedRunsAreRemovedAndNothingElse) {
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> removed = {".VtX.ApP." + gone + "-0.tmp", ".VtX.ApP." + gone + "-17.tmp"};
  const std::vector<std::string> kept_files = {
      ".VtX.ApP." + alive + "-0.tmp",      // its process still runs
      ".VtX.ApP." + self + "-999.tmp",     // this process's own
      ".VtX.ApP." + gone + "-0.tmp.bak",   // not our pattern from here on
      ".VtX.ApP." + gone + ".tmp",
      ".VtX.ApP.0" + gone + "-0.tmp",
      ".VtX.ApP.+" + gone + "-0.tmp",
      ".VtX.ApP." + gone + "-x.tmp",
      ".VtX.ApP.-0.tmp",
      ".VtX.ApP.0-0.tmp",                  // pid 0 names a process group, never a run
      ".VtX.ApP.99999999999-0.tmp",        // no process id is this large
      "VtX.ApP." + gone + "-0.tmp",
      ".Other." + gone + "-0.tmp",
      ".vtx.app." + gone + "-0.tmp",
  };
  // Left behind hours ago, as the removed ones were: only the lock, the
  // owner and the name keep the others.
  const auto hours_ago = [&](const std::string& name) {
    const timespec times[2] = {{::time(nullptr) - 3 * 3600, 0}, {::time(nullptr) - 3 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0) << name;
  };
  for (const std::string& name : removed) {
    std::ofstream(dir / name) << "partial";
    hours_ago(name);
  }
  for (const std::string& name : kept_files) {
    std::ofstream(dir / name) << "keep";
    hours_ago(name);
  }
  // Its owner gone here, but just written: a writer that has yet to take its
  // lock, or one in another pid namespace.
  const std::string fresh = ".VtX.ApP." + gone + "-5.tmp";
  std::ofstream(dir / fresh) << "keep";
  // Old, its owner unknown here, but a lock holds it: a live writer
  // elsewhere (another pid namespace, another host).
  const std::string locked = ".VtX.ApP." + gone + "-6.tmp";
  std::ofstream(dir / locked) << "keep";
  hours_ago(locked);
  const int lock = ::open((dir / locked).c_str(), O_RDONLY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  // A link of the pattern is not ours to remove, and never followed.
  const fs::path outside = dir / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "precious") << "keep";
  const std::string link = ".VtX.ApP." + gone + "-1.tmp";
  fs::create_symlink(outside / "precious", dir / link);
  const std::string directory = ".VtX.ApP." + gone + "-2.tmp";
  fs::create_directory(dir / directory);
  // Only the directory the file is written in.
  const std::string below = ".VtX.ApP." + gone + "-3.tmp";
  std::ofstream(outside / below) << "keep";
  std::string foreign;
  if (::geteuid() == 0) {
    // Another user's file, though its process is gone.
    foreign = ".VtX.ApP." + gone + "-4.tmp";
    std::ofstream(dir / foreign) << "keep";
    ASSERT_EQ(::chown((dir / foreign).c_str(), 65534, 65534), 0);
  }

  WriteTheFile();
  ::close(lock);

  std::vector<std::string> expected = kept_files;
  expected.insert(expected.end(), {"VtX.ApP", "outside", link, directory, fresh, locked});
  if (!foreign.empty()) expected.push_back(foreign);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir), expected);
  EXPECT_EQ(Names(outside), (std::vector<std::string>{below, "precious"}));
  std::ifstream in(outside / "precious");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

}  // namespace
