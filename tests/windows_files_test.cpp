// The DOS file service on Windows' file system: an earlier file's
// attributes carried over to the file that replaces it, read-only ones
// included; the faults' DOS error numbers; names beyond the ANSI code page;
// and the temporary files that killed runs left behind.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// The program's names are UTF-8.
std::string Utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// FILE_ATTRIBUTE_NORMAL and the archive bit stay outside this mask, so a plain file compares as 0
// whether or not Windows marks it for archiving.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Each test gets a new directory and its own machine. Binding the machine is what lets the free
// pc:: file calls in WriteTheFile reach the directory set on it.
class WindowsFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = appform_test::MakeTemporaryDirectory("appform-windows-files");
    ASSERT_FALSE(dir.empty());
    m.set_dos_directory(Utf8(dir));
    pc::Bind(&m);
  }
  void TearDown() override {
    // Unbound first, so that the pointer does not outlive m.
    pc::Bind(nullptr);
    // Windows' DeleteFileW refuses a read-only file, and the attribute test leaves such files
    // behind, so the attributes are cleared before the tree is removed.
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir);
  }
  // Runs create, write and close, and returns the first nonzero DOS error, or 0 when all three
  // succeed. The close counts too, since a fault may show only there.
  int WriteTheFile(const char* text = "new\r\n") {
    pc::TextFile f;
    if (const int error = pc::FileCreate(f, "VtX.ApP", 7); error != 0) return error;
    if (const int error = pc::FileWrite(f, text, static_cast<int>(std::char_traits<char>::length(text)));
        error != 0) {
      return error;
    }
    return pc::FileClose(f);
  }
  // Binary mode keeps CR LF as stored. A file that cannot be opened reads as an empty string.
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Sorted, because directory iteration has no promised order. Temporary files left in the
  // directory show up here as well.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
  }
  pc::Machine m;
  fs::path dir;
};

// A missing file gives INVALID_FILE_ATTRIBUTES, which has every bit set; no case below expects all
// three kept bits, so it cannot pass for a match.
DWORD AttributesOf(const fs::path& p) { return GetFileAttributesW(p.c_str()); }

TEST_F(WindowsFilesTest, AReplacedFileKeepsItsAttributesAndANewOneIsPlain) {
  struct Case {
    const char* what;
    bool earlier;
    DWORD attributes;
  };
  const Case cases[] = {
      {"earlier plain", true, FILE_ATTRIBUTE_NORMAL},
      {"earlier read-only", true, FILE_ATTRIBUTE_READONLY},
      {"earlier hidden", true, FILE_ATTRIBUTE_HIDDEN},
      {"earlier read-only and hidden", true, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
      {"no earlier file", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "VtX.ApP";
    // The cases share one directory, so the file of the case before must go, its read-only bit
    // first.
    if (fs::exists(file)) {
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      fs::remove(file);
    }
    if (c.earlier) {
      // The unnamed stream closes at the end of this statement. The attributes come after it, as a
      // read-only file could not be opened for writing.
      std::ofstream(file) << "old";
      ASSERT_TRUE(SetFileAttributesW(file.c_str(), c.attributes));
    }
    ASSERT_EQ(WriteTheFile(), 0);
    EXPECT_EQ(Read(file), "new\r\n");
    // For the read-only and hidden case both sides are 1 | 2 = 3; for FILE_ATTRIBUTE_NORMAL (0x80)
    // the mask leaves 0.
    EXPECT_EQ(AttributesOf(file) & kKeptAttributes, c.attributes & kKeptAttributes);
    // The exact list also shows that no temporary file remains and that the name keeps its mixed
    // case.
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"VtX.ApP"});
  }
}

TEST_F(WindowsFilesTest, FaultsGiveThePosixSidesDosErrorNumbers) {
  struct Case {
    const char* what;
    fs::path directory;  // relative to the test's
    bool directory_in_the_way;
    int expected;
  };
  const Case cases[] = {
      {"a directory of the file's name: access denied", ".", true, 5},
      {"a missing directory: path not found", "missing", false, 3},
      {"a missing directory's child: path not found", "missing/deeper", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path where = dir / c.directory;
    m.set_dos_directory(Utf8(where));
    if (c.directory_in_the_way) fs::create_directory(where / "VtX.ApP");
    EXPECT_EQ(WriteTheFile(), c.expected);
    if (c.directory_in_the_way) {
      // The failed write must leave the directory in its way as it was, with nothing put inside.
      EXPECT_TRUE(fs::is_directory(where / "VtX.ApP"));
      EXPECT_TRUE(fs::is_empty(where / "VtX.ApP"));
      fs::remove(where / "VtX.ApP");
    }
    // With the obstacle gone, an empty directory proves that no temporary file stayed and that the
    // missing directories were not created.
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

TEST_F(WindowsFilesTest, ADirectoryNamedBeyondTheAnsiCodePageIsWrittenIn) {
  // Cyrillic, Greek and a letter outside the Basic Multilingual Plane.
  const fs::path named = dir / fs::path(std::u8string(u8"Bewerbung \u0416\u03a9 \U0001F600"));
  ASSERT_TRUE(fs::create_directory(named));
  m.set_dos_directory(Utf8(named));
  ASSERT_EQ(WriteTheFile(), 0);
  // Read back through the wide path, so the file must be in this very directory and not in one
  // with a garbled name.
  EXPECT_EQ(Read(named / "VtX.ApP"), "new\r\n");
}

// A process that has ended, and its number.
DWORD GonePid() {
  // An array and not a literal pointer, because CreateProcessW may write to its command line.
  wchar_t command[] = L"cmd.exe /c exit 0";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process)) {
    // Stands for failure; the caller asserts that it got another number.
    return 0;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return process.dwProcessId;
}

// Moves the file's last write time back by the given seconds. A failed ASSERT here leaves only
// this function, not the calling test.
void Age(const fs::path& p, int seconds) {
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  // FILETIME counts steps of 100 ns, 10,000,000 a second. An hour is 36,000,000,000 steps, more
  // than 32 bits hold, hence the subtraction on the joined 64-bit value.
  t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10'000'000;
  FILETIME then{t.LowPart, t.HighPart};
  EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &then));
  CloseHandle(h);
}

// Each of fresh, held and other differs from stale in one respect: its age, an open handle, or the
// file it belongs to. Writing VtX.ApP must therefore remove stale alone.
TEST_F(WindowsFilesTest, OnlyOldTemporaryFilesOfGoneWritersThatNobodyHoldsAreRemoved) {
  const DWORD gone = GonePid();
  ASSERT_NE(gone, 0u);
  const std::wstring stale = L".VtX.ApP." + std::to_wstring(gone) + L"-0.tmp";
  const std::wstring fresh = L".VtX.ApP." + std::to_wstring(gone) + L"-1.tmp";
  const std::wstring held = L".VtX.ApP." + std::to_wstring(gone) + L"-2.tmp";
  const std::wstring other = L".Other.txt." + std::to_wstring(gone) + L"-0.tmp";
  for (const std::wstring& name : {stale, fresh, held, other}) std::ofstream(dir / name) << "partial";
  // Done after the contents are written, since writing would set the time to now again; fresh is
  // left out and stays young.
  for (const std::wstring& name : {stale, held, other}) Age(dir / name, 3600);
  // A writer alive somewhere holds its file open and does not share its
  // deletion.
  HANDLE holder =
      CreateFileW((dir / held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ASSERT_EQ(WriteTheFile(), 0);
  // Held open throughout the write, and closed before TearDown has to delete the file.
  CloseHandle(holder);
  std::vector<std::wstring> expected = {L"VtX.ApP", fresh, held, other};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);
}

}  // namespace
