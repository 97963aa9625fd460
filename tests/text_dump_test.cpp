// The screen as text.
#include "host/headless/text_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

// Writes characters and attributes straight into the text memory of a bound machine, sets CRT
// controller registers, lets a frame pass and compares the dump with one built by hand. A dump is
// a header line, then 25 lines of text and 25 of attributes in hex; in a graphics mode it is the
// header alone.
class TextDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Binding comes first, because the mode call and the port and memory helpers act on the bound
    // machine.
    pc::Bind(&machine_);
    pc::BiosSetVideoMode(3);
  }

  void WaitFrame() {
    // Reading the status port is what moves virtual time on, so the loop ends once the frame in
    // progress is complete.
    const auto frames = machine_.frames_completed();
    while (machine_.frames_completed() == frames) pc::In8(0x3DA);
  }

  static void SetCrtc(std::uint8_t index, std::uint8_t value) {
    // A word to the index port carries the index in its low byte and the value in its high byte:
    // register 0x0F with 83 goes out as 0x530F.
    pc::Out16(0x3D4, static_cast<std::uint16_t>(value << 8 | index));
  }

  static void Put(unsigned cell, const std::string& bytes, std::uint8_t attr) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Two bytes a cell, the character first: cell 79 is at offsets 158 and 159.
      const auto offset = static_cast<std::uint16_t>(2 * (cell + i));
      pc::Poke8(0xB800, offset, static_cast<std::uint8_t>(bytes[i]));
      pc::Poke8(0xB800, static_cast<std::uint16_t>(offset + 1), attr);
    }
  }

  // The dump of a blank mode 3 page with the given header and the given
  // lines (text line i, attribute line i) replaced.
  static std::string Expected(const std::string& header,
                              const std::vector<std::pair<int, std::string>>& text,
                              const std::vector<std::pair<int, std::string>>& attrs) {
    std::vector<std::string> lines(50);
    for (int i = 0; i < 25; ++i) {
      lines[static_cast<std::size_t>(i)] = std::string(80, ' ');
      std::string attr_line;
      for (int c = 0; c < 80; ++c) attr_line += "07";
      lines[static_cast<std::size_t>(25 + i)] = attr_line;
    }
    for (const auto& [i, line] : text) lines[static_cast<std::size_t>(i)] = line;
    for (const auto& [i, line] : attrs) lines[static_cast<std::size_t>(25 + i)] = line;
    std::string out = header + "\n";
    for (const auto& line : lines) out += line + "\n";
    return out;
  }

  pc::Machine machine_;
};

TEST_F(TextDumpTest, SmallScreen) {
  // The length is given because the text contains a zero byte, where a plain literal would end.
  // That byte is dumped as a space, and 0xFF as a no-break space.
  Put(0, std::string("Hi\x01\x82\0\xFF", 6), 0x1F);
  Put(79, "!", 0xCE);
  Put(24 * 80, "end", 0x07);
  Put(25 * 80, "below", 0x07);  // out of view
  SetCrtc(0x0E, 0);
  SetCrtc(0x0F, 83);
  WaitFrame();
  EXPECT_EQ(host::DumpHeader(machine_), "mode 3 start 0 rowscan 0 cursor 83");
  const std::string first_attrs = "1F1F1F1F1F1F" + [] {
    std::string s;
    // Cells 6 to 78, 73 of them, between the six written and the last column.
    for (int c = 6; c < 79; ++c) s += "07";
    return s;
  }() + "CE";
  EXPECT_EQ(host::TextDump(machine_),
            Expected("mode 3 start 0 rowscan 0 cursor 83",
                     {{0, "Hi☺é \u00A0" + std::string(73, ' ') + "!"}, {24, "end" + std::string(77, ' ')}},
                     {{0, first_attrs}}));
}

TEST_F(TextDumpTest, StartsAtTheRowOfTheStartAddressAndWraps) {
  // Start address 16320 + 5 is in row 205; its rows run past the end of the
  // 16384 cells of text memory and continue at cell 0.
  Put(16320, "top", 0x07);
  Put(16383, "*", 0x70);
  Put(0, "wrapped", 0x07);
  // 16325 is 0x3FC5, split into 0x3F and 0xC5 below. The dump starts at the row's first cell,
  // 16320, not at the start address itself: 64 cells reach the end of memory and the other 16 come
  // from cell 0.
  const unsigned start = 16320 + 5;
  SetCrtc(0x0C, static_cast<std::uint8_t>(start >> 8));
  SetCrtc(0x0D, static_cast<std::uint8_t>(start));
  SetCrtc(0x08, 7);
  WaitFrame();
  // The first wait ends the frame in progress, the second covers a whole frame with the new
  // registers.
  WaitFrame();
  std::string attrs;
  for (int c = 0; c < 63; ++c) attrs += "07";
  attrs += "70";
  for (int c = 64; c < 80; ++c) attrs += "07";
  EXPECT_EQ(host::TextDump(machine_),
            Expected("mode 3 start 16325 rowscan 7 cursor 0",
                     {{0, "top" + std::string(60, ' ') + "*wrapped" + std::string(9, ' ')}},
                     {{0, attrs}}));
}

TEST_F(TextDumpTest, GraphicsModeHasOnlyTheHeader) {
  // The header gives the mode in decimal, so 0x13 appears as 19.
  pc::BiosSetVideoMode(0x13);
  WaitFrame();
  EXPECT_EQ(host::TextDump(machine_), "mode 19 start 0 rowscan 0 cursor 0\n");
}

}  // namespace
