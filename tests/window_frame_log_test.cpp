// The window's frame log lines read back as frame_log.h documents them: seven
// columns, KIND one of its seven letters.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/window/frame_log.h"

namespace {

using Kind = host::PacedFrame::Kind;

// Each entry is formatted to text and read back by whitespace-separated extraction in column
// order: index, moment, ready, presented, letter, rendered, lead. A reordered or missing column
// shows as a failed parse or a wrong value.
TEST(WindowFrameLogTest, EachKindsLineHasTheDocumentedColumns) {
  struct Case {
    Kind kind;
    char letter;
    host::FrameLogEntry entry;
  };
  // One entry for each kind, with awkward values spread among them: a negative ready time, -1 for
  // presented, and in the C row the largest 64-bit index, which a 32-bit conversion would turn
  // into 4294967295.
  const Case cases[] = {
      {Kind::kOnTime, 'P', {0, 0, -900'000, 1'200'000, Kind::kOnTime, 1, 2'000'000}},
      {Kind::kStill, 'S', {1, 14'268'000, 13'000'000, -1, Kind::kStill, 0, 2'000'000}},
      {Kind::kResync, 'R', {2, 28'536'000, 90'000'000, 91'000'000, Kind::kResync, 1, 4'000'000}},
      {Kind::kLate, 'D', {3, 42'804'000, 60'000'000, -1, Kind::kLate, 0, 4'000'000}},
      {Kind::kLateShown, 'L', {4, 57'072'000, 70'000'000, 71'500'000, Kind::kLateShown, 1, 3'980'000}},
      {Kind::kCatchUp, 'C', {18'446'744'073'709'551'615u, 9'000'000'000'000, 9'000'000'000'001, -1, Kind::kCatchUp, 0, 1'000'000}},
      {Kind::kWoken, 'K', {6, 85'608'000, 85'000'000, 86'000'000, Kind::kWoken, 2, 1'000'000}},
  };
  for (const Case& c : cases) {
    // Old text is left in the string on purpose. If the formatter appended instead of replacing,
    // the first extraction into n would meet "left" and set failbit.
    std::string line = "left over from the line before";
    host::FormatFrameLogLine(c.entry, line);
    // back() on an empty string is undefined, so this has to stop the test before the newline
    // check.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n') << line;
    std::istringstream in(line);
    std::uint64_t n = 0;
    long long moment = 0, ready = 0, presented = 0, lead = 0;
    std::string kind;
    int rendered = -1;
    in >> n >> moment >> ready >> presented >> kind >> rendered >> lead;
    ASSERT_FALSE(in.fail()) << line;
    // After seven columns only the newline should remain. The extraction skips it, reaches the end
    // and leaves rest empty.
    std::string rest;
    in >> rest;
    EXPECT_TRUE(rest.empty()) << "an eighth column: " << line;
    EXPECT_EQ(n, c.entry.index) << line;
    EXPECT_EQ(moment, c.entry.moment) << line;
    EXPECT_EQ(ready, c.entry.ready) << line;
    EXPECT_EQ(presented, c.entry.presented) << line;
    EXPECT_EQ(kind, std::string(1, c.letter)) << line;
    // The enumerator's own value is the letter, which is checked apart from the text so that
    // neither can change alone.
    EXPECT_EQ(static_cast<char>(c.kind), c.letter);
    EXPECT_EQ(rendered, c.entry.rendered) << line;
    EXPECT_EQ(lead, c.entry.lead) << line;
  }
}

}  // namespace
