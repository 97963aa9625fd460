// The Windows console taken for a run and given back as it was, on a
// console of the test's own: every way out restores the modes, code pages
// and cursor once; a console without escape sequences is said so of and
// left as it was; the control events are noted, and those after which the
// system ends the process give the console back at once.
#include "host/terminal/console_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using host::ConsoleEvent;
using host::ConsoleSession;
using host::ConsoleState;

class FakeConsole : public host::ConsoleApi {
 public:
  ConsoleState state;
  bool is_console = true;
  bool has_escape_sequences = true;
  int sets = 0;  // calls that changed something

  bool Get(ConsoleState* out) override {
    *out = state;
    return is_console;
  }
  bool SetInputMode(std::uint32_t mode) override { return Set(&state.input_mode, mode); }
  bool SetOutputMode(std::uint32_t mode) override {
    if (!has_escape_sequences && (mode & host::kConsoleVirtualTerminalProcessing) != 0) return false;
    return Set(&state.output_mode, mode);
  }
  bool SetCodePages(std::uint32_t input, std::uint32_t output) override {
    Set(&state.input_code_page, input);
    return Set(&state.output_code_page, output);
  }
  bool SetCursor(bool visible, std::uint32_t size) override {
    if (state.cursor_visible != visible) ++sets;
    state.cursor_visible = visible;
    return Set(&state.cursor_size, size);
  }

 private:
  bool Set(std::uint32_t* field, std::uint32_t value) {
    if (*field != value) ++sets;
    *field = value;
    return true;
  }
};

// cmd.exe's console as Windows 10 leaves it: line input with echo and Quick
// Edit, code page 850, a visible cursor.
ConsoleState ShellsConsole() {
  ConsoleState s;
  s.input_mode = host::kConsoleProcessedInput | host::kConsoleLineInput | host::kConsoleEchoInput |
                 host::kConsoleMouseInput | host::kConsoleInsertMode | host::kConsoleQuickEditMode |
                 host::kConsoleExtendedFlags;
  s.output_mode = host::kConsoleProcessedOutput | host::kConsoleWrapAtEol;
  s.input_code_page = 850;
  s.output_code_page = 850;
  s.cursor_visible = true;
  s.cursor_size = 25;
  return s;
}

TEST(ConsoleSession, TheRunHasRawKeysEscapeSequencesUtf8AndNoCursor) {
  FakeConsole console;
  console.state = ShellsConsole();
  ConsoleSession session(console);
  std::string error;
  ASSERT_TRUE(session.Enter(&error)) << error;
  const ConsoleState& run = console.state;
  EXPECT_EQ(run.input_mode & (host::kConsoleLineInput | host::kConsoleEchoInput | host::kConsoleQuickEditMode |
                              host::kConsoleMouseInput | host::kConsoleVirtualTerminalInput),
            0u);
  EXPECT_NE(run.input_mode & host::kConsoleProcessedInput, 0u);  // Ctrl+C stays the interrupt
  EXPECT_NE(run.input_mode & host::kConsoleWindowInput, 0u);
  EXPECT_NE(run.input_mode & host::kConsoleExtendedFlags, 0u);   // without it Quick Edit stays on
  EXPECT_NE(run.output_mode & host::kConsoleVirtualTerminalProcessing, 0u);
  EXPECT_EQ(run.output_code_page, host::kCodePageUtf8);
  EXPECT_EQ(run.input_code_page, 850u);
  EXPECT_FALSE(run.cursor_visible);
}

TEST(ConsoleSession, EveryWayOutGivesTheConsoleBackAsItWasOnce) {
  struct Case {
    const char* what;
    std::vector<ConsoleEvent> events;
    bool restored_before_the_end;  // by the event itself
    int caught;
  };
  const Case cases[] = {
      {"the program's end", {}, false, 0},
      {"Ctrl+C", {ConsoleEvent::kCtrlC}, false, 2},
      {"Ctrl+Break", {ConsoleEvent::kCtrlBreak}, false, 21},
      {"Ctrl+C twice", {ConsoleEvent::kCtrlC, ConsoleEvent::kCtrlC}, false, 2},
      {"the console closed", {ConsoleEvent::kClose}, true, 1},
      {"logging off", {ConsoleEvent::kLogoff}, true, 1},
      {"shutting down", {ConsoleEvent::kShutdown}, true, 1},
      {"Ctrl+C, then the console closed", {ConsoleEvent::kCtrlC, ConsoleEvent::kClose}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console;
    console.state = ShellsConsole();
    int sets_entering = 0;
    {
      ConsoleSession session(console);
      std::string error;
      ASSERT_TRUE(session.Enter(&error));
      sets_entering = console.sets;
      // Modes, the output's code page and the cursor's visibility.
      EXPECT_EQ(sets_entering, 4);
      for (ConsoleEvent e : c.events) session.OnEvent(e);
      EXPECT_EQ(session.caught(), c.caught);
      EXPECT_EQ(console.state == ShellsConsole(), c.restored_before_the_end);
      const int sets_before_the_end = console.sets;
      session.Restore();
      EXPECT_EQ(console.state, ShellsConsole());
      // Given back once: the changes made undone, nothing more.
      EXPECT_EQ(console.sets, 2 * sets_entering);
      if (c.restored_before_the_end) {
        EXPECT_EQ(sets_before_the_end, console.sets);
      }
    }
    EXPECT_EQ(console.sets, 2 * sets_entering);  // and the session's end does nothing again
  }
}

TEST(ConsoleSession, AConsoleWithoutEscapeSequencesOrNoneIsLeftAsItWas) {
  struct Case {
    const char* what;
    bool is_console, has_escape_sequences;
    std::string message;
  };
  const Case cases[] = {
      {"before Windows 10", true, false,
       "this console cannot show escape sequences (virtual terminal processing, Windows 10 and later)"},
      {"no console", false, true, "standard input and output are not a console"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeConsole console;
    console.state = ShellsConsole();
    console.is_console = c.is_console;
    console.has_escape_sequences = c.has_escape_sequences;
    {
      ConsoleSession session(console);
      std::string error;
      EXPECT_FALSE(session.Enter(&error));
      EXPECT_EQ(error, c.message);
      EXPECT_FALSE(session.entered());
    }
    EXPECT_EQ(console.state, ShellsConsole());
    EXPECT_EQ(console.sets, 0);
  }
}

}  // namespace
