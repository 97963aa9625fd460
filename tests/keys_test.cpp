// UTF-8 as every front end decodes it: what a sequence gives and how far a
// broken one is skipped, so that the text after it still comes through.
#include "host/common/keys.h"

#include <gtest/gtest.h>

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
