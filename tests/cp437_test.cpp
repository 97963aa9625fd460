// Code page 437 and the text-mode font built from it.
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "pc/font.h"

namespace {

TEST(Cp437Test, EveryByteRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char32_t cp = pc::kCp437ToUnicode[byte];
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << byte << " shares its code point";
    const auto back = pc::UnicodeToCp437(cp);
    ASSERT_TRUE(back.has_value()) << "byte " << byte;
    EXPECT_EQ(*back, byte);
  }
}

TEST(Cp437Test, KnownCharacters) {
  struct Case {
    std::uint8_t byte;
    char32_t code_point;
    const char* utf8;
  };
  for (const Case& c : {Case{0x00, U'\0', " "}, Case{0x01, U'☺', "☺"}, Case{0x1F, U'▼', "▼"},
                        Case{0x41, U'A', "A"}, Case{0x7F, U'⌂', "⌂"}, Case{0x82, U'é', "é"},
                        Case{0xC4, U'─', "─"}, Case{0xCD, U'═', "═"}, Case{0xDB, U'█', "█"},
                        Case{0xFB, U'√', "√"}, Case{0xFF, U'\u00A0', "\u00A0"}}) {
    SCOPED_TRACE(testing::Message() << "byte " << int{c.byte});
    EXPECT_EQ(pc::kCp437ToUnicode[c.byte], c.code_point);
    EXPECT_EQ(pc::Cp437ToUtf8(c.byte), c.utf8);
  }
}

TEST(Cp437Test, CodePointsOutsideTheTableHaveNoByte) {
  // The C0 controls are shown as symbols, so the controls themselves (other
  // than NUL) are not in the code page.
  EXPECT_EQ(pc::UnicodeToCp437(U'\0'), std::optional<std::uint8_t>(0));
  for (char32_t cp : {U'\n', U'\x1B', U'\x7F', U'€', U'\u0100', U'😀'}) {
    EXPECT_FALSE(pc::UnicodeToCp437(cp).has_value()) << static_cast<unsigned>(cp);
  }
}

TEST(VgaFontTest, BlanksAndShapesOfKnownGlyphs) {
  for (unsigned ch : {0x00u, 0x20u, 0xFFu}) {
    for (int row = 0; row < 16; ++row) EXPECT_EQ(pc::kVgaFont[ch][row], 0) << ch;
  }
  // Full block: every dot. Horizontal line: one full row and nothing else.
  int line_rows = 0;
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(pc::kVgaFont[0xDB][row], 0xFF);
    if (pc::kVgaFont[0xC4][row] == 0xFF) {
      ++line_rows;
    } else {
      EXPECT_EQ(pc::kVgaFont[0xC4][row], 0) << "row " << row;
    }
  }
  EXPECT_GE(line_rows, 1);
  EXPECT_LE(line_rows, 2);
  // Every other character draws something.
  for (unsigned ch = 1; ch < 255; ++ch) {
    if (ch == 0x20) continue;
    unsigned any = 0;
    for (int row = 0; row < 16; ++row) any |= pc::kVgaFont[ch][row];
    EXPECT_NE(any, 0u) << "character " << ch;
  }
}

// Rows as console-setup-linux's Uni2-VGA16.psf.gz ('A', 'g', '0') and
// FullGreek-VGA16.psf.gz (0x01, 0xB2) have them; 0x10 and 0x11, which that
// family lacks, are its up-pointing triangle on its side. Two-dot vertical
// strokes are what sets a VGA-style font apart from one of a modern terminal.
TEST(VgaFontTest, GlyphsAreThoseOfTheVgaStyleConsoleFonts) {
  struct Case {
    unsigned ch;
    std::uint8_t rows[16];
  };
  const Case cases[] = {
      {'A', {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00}},
      {'g', {0x00, 0x00, 0x00, 0x00, 0x00, 0x76, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x7C, 0x0C, 0xCC, 0x78, 0x00}},
      {'0', {0x00, 0x00, 0x38, 0x6C, 0xC6, 0xC6, 0xD6, 0xD6, 0xC6, 0xC6, 0x6C, 0x38, 0x00, 0x00, 0x00, 0x00}},
      {0x01, {0x00, 0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xA5, 0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00, 0x00}},
      {0xB2, {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77}},
      {0x10, {0x00, 0x00, 0x00, 0x00, 0xC0, 0xF0, 0xFC, 0xFE, 0xFC, 0xF0, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0x11, {0x00, 0x00, 0x00, 0x00, 0x06, 0x1E, 0x7E, 0xFE, 0x7E, 0x1E, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    for (int row = 0; row < 16; ++row) EXPECT_EQ(pc::kVgaFont[c.ch][row], c.rows[row]) << c.ch << " row " << row;
  }
}

}  // namespace
