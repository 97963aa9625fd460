// Screens written as palette PNGs: decoded, each is the picture the renderer
// draws in colours, byte for byte, in every stage of the program and for
// frames made by hand to reach each depth, a raster effect, and more colours
// than a palette holds.
#include "host/headless/png.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "pc/render.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TempDir {
  TempDir() {
    path = appform_test::MakeTemporaryDirectory("png_test");
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// What a PNG file says of itself: IHDR's depth and colour type, PLTE's
// entries (-1 with none), and its pixels decoded to 8-bit RGB.
struct PngFile {
  bool read = false;
  int width = 0, height = 0, bit_depth = 0, colour_type = -1, palette_entries = -1;
  bool has_time = false;
  pc::RgbFrame pixels;
};

std::uint32_t BigEndian(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

PngFile ReadPng(const fs::path& path) {
  PngFile png;
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return png;
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t size = BigEndian(bytes, at);
    const std::string kind = bytes.substr(at + 4, 4);
    if (kind == "IHDR") {
      png.width = static_cast<int>(BigEndian(bytes, at + 8));
      png.height = static_cast<int>(BigEndian(bytes, at + 12));
      png.bit_depth = static_cast<unsigned char>(bytes[at + 16]);
      png.colour_type = static_cast<unsigned char>(bytes[at + 17]);
    } else if (kind == "PLTE") {
      png.palette_entries = static_cast<int>(size / 3);
    } else if (kind == "tIME") {
      png.has_time = true;
    }
    at += 12 + size;
  }
  png.read = host::DecodePng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &png.pixels);
  return png;
}

// The first pixel at which two pictures differ, for the message.
std::string FirstDifference(const pc::RgbFrame& a, const pc::RgbFrame& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) {
    return std::to_string(a.width) + "x" + std::to_string(a.height) + " against " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
  }
  for (std::size_t i = 0; i < a.rgb.size(); ++i) {
    if (a.rgb[i] != b.rgb[i]) {
      const std::size_t pixel = i / 3;
      return "pixel " + std::to_string(pixel % static_cast<std::size_t>(a.width)) + "," +
             std::to_string(pixel / static_cast<std::size_t>(a.width));
    }
  }
  return "";
}

// The example session with its screenshots in `dir`. Every frame that
// changed is written as a PNG too and read back against the frame as
// RenderFrame draws it in colours; each screenshot the script takes is read
// back against the frame it was taken of. Between them: the intro in mode
// 0x13 fading in and out, the light sweep's raster colours, the flash and
// cross-fade, the form being filled in, the prompt scrolling in and the
// closing screen.
TEST(PngTest, TheExampleSessionsScreensDecodeToTheRenderedColours) {
  TempDir dir;
  const std::string text = ReadFile(fs::path(APPFORM_SOURCE_DIR) / "examples" / "apply.txt");
  host::HeadlessOptions options;
  host::ScriptError error;
  ASSERT_TRUE(host::ParseScript(text, &options.script, &error)) << error.line << ": " << error.message;
  std::set<std::string> shots;
  for (host::ScriptCommand& c : options.script) {
    if (c.kind != host::ScriptCommand::Kind::kScreen) continue;
    shots.insert(c.text);
    c.text = (dir.path / c.text).string();
  }
  ASSERT_EQ(shots, (std::set<std::string>{"closing.png", "filled.png", "form.png", "intro.png", "prompt.png",
                                          "sweep.png"}));
  options.dos_directory = dir.path.string();

  std::set<std::string> checked;
  // A screenshot is taken at a frame completion after that frame's on_frame:
  // it is checked at the next one, against the frame before.
  pc::RgbFrame before, now;
  auto check_new_shots = [&](const pc::RgbFrame& shown) {
    for (const std::string& shot : shots) {
      if (checked.count(shot) != 0 || !fs::exists(dir.path / shot)) continue;
      checked.insert(shot);
      const PngFile png = ReadPng(dir.path / shot);
      ASSERT_TRUE(png.read) << shot;
      EXPECT_EQ(png.colour_type, 3) << shot << " is not a palette image";
      EXPECT_TRUE(png.pixels.rgb == shown.rgb) << shot << ": " << FirstDifference(png.pixels, shown);
    }
  };
  std::map<int, int> frames_checked;  // by video mode
  std::set<int> depths;
  const fs::path each = dir.path / "frame.png";
  options.on_frame = [&](pc::Machine& m) {
    check_new_shots(before);
    pc::RenderFrame(m, now);
    if (m.last_frame_changed() || m.frames_completed() == 1) {
      pc::IndexedFrame entries;
      pc::RenderFrame(m, entries);
      std::string write_error;
      ASSERT_TRUE(host::WritePng(each.string(), entries, &write_error)) << write_error;
      const PngFile png = ReadPng(each);
      ASSERT_TRUE(png.read) << "frame " << m.frames_completed();
      EXPECT_TRUE(png.pixels.rgb == now.rgb)
          << "frame " << m.frames_completed() << ": " << FirstDifference(png.pixels, now);
      ++frames_checked[m.video_mode()];
      depths.insert(png.colour_type == 3 ? png.bit_depth : 24);
    }
    std::swap(before, now);
  };
  pc::Machine machine;
  const host::HeadlessResult result = host::RunHeadless(machine, &ProgramMain, options);
  ASSERT_TRUE(result.script_finished);
  EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
  // The last screenshot is of the frame at which the run stopped.
  pc::RgbFrame last;
  pc::RenderFrame(machine, last);
  check_new_shots(last);

  EXPECT_EQ(checked, shots);
  EXPECT_GT(frames_checked[0x13], 60) << "the intro's frames";
  EXPECT_GT(frames_checked[3], 200) << "the text screens' frames";
  // Frames of 2, 3 to 4, 5 to 16 and 17 to 256 colours all came by.
  EXPECT_EQ(depths, (std::set<int>{1, 2, 4, 8}));
}

// A frame made by hand: `width` x `height` dots, dot i showing entry
// entries(i), and DAC entry e at the start r = e, g = 63 - e / 4, b = e / 2
// (256 colours, all different).
template <typename F>
pc::IndexedFrame MadeFrame(int width, int height, F entries) {
  pc::IndexedFrame frame;
  frame.width = width;
  frame.height = height;
  frame.entries.resize(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < frame.entries.size(); ++i) frame.entries[i] = static_cast<std::uint8_t>(entries(i));
  for (int e = 0; e < 256; ++e) {
    frame.palette.start[static_cast<std::size_t>(e)] =
        pc::DacColor{static_cast<std::uint8_t>(e & 63), static_cast<std::uint8_t>(63 - e / 4),
                     static_cast<std::uint8_t>(e / 2 & 63)};
  }
  return frame;
}

TEST(PngTest, EachFrameTakesTheFewestBitsItsColoursNeed) {
  struct Case {
    const char* what;
    pc::IndexedFrame frame;
    int colour_type, bit_depth, palette_entries;
  };
  // 13 dots a row: rows end in the middle of a byte at every depth below 8.
  auto cycle = [](int n) { return [n](std::size_t i) { return static_cast<int>(i * 7 % static_cast<std::size_t>(n)); }; };
  std::vector<Case> cases;
  cases.push_back({"one colour", MadeFrame(13, 5, [](std::size_t) { return 9; }), 3, 1, 1});
  cases.push_back({"two colours", MadeFrame(13, 5, cycle(2)), 3, 1, 2});
  cases.push_back({"three colours", MadeFrame(13, 5, cycle(3)), 3, 2, 3});
  cases.push_back({"five colours", MadeFrame(13, 5, cycle(5)), 3, 4, 5});
  cases.push_back({"sixteen colours", MadeFrame(13, 5, cycle(16)), 3, 4, 16});
  cases.push_back({"seventeen colours", MadeFrame(13, 5, cycle(17)), 3, 8, 17});
  cases.push_back({"256 colours", MadeFrame(64, 8, [](std::size_t i) { return static_cast<int>(i & 255); }), 3, 8, 256});
  {
    // Entries 0x14 and 0x40 the same colour: one palette entry.
    Case c{"two entries of one colour", MadeFrame(13, 5, [](std::size_t i) { return i % 3 == 0 ? 0x14 : 0x40; }), 3,
           1, 1};
    c.frame.palette.start[0x40] = c.frame.palette.start[0x14];
    cases.push_back(c);
  }
  {
    // Entry 1 changes on line 5 and entry 0 on line 8; rows are two lines
    // each, so row 3 (line 6) is the first to show the one, row 4 the other.
    Case c{"changes down the frame", MadeFrame(13, 6, [](std::size_t i) { return i % 2; }), 3, 2, 4};
    c.frame.lines_per_row = 2;
    c.frame.palette.changes.push_back({5, 1, pc::DacColor{63, 0, 0}});
    c.frame.palette.changes.push_back({8, 0, pc::DacColor{0, 0, 63}});
    cases.push_back(c);
  }
  {
    // All 256 entries shown on every row, and two of them changed on each
    // line after the first: 296 colours, more than a palette holds.
    Case c{"more colours than a palette holds",
           MadeFrame(256, 40, [](std::size_t i) { return static_cast<int>(i & 255); }), 2, 8, -1};
    for (int line = 1; line < 40; ++line) {
      c.frame.palette.changes.push_back(
          {static_cast<std::int16_t>(line), static_cast<std::uint8_t>(line), pc::DacColor{1, 2, 3}});
    }
    for (int line = 1; line < 40; ++line) {
      c.frame.palette.changes.push_back(
          {static_cast<std::int16_t>(line), static_cast<std::uint8_t>(line + 100),
           pc::DacColor{static_cast<std::uint8_t>(line), 0, 63}});
    }
    cases.push_back(c);
  }

  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path / "f.png";
    std::string error;
    ASSERT_TRUE(host::WritePng(path.string(), c.frame, &error)) << error;
    const PngFile png = ReadPng(path);
    ASSERT_TRUE(png.read);
    EXPECT_EQ(png.width, c.frame.width);
    EXPECT_EQ(png.height, c.frame.height);
    EXPECT_EQ(png.colour_type, c.colour_type);
    EXPECT_EQ(png.bit_depth, c.bit_depth);
    EXPECT_EQ(png.palette_entries, c.palette_entries);
    pc::RgbFrame colours;
    pc::ColourFrame(c.frame, colours);
    EXPECT_TRUE(png.pixels.rgb == colours.rgb) << FirstDifference(png.pixels, colours);
  }
  // The changes themselves, and where they show: entry 1 is dot 1 of row 2
  // and dot 0 of row 3, entry 0 dot 1 of row 3 and dot 0 of row 4.
  const pc::IndexedFrame& frame = cases[8].frame;
  pc::RgbFrame changed;
  pc::ColourFrame(frame, changed);
  auto at = [&](int x, int y, int c) { return changed.rgb[static_cast<std::size_t>((y * 13 + x) * 3 + c)]; };
  ASSERT_EQ(frame.entries[2 * 13 + 1] * 10 + frame.entries[3 * 13 + 0], 11);
  ASSERT_EQ(frame.entries[3 * 13 + 1] * 10 + frame.entries[4 * 13 + 0], 0);
  EXPECT_EQ(at(1, 2, 0), pc::Widen6(1));
  EXPECT_EQ(at(0, 3, 0), 255);
  EXPECT_EQ(at(1, 3, 2), 0);
  EXPECT_EQ(at(0, 4, 2), 255);
}

TEST(PngTest, WritingIsRepeatableAndFailsCleanly) {
  TempDir dir;
  const pc::IndexedFrame frame = MadeFrame(720, 400, [](std::size_t i) { return (i / 9 + i / 720 / 16) % 5 == 0 ? 0x3F : 1; });
  std::string error;
  ASSERT_TRUE(host::WritePng((dir.path / "a.png").string(), frame, &error)) << error;
  ASSERT_TRUE(host::WritePng((dir.path / "b.png").string(), frame, &error)) << error;
  EXPECT_EQ(ReadFile(dir.path / "a.png"), ReadFile(dir.path / "b.png"));
  EXPECT_FALSE(ReadPng(dir.path / "a.png").has_time);

  EXPECT_FALSE(host::WritePng((dir.path / "missing" / "c.png").string(), frame, &error));
  EXPECT_EQ(error, "No such file or directory");
  pc::IndexedFrame short_frame = frame;
  short_frame.entries.pop_back();
  EXPECT_FALSE(host::WritePng((dir.path / "d.png").string(), short_frame, &error));
  EXPECT_EQ(error, "frame has no picture or a wrong size");
  EXPECT_FALSE(fs::exists(dir.path / "d.png"));
}

}  // namespace
