// The reviewed expectations of the example session (tests/golden/): read,
// compared, and on a difference shown line by line. No test writes them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace appform_golden {

inline std::string Path(std::string_view name) { return std::string(APPFORM_SOURCE_DIR) + "/tests/golden/" + std::string(name); }

inline std::string Read(std::string_view name) {
  std::ifstream in(Path(name), std::ios::binary);
  EXPECT_TRUE(in.good()) << "no golden file " << Path(name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The example's VtX.ApP and final screen.
inline const std::string& ApplicationFile() {
  static const std::string bytes = Read("VtX.ApP");
  return bytes;
}
inline const std::string& FinalScreen() {
  static const std::string text = Read("final_screen.txt");
  return text;
}

// The golden final screen's row `row` (1-based) of glyphs, and the
// attribute of a cell (1-based column and row). The closing screen is plain
// ASCII: a glyph a byte.
inline std::string FinalScreenRow(int row) {
  std::istringstream in(FinalScreen());
  std::string line;
  for (int i = 0; i <= row; ++i) std::getline(in, line);
  return line;
}
inline int FinalScreenAttribute(int column, int row) {
  return std::stoi(FinalScreenRow(25 + row).substr(2 * static_cast<std::size_t>(column - 1), 2), nullptr, 16);
}

// A line with what cannot be seen spelled out.
inline std::string Shown(std::string_view line) {
  std::string out;
  for (const char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      static const char* const kHex = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Whether `actual` is `expected` byte for byte; if not, the lines that
// differ, numbered, the expected one first.
inline ::testing::AssertionResult Same(const std::string& what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const std::vector<std::string> want = Lines(expected), got = Lines(actual);
  std::ostringstream diff;
  diff << what << ": differs (- expected, + actual):\n";
  int shown = 0;
  for (std::size_t i = 0; i < std::max(want.size(), got.size()) && shown < 40; ++i) {
    const bool has_want = i < want.size(), has_got = i < got.size();
    if (has_want && has_got && want[i] == got[i]) continue;
    ++shown;
    diff << "line " << i + 1 << ":\n";
    if (has_want) diff << "- " << Shown(want[i]) << "\n";
    if (has_got) diff << "+ " << Shown(got[i]) << "\n";
  }
  if (want.size() != got.size()) diff << want.size() << " lines expected, " << got.size() << " found\n";
  if (shown == 0) diff << "(the same lines, but for the end of the last)\n";
  return ::testing::AssertionFailure() << diff.str();
}

inline ::testing::AssertionResult SameAsGolden(std::string_view name, const std::string& actual) {
  return Same("tests/golden/" + std::string(name), Read(name), actual);
}

// The first answers.size() lines of the example's application file with
// other answers: each line's caption (all before the answer) as the golden
// file has it, the answer from `answers`, in the file's order. The captions
// are the golden file's (the job Coder's questions), so that no test spells
// them out again.
inline std::string LinesWith(const std::vector<std::string>& answers) {
  // Each golden line's answer begins after its first ":" and the space
  // after it, if any (the choices, Age, Sex and Job, have none).
  std::string out;
  const std::vector<std::string> lines = Lines(ApplicationFile());
  EXPECT_LT(answers.size(), lines.size()) << "more answers than the golden file has questions";
  for (std::size_t i = 0; i + 1 < lines.size() && i < answers.size(); ++i) {
    const std::string& line = lines[i];
    const std::size_t colon = line.find(':');
    EXPECT_NE(colon, std::string::npos) << "golden line " << i + 1;
    if (colon == std::string::npos) continue;
    std::size_t start = colon + 1;
    if (start < line.size() && line[start] == ' ') ++start;
    out += line.substr(0, start) + answers[i] + "\r\n";
  }
  return out;
}

// The whole file with those answers, one for each of its lines, and its
// empty line at the end.
inline std::string ApplicationWith(const std::vector<std::string>& answers) {
  EXPECT_EQ(Lines(ApplicationFile()).size(), answers.size() + 1) << "one answer a line of the golden file";
  return LinesWith(answers) + "\r\n";
}

}  // namespace appform_golden
