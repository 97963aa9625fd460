// The members' reader: the form's table as the program describes it, the
// checks of an application file, the data made of it, and --read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/program.h"
#include "form/form_description.h"
#include "form/items.h"
#include "host/common/front_end.h"
#include "host/common/showing.h"
#include "host/headless/text_dump.h"
#include "host/headless/harness.h"
#include "host/reader/application_file.h"
#include "host/reader/formats.h"
#include "host/reader/reader.h"
#include "main/run.h"
#include "tests/golden.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace host::reader;

// The example's application file (tests/golden/).
const std::string& Example() { return appform_golden::ApplicationFile(); }

// Only the first occurrence is changed. When the sought text is absent the expectation fails and
// names it, and replace then throws std::out_of_range at npos, so a case never goes on with an
// unaltered file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The test framework builds a new fixture for each test, so the table is described afresh before
// every test body.
class ReaderTest : public ::testing::Test {
 protected:
  const FormTable table_ = DescribeForm();

  // For files that must be accepted: a refusal fails the test with the line and message the parser
  // gave, but the application is still returned and the test goes on.
  Application Parse(const std::string& bytes) {
    Application a;
    FileError error;
    EXPECT_TRUE(ParseApplication(table_, bytes, &a, &error)) << error.line << ": " << error.message;
    return a;
  }
};

TEST_F(ReaderTest, TheTableIsTheProgramsAndTheProgramIsLeftAsItWas) {
  // An assertion, not an expectation, because the checks below index up to question 14.
  ASSERT_EQ(table_.questions.size(), 15u);
  EXPECT_EQ(table_.questions[0].caption, "Handle:");
  EXPECT_EQ(table_.questions[0].max_length, 20);
  EXPECT_EQ(table_.questions[2].choices, (std::vector<std::string>{"<18", "18-25", ">25"}));
  EXPECT_EQ(table_.questions[7].max_length, 56);
  EXPECT_EQ(table_.questions[8].choices,
            (std::vector<std::string>{"Courier", "Sysop", "Supplier", "Cracker", "Coder", "Artist"}));
  // A question can run over several lines of the form, and its later lines have a caption of
  // blanks and a colon only. Columns has to give such a line a name of its own.
  EXPECT_EQ(table_.questions[14].caption, std::string(21, ' ') + ":");
  // Indexes count from 0: the answer to question 8 decides which captions questions 9, 10 and 11
  // carry.
  EXPECT_EQ(table_.job_choice, 8);
  EXPECT_EQ(table_.job_questions, (std::vector<int>{9, 10, 11}));
  ASSERT_EQ(table_.job_captions.size(), 3u);
  // The first index picks the job question, the second the job. So [1][4] is question 10 as put to
  // choice 4 of the job list, "Coder".
  EXPECT_EQ(table_.job_captions[1][4], "What do u code (demos,appz):");
  // 31 is 0x1F, the lowest byte taken in an answer. That is why the refusal cases below use a tab
  // (9) and an escape (27), both under it.
  EXPECT_EQ(table_.lowest_typed, 31);

  // A form in the middle of being filled in keeps its answers.
  ItemsClearState();
  FillItems();
  // DescribeForm works beside the same global items a user fills in. These values are set by hand
  // so that any trace it left in a text, a selection or the current item would show below.
  Item(2).Value = "Jane";
  Item(9).Selected = 5;
  CurrentItem = 7;
  const FormTable again = DescribeForm();
  EXPECT_EQ(again.questions.size(), 15u);
  EXPECT_TRUE(Item(2).Value == "Jane");
  EXPECT_EQ(Item(9).Selected, 5);
  EXPECT_EQ(CurrentItem, 7);
  // The items are global to the process, so they are cleared again for the tests that run after
  // this one.
  ItemsClearState();
}

TEST_F(ReaderTest, ReadsTheExampleAndTheKeysThatMakeIt) {
  const Application a = Parse(Example());
  ASSERT_EQ(a.answers.size(), 15u);
  EXPECT_EQ(a.answers[0].text, "Quill");
  EXPECT_EQ(a.answers[2].text, "18-25");
  // The choice is the index within the question's choices: of "<18", "18-25" and ">25", the picked
  // one is number 1.
  EXPECT_EQ(a.answers[2].choice, 1);
  EXPECT_EQ(a.answers[8].text, "Coder");
  // The caption kept with the answer is the one for the picked job, not a fixed one for question
  // 9.
  EXPECT_EQ(a.answers[9].caption, "What language do u code in :");
  EXPECT_EQ(a.answers[14].text, "masters of the scene");
  // Writing the parsed answers back gives the same bytes, so parsing loses nothing the file holds.
  EXPECT_EQ(FileBytes(table_, a), Example());

  const auto keys = KeysFor(table_, a);
  // One list of keys for each screen the program waits on: the first gets past the intro, the
  // second fills in the form.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], (std::vector<std::uint16_t>{0x3920}));  // Space ends the intro
  // "Quill", Down, "Jane Doe", Down, Right (18-25), Down, Down (Male), "5" ...
  const std::vector<std::uint16_t> start = {0x1051, 0x1675, 0x1769, 0x266C, 0x266C, 0x5000, 0x244A};
  // Each word has the scan code in its high byte and the character in its low byte: 0x1051 is the
  // Q key giving 'Q' (0x51). Down has no character, so its low byte is 0.
  EXPECT_TRUE(std::equal(start.begin(), start.end(), keys[1].begin()));
  // 14 moves lead through 15 questions; no Down follows the last one.
  EXPECT_EQ(std::count(keys[1].begin(), keys[1].end(), 0x5000), 14);
  // A choice is reached from the first one by a Right for each step, so the count is the choice's
  // index: 1 for "18-25", 4 for "Coder", and none for "Male".
  EXPECT_EQ(std::count(keys[1].begin(), keys[1].end(), 0x4D00), 1 + 4);  // 18-25, Coder
  EXPECT_EQ(LongestFile(table_), 708u);
  // A byte that no key is looked up for goes in as the bare character with scan code 0, the word
  // that Alt and the keypad digits give.
  EXPECT_EQ(KeyWordForByte(0x1F), 0x001F);
  EXPECT_EQ(KeyWordForByte(0x82), 0x0082);
}

// Each case spoils a good file in one place and expects both the line blamed and part of the
// message, so a refusal for some other reason does not pass.
TEST_F(ReaderTest, RefusesWhatTheFormCannotHaveWritten) {
  const std::string& ok = Example();
  struct Case {
    std::string bytes;
    std::size_t line;
    const char* message_part;
  };
  const Case cases[] = {
      {Replaced(ok, "Handle:", "Handel:"), 1, "does not begin with 'Handle:', the form's question there"},
      {Replaced(ok, "Handle: ", "Handle:"), 1, "'Handle:' is not followed by ' ', as the form writes it"},
      {Replaced(ok, "Age:18-25", "Age:19"), 3, "'Age:' is given '19', which is not one of its choices ('<18', '18-25' or '>25')"},
      {Replaced(ok, "Age:18-25", "Age: 18-25"), 3, "is given ' 18-25'"},
      {Replaced(ok, "Job:Coder", "Job:Lamer"), 9, "'Job:' is given 'Lamer'"},
      {Replaced(ok, "What language do u code in :", "What can u supply          :"), 10,
       "'What can u supply          :' is the question for 'Supplier', but the job picked is 'Coder', whose "
       "question is 'What language do u code in :'"},
      {Replaced(ok, "Quill", std::string(21, 'Q')), 1, "the answer to 'Handle:' has 21 characters, more than the 20"},
      {Replaced(ok, "Years of BBSing: 5", "Years of BBSing: 123"), 5, "has 3 characters, more than the 2"},
      {Replaced(ok, "Jane Doe", "Jane\tDoe"), 2, "holds the character \\t, which no key types into the form"},
      {Replaced(ok, "Jane Doe", std::string("Jane\x1B[2JDoe")), 2, "holds the character \\x1b"},
      {Replaced(ok, "Kelvor\r\n", "Kelvor\n"), 8, "ends in LF without CR"},
      {Replaced(ok, "Quill", "Qu\rill"), 1, "a CR within the line"},
      {ok.substr(0, ok.find("Job:")), 9, "the file ends before the line of 'Job:'"},
      {ok.substr(0, ok.size() - 2), 16, "the empty line that ends the file is missing"},
      {ok.substr(0, ok.size() - 1), 16, "the line has no end (CR LF)"},
      {ok + "\x1A", 17, "1 byte after the empty line that ends the file"},
      {ok + "\r\n\r\n", 17, "4 bytes after"},
      {Replaced(ok, "\r\n\r\n", "\r\nmore\r\n"), 16, "the line is 'more', where the form ends its file with an empty line"},
      {"", 1, "the file ends before the line of 'Handle:'"},
  };
  for (const Case& c : cases) {
    Application a;
    FileError error;
    EXPECT_FALSE(ParseApplication(table_, c.bytes, &a, &error)) << c.message_part;
    EXPECT_EQ(error.line, c.line) << c.message_part;
    EXPECT_NE(error.message.find(c.message_part), std::string::npos) << error.message;
  }
}

TEST_F(ReaderTest, ColumnsHoldEveryJobsQuestionsOnce) {
  const std::vector<Column> columns = Columns(table_);
  std::vector<std::string> names;
  for (const Column& c : columns) names.push_back(c.name);
  // Nine questions, six jobs of three questions less the two that repeat
  // the Cracker's "Your expiriences", and the three lines of the last one.
  ASSERT_EQ(names.size(), 9u + 16u + 3u);
  // Column names are the captions without the closing colon and the blanks before it.
  EXPECT_EQ(names[0], "Handle");
  EXPECT_EQ(names[8], "Job");
  EXPECT_EQ(names[9], "How much u courier a week");
  EXPECT_EQ(names[18], "How good are u");
  // Jobs follow in the order of the choices, each adding only names not seen yet. Courier, Sysop
  // and Supplier take 9 to 17 and Cracker 18 to 20. Coder and Artist share column 20, so they add
  // two each: 21 and 22, then 23 and 24.
  EXPECT_EQ(names[20], "Your expiriences (years...)");
  EXPECT_EQ(names[21], "What language do u code in");
  EXPECT_EQ(names[24], "How many arts a week");
  EXPECT_EQ(names[25], "Why do u want to join");
  // A line with a blank caption takes the name of the question it continues, numbered from 2, so
  // that every column name stays distinct.
  EXPECT_EQ(names[26], "Why do u want to join (2)");
  EXPECT_EQ(names[27], "Why do u want to join (3)");
}

// Runs a writer in the order it needs: Begin once, Add for each file, End once. Their pieces
// joined make the whole output, including the brackets and separators that depend on how many
// files there were.
std::string Print(const FormTable& table, Format format, const std::vector<NamedApplication>& files) {
  DataWriter writer(table, format);
  std::string out = writer.Begin();
  for (const NamedApplication& f : files) out += writer.Add(f);
  return out + writer.End();
}

TEST_F(ReaderTest, TheExampleAsCsvJsonAndText) {
  const NamedApplication example{"docs/VtX.ApP", Parse(Example())};
  const std::string csv = Print(table_, Format::kCsv, {example});
  // The header lists the columns of all jobs whatever the files hold. The name with a comma in it
  // is quoted like any other field.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "file,Handle,Real Name,Age,Sex,Years of BBSing,Years of tradeing,Other groups you are member of,"
            "References,Job,How much u courier a week,Can u call 4 free,Can u call LD,Board / site name,"
            "Board number / IP addr,Number of nodes/users/gigs,What can u supply,How much can u supply,"
            "How do u supply,How good are u,How fast are u,Your expiriences (years...),What language do u code in,"
            "\"What do u code (demos,appz)\",\"What type of art (VGA,ANSi)\",How many arts a week,"
            "Why do u want to join,Why do u want to join (2),Why do u want to join (3)");
  // Every row has all the columns. For a Coder, columns 9 to 19 stay empty, which gives the 12
  // commas after "Coder". "4 years" comes before the language, although the form asks for it last,
  // because its column was first made for the Cracker.
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
            "docs/VtX.ApP,Quill,Jane Doe,18-25,Male,5,3,none yet,Kelvor,Coder,,,,,,,,,,,,4 years,C and assembler,"
            "demos and intros,,,I want to code with the best,and learn from the,masters of the scene\r\n");

  // Unlike a CSV row, an object leaves out the questions of the other jobs. Its keys still come in
  // column order.
  EXPECT_EQ(Print(table_, Format::kJson, {example}),
            "[\n{\"file\": \"docs/VtX.ApP\", \"Handle\": \"Quill\", \"Real Name\": \"Jane Doe\", \"Age\": \"18-25\", "
            "\"Sex\": \"Male\", \"Years of BBSing\": \"5\", \"Years of tradeing\": \"3\", "
            "\"Other groups you are member of\": \"none yet\", \"References\": \"Kelvor\", \"Job\": \"Coder\", "
            "\"Your expiriences (years...)\": \"4 years\", \"What language do u code in\": \"C and assembler\", "
            "\"What do u code (demos,appz)\": \"demos and intros\", "
            "\"Why do u want to join\": \"I want to code with the best\", "
            "\"Why do u want to join (2)\": \"and learn from the\", "
            "\"Why do u want to join (3)\": \"masters of the scene\"}\n]\n");
  EXPECT_EQ(Print(table_, Format::kJson, {}), "[]\n");

  // The same file is given twice to show what stands between two applications.
  const std::string text = Print(table_, Format::kText, {example, example});
  // A search back from position 0 can match only at the start, so a result of 0 means the output
  // begins with this text.
  EXPECT_EQ(text.rfind("docs/VtX.ApP\n"
                       "============\n"
                       "Handle:                         Quill\n"
                       "Real Name:                      Jane Doe\n",
                       0),
            0u);
  // Answers are lined up in one column: this caption has 28 characters and gets 4 blanks, while
  // "Handle:" has 7 and gets 25.
  EXPECT_NE(text.find("\nWhat language do u code in :    C and assembler\n"), std::string::npos);
  EXPECT_NE(text.find("\n                     :          masters of the scene\n\ndocs/VtX.ApP\n"), std::string::npos);
}

TEST_F(ReaderTest, WhatAnAnswerHoldsCannotActOnATerminal) {
  // The form types 0x1F and 0x7F; the rest is code page 437's.
  std::string bytes = Replaced(Example(), "Quill", "\x1F\x7F\x82\xFB");
  // Quotes, a comma and a closing blank in one answer, each of which makes CSV quote the field.
  bytes = Replaced(bytes, "Jane Doe", "\"Jane\", Doe ");
  // File names are printed too, so this one carries the escape sequence that sets a terminal's
  // window title.
  const NamedApplication file{"a\x1B]0;x\x07.ApP", Parse(bytes)};
  // The conversion changes only the character set: 0x82 becomes é and 0xFB the root sign, while
  // 0x1F and 0x7F pass through. Escaping those is left to each format's writer.
  EXPECT_EQ(Utf8Text("\x1F\x7F\x82\xFB"), "\x1F\x7F\xC3\xA9\xE2\x88\x9A");

  const std::string text = Print(table_, Format::kText, {file});
  // The underline is as long as the name after escaping: 17 characters, where the raw name has 11.
  EXPECT_EQ(text.substr(0, text.find("Real")),
            "a\\x1b]0;x\\x07.ApP\n=================\nHandle:                         \\x1f\\x7f\xC3\xA9\xE2\x88\x9A\n");
  const std::string csv = Print(table_, Format::kCsv, {file});
  // The sought text begins with the CR LF that ends the header, so equal positions mean that this
  // is the first row. The file name is escaped as in the text format, but the answer keeps its
  // control bytes inside quotes, with the quotes within it doubled.
  EXPECT_EQ(csv.find("\r\na\\x1b]0;x\\x07.ApP,\"\x1F\x7F\xC3\xA9\xE2\x88\x9A\",\"\"\"Jane\"\", Doe \",18-25,"), csv.find("\r\n"));
  const std::string json = Print(table_, Format::kJson, {file});
  EXPECT_EQ(json.rfind("[\n{\"file\": \"a\\u001b]0;x\\u0007.ApP\", \"Handle\": \"\\u001f\\u007f\xC3\xA9\xE2\x88\x9A\", \"Real", 0), 0u);
}

TEST(ReaderFormatsTest, CsvFieldsAndJsonStrings) {
  // The apostrophe is put in front first and quoting is decided after: "+1" gets the apostrophe
  // alone, while the HYPERLINK field also has its inner quotes doubled. Only the first character
  // counts, so "a=b" is left alone.
  const std::pair<std::string, std::string> csv[] = {
      {"", ""}, {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""}, {" lead", "\" lead\""}, {"trail ", "\"trail \""},
      {"\x1F", "\"\x1F\""}, {"caf\xC3\xA9", "caf\xC3\xA9"},
      // What a spreadsheet would run as a formula is kept as text.
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""}, {"+1", "'+1"}, {"-5 years", "'-5 years"},
      {"@SUM(A1)", "'@SUM(A1)"}, {"\tx", "\"'\tx\""}, {"a=b", "a=b"},
  };
  for (const auto& [in, out] : csv) EXPECT_EQ(CsvField(in), out) << in;
  // Whole UTF-8 sequences are kept, except that the control character U+0085 is escaped like those
  // below 0x20. A byte that starts no sequence, or a sequence cut short, becomes one U+FFFD, so
  // the output stays valid JSON.
  const std::pair<std::string, std::string> json[] = {
      {"", "\"\""}, {"a\"b\\c", "\"a\\\"b\\\\c\""}, {"\n\r\t", "\"\\n\\r\\t\""}, {"\x01\x1F\x7F", "\"\\u0001\\u001f\\u007f\""},
      {"\xC2\x85", "\"\\u0085\""}, {"\xC3\xA9", "\"\xC3\xA9\""}, {"\xFF", "\"\\ufffd\""}, {"a\xE2\x88", "\"a\\ufffd\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& [in, out] : json) EXPECT_EQ(JsonString(in), out) << in;
  EXPECT_EQ(FormatNamed("csv"), Format::kCsv);
  EXPECT_FALSE(FormatNamed("xml").has_value());
}

TEST(ShowingTest, KeysSayWhereToGo) {
  using host::ShowingAction;
  // Neither byte of a key word decides alone. 0x4900 and 0x4939 share a scan code, but the first
  // is Page Up and the second types a 9. Both words for leaving share only the character 0x1B. The
  // arrow keys come with a low byte of 0 or 0xE0.
  const std::pair<std::uint16_t, ShowingAction> cases[] = {
      {0x011B, ShowingAction::kLeave},    {0x1A1B, ShowingAction::kLeave},    // Esc, Ctrl+[
      {0x4B00, ShowingAction::kPrevious}, {0x4BE0, ShowingAction::kPrevious},  // Left
      {0x48E0, ShowingAction::kPrevious}, {0x4900, ShowingAction::kPrevious},  // Up, Page Up
      {0x0E08, ShowingAction::kPrevious},                                      // Backspace
      {0x4939, ShowingAction::kNext},     {0x4D00, ShowingAction::kNext},      // keypad 9, Right
      {0x3920, ShowingAction::kNext},     {0x1C0D, ShowingAction::kNext},      // Space, Enter
      {0x2D78, ShowingAction::kNext},     {0x0082, ShowingAction::kNext},      // x, Alt+130
  };
  for (const auto& [word, action] : cases) EXPECT_EQ(host::ActionForKey(word), action) << std::hex << word;

  const host::Showing s{"a.ApP", {}};
  // The index counts from 0 and the title from 1. A single showing has no count, and on the last
  // one any key leaves, since nothing follows it.
  EXPECT_EQ(host::ShowingTitle(s, 0, 1), "a.ApP - any key or Esc: leave");
  EXPECT_EQ(host::ShowingTitle(s, 0, 3), "a.ApP (1 of 3) - any key: next, Esc: leave");
  EXPECT_EQ(host::ShowingTitle(s, 1, 3), "a.ApP (2 of 3) - any key: next, Left: back, Esc: leave");
  EXPECT_EQ(host::ShowingTitle(s, 2, 3), "a.ApP (3 of 3) - Left: back, any key or Esc: leave");
}

// The window and the terminal press a showing's keys frame by frame; the
// headless reader runs them as a script. Both come to the same screen.
TEST_F(ReaderTest, AShowingIsHeldOnTheScreenItsScriptSettlesOn) {
  const host::Showing showing = ShowingFor(table_, NamedApplication{"docs/VtX.ApP", Parse(Example())});
  pc::Machine held;
  host::ShowingDriver driver(showing);
  std::uint64_t frames = 0;
  // The hook runs as each frame completes and presses the showing's keys from there. StopRun,
  // thrown once the driver has nothing more to press, unwinds the program and makes Run return
  // kStopped.
  held.SetFrameHook([&](pc::Machine& m) {
    if (driver.OnFrame(m)) throw pc::StopRun{};
    ++frames;
  });
  EXPECT_EQ(held.Run(&ProgramMain).kind, pc::RunResult::Kind::kStopped);
  // Tells a stop at the finished form from a run that ended in some other way, before the screens
  // are compared.
  ASSERT_TRUE(driver.held());

  pc::Machine scripted;
  host::HeadlessOptions options;
  options.script = host::ScriptFor(showing);
  const host::HeadlessResult result = host::RunHeadless(scripted, &ProgramMain, options);
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kStopped);
  EXPECT_EQ(host::TextDump(held), host::TextDump(scripted));
  // The frame counts must agree as well as the text, so both ways press the keys at the same pace.
  EXPECT_EQ(held.frames_completed(), scripted.frames_completed());
  // Two equal screens could both be empty; this makes sure the answers are on them.
  EXPECT_NE(host::TextDump(held).find("[C and assembler"), std::string::npos);
}

// ---- --read on the command line ---------------------------------------------

struct TempDir {
  // Each instance has a directory of its own, removed with all its contents when the test's scope
  // ends.
  TempDir() {
    path = appform_test::MakeTemporaryDirectory("reader_test");
  }
  ~TempDir() { fs::remove_all(path); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps CR LF and the other bytes as given. The stream is a temporary, closed at
    // the end of the statement, so the file is complete before its path is returned.
    std::ofstream(path / name, std::ios::binary) << bytes;
    return (path / name).string();
  }
  fs::path path;
};

struct Cli {
  int code;
  std::string out, err;
};

// The terminal lives only as long as one RunRead call, so what it was shown is kept here. The list
// changes only when the terminal is run; a test that expects no run has to clear it first.
std::vector<host::Showing> g_shown;
// The exit code the terminal reports. It stays set between runs, so a test sets it before it
// counts on it.
int g_front_end_code = 0;

// A terminal that is always there and keeps what it was asked to show.
class ShowingTerminal final : public host::FrontEnd {
 public:
  const char* name() const override { return "terminal"; }
  bool available(std::string*) const override { return true; }
  host::FrontEndResult Run(void (*)(), const host::RealTimeRequest& request) override {
    g_shown = request.showings != nullptr ? *request.showings : std::vector<host::Showing>{};
    host::FrontEndResult result;
    result.opened = true;
    result.exit_code = g_front_end_code;
    return result;
  }
};

// Runs the whole command line in this process, with a terminal as the only front end and the
// output and error streams caught apart.
Cli RunRead(std::vector<std::string> args) {
  args.insert(args.begin(), "appform");
  std::vector<const char*> argv;
  // The pointers go into the strings of args, so the loop takes them by reference and args must
  // not change from here on.
  for (const std::string& a : args) argv.push_back(a.c_str());
  appform::ProgramInfo program{"appform", "1.2.3", &ProgramMain};
  program.describe_form = &DescribeForm;
  ShowingTerminal terminal;
  program.front_ends = {&terminal};
  std::ostringstream out, err;
  const int code = appform::RunCommandLine(static_cast<int>(argv.size()), argv.data(), program, out, err);
  return {code, out.str(), err.str()};
}

TEST(ReadCommandTest, RefusedFilesAreToldAndTheOthersRead) {
  TempDir dir;
  const std::string good = dir.Write("good.ApP", Example());
  const std::string bad = dir.Write("bad.ApP", Replaced(Example(), "Sex:Male", "Sex:Other"));
  const std::string missing = (dir.path / "missing.ApP").string();
  const Cli r = RunRead({"--read", "--format=csv", good, bad, missing, good});
  // One refused file decides the exit code, even though the good ones were printed.
  EXPECT_EQ(r.code, appform::kExitRefused);
  // A file named twice is read twice, so the two rows are both from the good file.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);  // the header and two rows
  EXPECT_NE(r.err.find("appform: " + bad + ":4: not written by the form: 'Sex:' is given 'Other'"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("appform: cannot read '" + missing + "': No such file or directory"), std::string::npos);

  const Cli text = RunRead({"--read", "--format", "text", good});
  EXPECT_EQ(text.code, 0);
  EXPECT_EQ(text.out.rfind(good + "\n", 0), 0u);

  // Shown: the refused file left out, its name told, the rest shown in turn.
  g_front_end_code = 0;
  const Cli shown = RunRead({"--read", "--terminal", bad, good});
  EXPECT_EQ(shown.code, appform::kExitRefused);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].title, good);
  EXPECT_EQ(g_shown[0].keys.size(), 2u);
  EXPECT_EQ(RunRead({"--read", "--terminal", good, good}).code, 0);
  EXPECT_EQ(g_shown.size(), 2u);
  // A run ended by a signal keeps its own code.
  g_front_end_code = 130;
  // With neither --format nor a front end named, the files are shown on the terminal. Its 130 wins
  // over the code for the refused file.
  EXPECT_EQ(RunRead({"--read", bad, good}).code, 130);
  g_shown.clear();
  // The terminal would still report 130, so getting the refusal code shows that it is not run when
  // no file is left to show.
  EXPECT_EQ(RunRead({"--read", bad}).code, appform::kExitRefused);
  EXPECT_TRUE(g_shown.empty());
}

TEST(ReadCommandTest, HeadlessShowsTheFilledForm) {
  TempDir dir;
  const std::string file = dir.Write("a b.ApP", Example());
  const std::string screen = (dir.path / "form.txt").string();
  // After "--" nothing is taken for an option. The name has a blank in it to show that it is
  // passed on whole.
  const Cli r = RunRead({"--read", "--headless", "--final-screen", screen, "--", file});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::ifstream in(screen);
  // The extra parentheses keep this from being read as the declaration of a function.
  const std::string dump((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The screen is dumped as UTF-8, where the mark of a picked choice is the root sign. The dots
  // show the room left in a field: "Quill" and 15 dots make the 20 characters a handle may have.
  for (const char* part : {"[Quill...............]", "[\xE2\x88\x9A]18-25", "[\xE2\x88\x9A]Coder",
                           "What language do u code in :  [C and assembler", "[masters of the scene......"}) {
    EXPECT_NE(dump.find(part), std::string::npos) << part;
  }
  // Nothing is written in the reader's directory: the program never gets Yes.
  EXPECT_FALSE(fs::exists(dir.path / "VtX.ApP"));
}

TEST(ReadCommandTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message_part;
  };
  // The names given here are not files the test makes. The usage code, not the one for a refused
  // file, shows that the options are judged before anything is read.
  const Case cases[] = {
      {{"--read"}, "--read needs the files to read"},
      {{"--format=csv", "x"}, "--format goes with --read"},
      {{"--read", "--format=xml", "x"}, "--format takes text, csv or json, not 'xml'"},
      {{"--read", "--format=csv", "--terminal", "x"}, "--format prints the applications as data"},
      {{"--read", "--format=csv", "--headless", "x"}, "--format prints the applications as data"},
      {{"--read", "--headless", "x", "y"}, "--read --headless shows one file, not 2"},
      {{"--read", "--headless", "--window", "x"}, "cannot be combined"},
      {{"--read", "--headless", "--final-screen", "f.bmp", "x"}, "does not end in .png or .txt"},
      {{"--read", "--final-screen", "f.png", "x"}, "go with --headless"},
      {{"--read", "--terminal", "--scale", "2", "x"}, "are for the window"},
      {{"--read", "--bogus", "x"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const Cli r = RunRead(c.args);
    EXPECT_EQ(r.code, appform::kExitUsage) << c.message_part;
    EXPECT_NE(r.err.find(c.message_part), std::string::npos) << r.err;
  }
}

}  // namespace
