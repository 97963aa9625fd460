// What a screen reader is told: the program run on keys, the words read off
// the text page it leaves.
#include "host/common/screen_words.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/program.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "tests/e2e_util.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;

host::ScreenWords WordsAfter(const std::string& script) {
  const std::string pattern = appform_test::MakeTemporaryDirectory("screen_words_test").string();
  EXPECT_FALSE(pattern.empty());
  host::HeadlessOptions options;
  host::ScriptError error;
  EXPECT_TRUE(host::ParseScript(script, &options.script, &error)) << error.line << ": " << error.message;
  options.dos_directory = pattern;
  pc::Machine machine;
  host::RunHeadless(machine, &ProgramMain, options);
  fs::remove_all(pattern);
  return host::WordsOnScreen(machine);
}

#define TO_THE_ARTIST "key Right\nkey Right\nkey Right\nkey Right\nkey Right\n"

struct Case {
  const char* keys;  // after the form has come up
  host::ScreenStage stage;
  const char* words;
};

TEST(ScreenWordsTest, SaysTheFieldUnderTheCursorAsWhatItMeans) {
  using S = host::ScreenStage;
  const Case cases[] = {
      {"", S::kForm, "Handle: empty"},
      // Two questions share the row; only the one with the cursor is said,
      // the answer without the dots of its area.
      {"type Quill\n", S::kForm, "Handle: Quill"},
      {"type J. Doe.\n", S::kForm, "Handle: J. Doe."},
      {"key Down\n", S::kForm, "Real Name: empty"},
      {"key Down\nkey Down\nkey Right\n", S::kForm, "Age: <18, 18-25 selected, >25"},
      {"key Down\nkey Down\nkey Down\nkey Right\n", S::kForm, "Sex: Male, Female selected"},
      {"key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n" TO_THE_ARTIST, S::kForm,
       "Job: Courier, Sysop, Supplier, Cracker, Coder, Artist selected"},
      // The job's questions, spaces before the colon and all, said once.
      {"key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n" TO_THE_ARTIST "key Down\n"
       "type cp437 \xC3\xA9\n",
       S::kForm, "What type of art (VGA,ANSi): cp437 \xC3\xA9"},
      {"key Esc\n", S::kPrompt, "Make the app file: Yes selected, No, Abort"},
      {"key Esc\nsettle\nkey Right\n", S::kPrompt, "Make the app file: Yes, No selected, Abort"},
      {"key Esc\nsettle\nkey Right\nkey Right\nkey Enter\n", S::kForm, "Handle: empty"},
      // The cursor stands on a blank row: the whole screen is said.
      {"key Esc\nsettle\nkey Enter\n", S::kClosing,
       "File created succesefuly, send it to one of the members! Coded by Kelvor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const host::ScreenWords got = WordsAfter(appform_e2e::kToTheForm + c.keys + "settle\n");
    EXPECT_EQ(host::StageName(got.stage), std::string(host::StageName(c.stage)));
    EXPECT_EQ(got.words, c.words);
  }
}

TEST(ScreenWordsTest, TheIntroIsAStageWithoutText) {
  const host::ScreenWords got = WordsAfter("settle\n");
  EXPECT_EQ(got.stage, host::ScreenStage::kIntro);
  EXPECT_EQ(got.words, "");
}

}  // namespace
