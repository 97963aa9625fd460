// The application file's bytes and the closing screen that follows it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "form/application.h"
#include "form/drawing.h"
#include "form/items.h"
#include "form/keys.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "tests/file_size_limit.h"
#include "tests/golden.h"
#include "tests/test_machine.h"

namespace {

constexpr char kFileName[] = "VtX.ApP";

void WriteTheFile() { WriteApplication(kFileName); }

std::string Bytes(int from, int to) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(c);
  return s;
}

class ApplicationFileTest : public appform_test::TextModeMachine {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "appform-file-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    m.set_dos_directory(dir);
    TextModeMachine::SetUp();
    ItemsClearState();
    NewPalette(TextPalette);
    ReadPalette(TextPalette);
    ClearScreen();
    FillItems();
    DrawFrame();
    DrawForm();
  }
  void TearDown() override {
    pc::Bind(&m);
    DisposePalette(TextPalette);
    ::chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir);
    TextModeMachine::TearDown();
  }

  std::string Path() const { return dir + "/" + kFileName; }
  std::string FileBytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::vector<std::string> DirectoryEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }

  void Press(Word code) {
    KeyEvent.What = 0x10;
    KeyEvent.KeyCode = code;
    HandleKey();
  }
  void Type(const std::string& text) {
    for (char c : text) Press(static_cast<Byte>(c));
  }


  std::string dir;
};

TEST_F(ApplicationFileTest, ThreeItemExample) {
  // Handle, Sex and Real Name, in that order. Fields are changed only after
  // the records are copied into place: GCC 12 -O2 can drop stores made to a
  // record just before an inlined copy of it (see StoreTemplate).
  Item(3) = Item(2);
  Item(2) = Item(4);
  Item(2).Selected = 2;
  Item(1).Value = "Quill";
  ItemCount = 3;
  WriteApplication(kFileName);
  const std::vector<std::uint8_t> expected = {
      0x48, 0x61, 0x6E, 0x64, 0x6C, 0x65, 0x3A, 0x20, 0x51, 0x75, 0x69, 0x6C, 0x6C, 0x0D, 0x0A,
      0x53, 0x65, 0x78, 0x3A, 0x46, 0x65, 0x6D, 0x61, 0x6C, 0x65, 0x0D, 0x0A,
      0x52, 0x65, 0x61, 0x6C, 0x20, 0x4E, 0x61, 0x6D, 0x65, 0x3A, 0x20, 0x0D, 0x0A,
      0x0D, 0x0A};
  EXPECT_EQ(FileBytes(), std::string(expected.begin(), expected.end()));
}

TEST_F(ApplicationFileTest, WholeFormAsTyped) {
  const std::string groups = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";  // 36, the limit
  Type("Quill");
  Press(kbDown);
  Press(kbDown);  // item 2 stays empty
  Press(kbRight);
  Press(kbDown);
  Press(kbRight);
  Press(kbEnter);
  Type("123");
  Press(kbDown);
  Type("9");
  Press(kbDown);
  Type(groups + "!");
  Press(kbDown);
  Press(31);
  for (int c = 127; c <= 181; ++c) Press(static_cast<Word>(c));
  Press(kbDown);
  for (int i = 0; i < 4; ++i) Press(kbRight);  // Coder
  Press(kbDown);
  Type("Pascal");
  Press(kbDown);
  Type("demos");
  Press(kbDown);
  Type("3");
  Press(kbDown);
  for (int c = 182; c <= 226; ++c) Press(static_cast<Word>(c));
  Press(kbDown);
  Type("x");
  Press(kbDown);
  ASSERT_EQ(CurrentItem, 15);

  WriteApplication(kFileName);
  // The example's captions (the job Coder's questions), these answers.
  const std::string expected = appform_golden::ApplicationWith(
      {"Quill", "", "18-25", "Female", "12", "9", groups, "\x1F" + Bytes(127, 181), "Coder", "Pascal", "demos", "3",
       Bytes(182, 226), "x", ""});
  EXPECT_TRUE(appform_golden::Same("the file", expected, FileBytes()));
  EXPECT_EQ(ItemCount, 15);
  EXPECT_EQ(std::string(Item(1).Value.View()), "Quill");
  EXPECT_EQ(Item(9).Selected, 5);
}

TEST_F(ApplicationFileTest, SecondFileReplacesTheFirst) {
  Item(1).Value = "a rather long handle";
  WriteApplication(kFileName);
  Item(1).Value = "Q";
  WriteApplication(kFileName);
  const std::string contents = FileBytes();
  EXPECT_EQ(contents.substr(0, 12), "Handle: Q\r\nR");
  EXPECT_EQ(contents.find("rather"), std::string::npos);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kFileName});
}

TEST_F(ApplicationFileTest, NoItemsGiveJustTheEmptyLine) {
  for (Integer count : {Integer{0}, Integer{-1}}) {
    ItemCount = count;
    WaitRetrace();
    const std::uint64_t before = m.frames_completed();
    WriteApplication(kFileName);
    EXPECT_EQ(FileBytes(), "\r\n") << count;
    // The few DOS calls fit before the first frame ends: 64 fade frames and
    // the scroll's frame are all that pass.
    EXPECT_EQ(m.frames_completed() - before, 65u) << count;
  }
}

TEST_F(ApplicationFileTest, ClosingScreen) {
  ScrollTo(400);  // the exit prompt's page is in view when the file is written
  pc::ConsoleSetTextColor(14);
  struct Frame {
    bool fileWritten;
    std::uint8_t level;
    std::uint16_t start;
    bool closingShown;
  };
  std::vector<Frame> frames;
  m.SetFrameHook([&](pc::Machine& machine) {
    frames.push_back({std::filesystem::exists(Path()), machine.dac()[63].r, machine.shown_start_address(),
                      Text(11, 23, 4) == "File"});
  });
  WriteApplication(kFileName);
  const std::size_t written = frames.size();
  for (const std::uint64_t end = m.frames_completed() + 2; m.frames_completed() < end;) pc::In8(0x3DA);
  m.SetFrameHook(nullptr);

  std::vector<Frame> after;
  for (std::size_t i = 0; i < written; ++i) {
    EXPECT_FALSE(frames[i].closingShown);
    if (frames[i].fileWritten) after.push_back(frames[i]);
  }
  ASSERT_EQ(after.size(), 65u);
  for (int k = 1; k <= 64; ++k) {
    EXPECT_EQ(after[static_cast<std::size_t>(k - 1)].level, 64 - k) << k;
    EXPECT_EQ(after[static_cast<std::size_t>(k - 1)].start, 2000) << k;
  }
  // One dark frame while the page goes back to the top: the scroll written
  // after its retrace shows from the frame after it, with the closing screen.
  EXPECT_EQ(after[64].level, 0);
  ASSERT_EQ(frames.size(), written + 2);
  EXPECT_EQ(frames[written].level, 63);
  EXPECT_EQ(frames[written].start, 0);
  EXPECT_TRUE(frames[written].closingShown);

  // Shown at full brightness at once, on an otherwise empty page.
  for (int i = 0; i < 64; ++i) {
    const auto& e = TextPalette->Entry[i];
    EXPECT_EQ(m.dac()[static_cast<std::size_t>(i)], (pc::DacColor{e[0], e[1], e[2]})) << i;
  }
  // The closing screen's words where the golden final screen has them
  // (rows 23 and 24), in its colours; each row's words from its first
  // letter to its last.
  struct Words {
    int row, first, last;
  };
  std::vector<Words> words;
  for (const int row : {23, 24}) {
    const std::string golden = appform_golden::FinalScreenRow(row);
    const std::size_t first = golden.find_first_not_of(' '), last = golden.find_last_not_of(' ');
    ASSERT_NE(first, std::string::npos) << "row " << row << " of the golden final screen is empty";
    words.push_back({row, static_cast<int>(first) + 1, static_cast<int>(last) + 1});
    EXPECT_EQ(Text(words.back().first, row, static_cast<int>(last - first) + 1), golden.substr(first, last - first + 1))
        << "row " << row;
    for (int c = words.back().first; c <= words.back().last; ++c) {
      EXPECT_EQ(Attr(c, row), appform_golden::FinalScreenAttribute(c, row)) << "column " << c << " row " << row;
    }
  }
  EXPECT_EQ(Char(1, 1), ' ');
  EXPECT_EQ(Attr(1, 1), 7);
  for (int cell = 1; cell < 16000; ++cell) {
    const int col = cell % 80 + 1, row = cell / 80 + 1;
    const bool text = std::any_of(words.begin(), words.end(),
                                  [&](const Words& w) { return row == w.row && col >= w.first && col <= w.last; });
    if (text) continue;
    ASSERT_EQ(Char(col, row), 0) << "col " << col << " row " << row;
    ASSERT_EQ(Attr(col, row), 0) << "col " << col << " row " << row;
  }
  EXPECT_EQ(m.crtc(0x0C), 0);
  EXPECT_EQ(m.crtc(0x0D), 0);
  EXPECT_EQ(m.crtc(0x08), 0);
  // The console's space moved the hardware cursor; the page's own write
  // position is still behind the credit.
  EXPECT_EQ(m.cursor_location(), 1);
  EXPECT_EQ(CursorOffset, (24 - 1) * 80 + 45);
  EXPECT_EQ(m.console_text_attr(), 7);
}

// Puts the form back on screen and the console in another colour, so that
// a closing screen would show.
void PrepareFailedRun() {
  DrawFrame();
  FadeTo(63, TextPalette);
  pc::ConsoleSetTextColor(14);
}

// A failed run ends before the fade: the form stays at full brightness and
// the console keeps its colour.
void ExpectNoClosingScreen(const pc::Machine& m) {
  EXPECT_EQ(m.dac()[63], (pc::DacColor{63, 63, 63}));
  EXPECT_EQ(m.text_memory()[0], 0xDA);
  EXPECT_EQ(m.console_text_attr(), 14);
}

TEST_F(ApplicationFileTest, WriteThatRunsOutOfRoomKeepsTheEarlierFile) {
  Item(1).Value = "first";
  WriteApplication(kFileName);
  const std::string first = FileBytes();
  ASSERT_GT(first.size(), 100u);
  Item(1).Value = "second";
  PrepareFailedRun();
  pc::RunResult result;
  {
    // Like a full disk: the file cannot grow past 100 bytes.
    appform_test::FileSizeLimit limit(100);
    result = m.Run(&WriteTheFile);
  }
  EXPECT_EQ(result.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(FileBytes(), first);
  EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{kFileName});
  ExpectNoClosingScreen(m);
}

TEST_F(ApplicationFileTest, ReadOnlyDirectoryKeepsTheEarlierFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop writes";
  Item(1).Value = "first";
  WriteApplication(kFileName);
  const std::string first = FileBytes();
  Item(1).Value = "second";
  PrepareFailedRun();
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const pc::RunResult result = m.Run(&WriteTheFile);
  EXPECT_EQ(result.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(FileBytes(), first);
  ExpectNoClosingScreen(m);
}

TEST_F(ApplicationFileTest, MissingDirectoryEndsTheRunBeforeTheFade) {
  m.set_dos_directory(dir + "/missing");
  PrepareFailedRun();
  const pc::RunResult result = m.Run(&WriteTheFile);
  EXPECT_EQ(result.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_TRUE(DirectoryEntries().empty());
  ExpectNoClosingScreen(m);
}

}  // namespace
