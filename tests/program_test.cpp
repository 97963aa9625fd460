// The exit prompt and the program's main block run in-process on the
// modelled PC, where the table, the heap and the registers can be looked at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/exit_prompt.h"
#include "app/keyboard.h"
#include "app/program.h"
#include "form/drawing.h"
#include "form/items.h"
#include "form/keys.h"
#include "host/headless/harness.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/display.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "tests/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

host::Script Parse(const std::string& text) {
  host::Script script;
  host::ScriptError error;
  EXPECT_TRUE(host::ParseScript(text, &script, &error)) << "line " << error.line << ": " << error.message;
  return script;
}

void Press(Word code) {
  KeyEvent.KeyCode = code;
  HandleKey();
}

// The form as the main loop leaves it when Esc ends it: "Quill" typed into
// item 1, "18-25" chosen on item 3, which has the focus.
void SetUpForm() {
  KeyboardClearState();
  TextScreenClearState();
  PaletteClearState();
  ItemsClearState();
  SetVideoMode(3);
  ClearScreen();
  FillItems();
  DrawFrame();
  DrawForm();
  for (char c : std::string("Quill")) Press(static_cast<Word>(0x1000 | static_cast<unsigned char>(c)));
  Press(kbDown);
  Press(kbDown);
  Press(kbRight);
  Press(0x011B);
}

bool SameItem(const FormItem& a, const FormItem& b) {
  for (int i = 0; i < 6; ++i) {
    if (a.Options[i].X != b.Options[i].X || a.Options[i].Y != b.Options[i].Y ||
        a.Options[i].Text.View() != b.Options[i].Text.View()) {
      return false;
    }
  }
  return a.OptionCount == b.OptionCount && a.Selected == b.Selected && a.Caption.View() == b.Caption.View() &&
         a.Value.View() == b.Value.View() && a.MaxLength == b.MaxLength && a.InputX == b.InputX &&
         a.InputY == b.InputY && a.CaptionX == b.CaptionX && a.CaptionY == b.CaptionY && a.Kind == b.Kind;
}

FormItem g_before[kMaxItems];
FormItem g_after[kMaxItems];
Integer g_count_after, g_current_after;
std::vector<int> g_results;

void CopyTable(FormItem* to) {
  for (int k = 0; k < kMaxItems; ++k) to[k] = Items[k];
}

void PromptOnce() {
  g_results.clear();
  SetUpForm();
  CopyTable(g_before);
  g_results.push_back(AskMakeFile());
  CopyTable(g_after);
  g_count_after = ItemCount;
  g_current_after = CurrentItem;
  pc::Halt(0);
}

void PromptTwice() {
  g_results.clear();
  SetUpForm();
  g_results.push_back(AskMakeFile());
  g_results.push_back(AskMakeFile());
  pc::Halt(0);
}

// Row 37 from column 18, with the mark on choice `selected`. The blanks
// between the parts are never written: they keep the cleared page's 0.
std::string PromptRow(int selected) {
  std::string row = std::string("Make the app file:") + '\0' + '\0' + "[ ]Yes" + '\0' + '\0' + "[ ]No" + '\0' +
                    '\0' + "[ ]Abort";
  const std::size_t marks[] = {21, 29, 36};
  row[marks[selected - 1]] = static_cast<char>(0xFB);
  return row;
}

std::string TextAt(const pc::Machine& m, int column, int row, std::size_t length) {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) {
    s += static_cast<char>(m.text_memory()[2 * ((row - 1) * 80 + (column - 1) + static_cast<int>(i))]);
  }
  return s;
}

TEST(ExitPromptTest, KeysAndTheirAnswers) {
  // The prompt starts within frame 1, so its scroll step i polls right after
  // frame i completes, when keys pressed then are there; keys from frame 201
  // on reach the wait for Enter.
  struct Case {
    const char* script;
    int answer;  // 0: the prompt is still waiting when the script ends
  };
  const Case cases[] = {
      {"frames 201\nkey Enter\nsettle\n", 1},
      {"frames 201\nkey Right\nkey Enter\nsettle\n", 2},
      {"frames 201\nkey Right\nkey Right\nkey Right\nkey Enter\nsettle\n", 3},  // Right on Abort stays
      {"frames 201\nkey Left\nkey Enter\nsettle\n", 1},                         // Left on Yes stays
      {"frames 201\nkey Right\nkey Right\nkey Left\nkey CtrlM\nsettle\n", 2},
      {"frames 201\nkey KpEnter\nsettle\n", 1},
      // Keys the form knows but a one-item table of choices ignores.
      {"frames 201\nkey Right\nkey Up\nkey Down\nkey Tab\nkey Backspace\ntype x\nkey Enter\nsettle\n", 2},
      // A choice made during the scroll counts.
      {"frames 50\nkey Right\nframes 151\nkey Enter\nsettle\n", 2},
      // Enter as the last scroll step's event ends the prompt at once ...
      {"frames 200\nkey Enter\nsettle\n", 1},
      {"frames 150\nkey Right\nframes 50\nkey Enter\nsettle\n", 2},
      // ... any earlier one is overwritten by the next poll.
      {"frames 199\nkey Enter\nframes 20\n", 0},
      {"key Enter\nframes 220\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    pc::Machine m;
    host::HeadlessOptions options;
    options.script = Parse(c.script);
    const host::HeadlessResult result = host::RunHeadless(m, &PromptOnce, options);
    if (c.answer == 0) {
      EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped);
      EXPECT_TRUE(g_results.empty());
      EXPECT_EQ(TextAt(m, 18, 37, 43), PromptRow(1));
      continue;
    }
    EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kExited);
    ASSERT_EQ(g_results.size(), 1u);
    EXPECT_EQ(g_results[0], c.answer);

    // The table is back as it was, whatever the answer.
    for (int k = 0; k < kMaxItems; ++k) EXPECT_TRUE(SameItem(g_before[k], g_after[k])) << "item " << k + 1;
    EXPECT_EQ(g_count_after, 15);
    EXPECT_EQ(g_current_after, 3);
    // The prompt page stays in view with the prompt on it; the cursor is
    // back on the focused item's mark, on the form page.
    EXPECT_EQ((m.crtc(0x0C) << 8) | m.crtc(0x0D), 2000);
    EXPECT_EQ(m.crtc(0x08), 0);
    EXPECT_EQ(TextAt(m, 18, 37, 43), PromptRow(c.answer));
    EXPECT_EQ(m.cursor_location(), 6 * 80 + 19);
    EXPECT_EQ(TextAt(m, 15, 5, 6), "Quill.");
  }
}

TEST(ExitPromptTest, ThePromptItemIsComposedInTheTemplate) {
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = Parse("frames 201\nkey Right\nkey Enter\nsettle\n");
  host::RunHeadless(m, &PromptOnce, options);
  ASSERT_EQ(g_results, std::vector<int>{2});
  // It keeps what the table's last item left in the template, the six job
  // texts and the limit among them, with the prompt's own fields over them.
  EXPECT_EQ(ItemTemplate.Kind, 'S');
  EXPECT_EQ(ItemTemplate.Caption, "Make the app file:");
  EXPECT_EQ(ItemTemplate.OptionCount, 3);
  EXPECT_EQ(ItemTemplate.Selected, 1);
  EXPECT_EQ(Option(ItemTemplate, 3).Text, "Abort");
  EXPECT_EQ(Option(ItemTemplate, 4).Text, "Cracker");
  EXPECT_EQ(ItemTemplate.MaxLength, 45);
  EXPECT_EQ(KeyEvent.CharCode(), 13);
}

TEST(ExitPromptTest, OpensWithYesSelectedEveryTime) {
  pc::Machine m;
  host::HeadlessOptions options;
  options.script = Parse("frames 201\nkey Right\nkey Right\nkey Enter\nsettle\nkey Enter\nsettle\n");
  host::RunHeadless(m, &PromptTwice, options);
  EXPECT_EQ(g_results, (std::vector<int>{3, 1}));
}

// ---- The whole program ------------------------------------------------------

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "program_test.XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The DAC as BIOS mode 3 leaves it, which is what the program finds at start.
std::vector<pc::DacColor> DefaultTextColours() {
  pc::Machine fresh;
  return {fresh.dac().begin(), fresh.dac().begin() + 64};
}

TEST(ProgramTest, GivesBackBothPaletteBuffers) {
  pc::Machine m;
  std::size_t intro_heap = 0, form_heap = 0;
  host::HeadlessOptions options;
  options.script = Parse("settle\nkey Space\nsettle\nkey Esc\nsettle\nkey Right\nkey Enter\nsettle\n");
  options.on_frame = [&](pc::Machine& machine) {
    if (machine.video_mode() == 0x13) intro_heap = machine.heap_in_use();
    if (machine.video_mode() == 3 && machine.last_frame_empty_key_polls() > 0) form_heap = machine.heap_in_use();
  };
  const host::HeadlessResult result = host::RunHeadless(m, &ProgramMain, options);
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kExited);
  EXPECT_EQ(result.run.exit_code, 0);
  // The intro holds its picture descriptor and palette and TextPalette; the
  // form adds FlashPalette. At the end only the intro's blocks are left.
  ASSERT_GT(form_heap, intro_heap);
  EXPECT_EQ(m.heap_in_use(), intro_heap - (form_heap - intro_heap));
  // No in this deliverable: the mode set cleared the page and put the view
  // on row 1; the colours are those of the start.
  EXPECT_EQ((m.crtc(0x0C) << 8) | m.crtc(0x0D), 0);
  EXPECT_EQ(TextAt(m, 1, 1, 80), std::string(80, ' '));
  EXPECT_EQ(std::vector<pc::DacColor>(m.dac().begin(), m.dac().begin() + 64), DefaultTextColours());
}

TEST(ProgramTest, AFailedWriteEndsOnThePromptPageAndKeepsTheOldFile) {
  TempDir dir;
  const std::string old_file = "an earlier application\r\n\r\n";
  std::ofstream(dir.path / "VtX.ApP", std::ios::binary) << old_file;

  pc::Machine m;
  host::HeadlessOptions options;
  options.dos_directory = dir.path.string();
  options.script = Parse("settle\nkey Space\nsettle\ntype Quill\nkey Esc\nsettle\nkey Enter\nsettle\n");

  // A file-size limit makes the new file's writes fail as on a full disk.
  host::HeadlessResult result;
  {
    appform_test::FileSizeLimit limit(40);
    result = host::RunHeadless(m, &ProgramMain, options);
  }

  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kRunError);
  EXPECT_EQ(result.run.exit_code, 101);
  EXPECT_EQ(result.run.message, "Runtime error 101");
  EXPECT_EQ(ReadFile(dir.path / "VtX.ApP"), old_file);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  // No fade-out, no closing screen, no colour restore: the prompt page at
  // full brightness.
  EXPECT_EQ((m.crtc(0x0C) << 8) | m.crtc(0x0D), 2000);
  EXPECT_EQ(TextAt(m, 18, 37, 43), PromptRow(1));
  EXPECT_EQ(std::vector<pc::DacColor>(m.dac().begin(), m.dac().begin() + 64), DefaultTextColours());
}

}  // namespace
