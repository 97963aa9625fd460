// UTF-8 as every front end decodes it: what a sequence gives and how far a
// broken one is skipped, so that the text after it still comes through.
#include "host/common/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Utf8Test, SequencesAndWhatIsSkippedOfBrokenOnes) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<char32_t> decoded;  // the characters, in order
    bool ends_incomplete;           // the text ends inside a sequence
  };
  const Case cases[] = {
      {"ASCII", "Az", {U'A', U'z'}, false},
      {"two, three and four bytes", "\xC3\xA9\xE2\x96\x88\xF0\x9F\x98\x80", {U'é', U'█', U'\U0001F600'}, false},
      {"a lone continuation byte", "\x80" "a", {U'a'}, false},
      {"a lead broken off by ASCII", "\xE2\x96" "a", {U'a'}, false},
      {"a lead broken off by a lead", "\xE2\xC3\xA9", {U'é'}, false},
      {"overlong", "\xC0\xAF\xE0\x80\xAF" "b", {U'b'}, false},
      {"a surrogate", "\xED\xA0\x80" "c", {U'c'}, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80\xF5" "d", {U'd'}, false},
      {"cut short at the end", "e\xF0\x9F\x98", {U'e'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char32_t> decoded;
    bool incomplete = false;
    for (std::size_t pos = 0; pos < c.text.size();) {
      const std::size_t before = pos;
      char32_t cp = 0;
      const host::Utf8 result = host::DecodeUtf8(c.text, &pos, &cp);
      if (result == host::Utf8::kIncomplete) {
        EXPECT_EQ(pos, before);
        incomplete = true;
        break;
      }
      ASSERT_GT(pos, before);  // always progress
      if (result == host::Utf8::kCharacter) decoded.push_back(cp);
    }
    EXPECT_EQ(decoded, c.decoded);
    EXPECT_EQ(incomplete, c.ends_incomplete);
  }
}

}  // namespace

namespace {

// The script's key names: the word each gives, and the README and the man
// page naming the same keys in the same order, as the usage text and the
// parser's message do by construction.
TEST(NamedKeysTest, WordsAndTheDocumentsThatListThem) {
  const struct {
    const char* name;
    std::uint16_t word;
  } expected[] = {{"Esc", 0x011B},  {"Enter", 0x1C0D},     {"KpEnter", 0xE00D}, {"Up", 0x4800},
                  {"Down", 0x5000}, {"Left", 0x4B00},      {"Right", 0x4D00},   {"Backspace", 0x0E08},
                  {"Tab", 0x0F09},  {"Space", 0x3920},     {"CtrlM", 0x320D},   {"CtrlBracket", 0x1A1B}};
  std::string names;
  for (const auto& e : expected) {
    EXPECT_EQ(host::NamedKeyWord(e.name), e.word) << e.name;
    names += std::string(names.empty() ? "" : " ") + e.name;
  }
  EXPECT_EQ(host::NamedKeyNames(), names);
  EXPECT_EQ(host::NamedKeyWord("esc"), std::nullopt);

  auto words_of = [](const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = text.find(from);
    const std::size_t end = text.find(to, begin);
    EXPECT_NE(begin, std::string::npos) << path;
    EXPECT_NE(end, std::string::npos) << path;
    std::string words, word;
    for (char c : text.substr(begin + from.size(), end - begin - from.size()) + " ") {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        word += c;
      } else if (!word.empty()) {
        if (word != "BR") words += std::string(words.empty() ? "" : " ") + word;
        word.clear();
      }
    }
    return words;
  };
  const std::string root = APPFORM_SOURCE_DIR;
  EXPECT_EQ(words_of(root + "/README.md", "`key NAME` (`", "` or a key word"), names);
  EXPECT_EQ(words_of(root + "/dist/appform.1.in", "Press one key:\n", "or a BIOS key word"), names);
}

}  // namespace
