// The fast text renderer, in colours and as DAC entries, against a slow one
// written straight from the hardware's rules, on random pages, registers and
// raster colour changes.
// The reference works dot by dot from the raw registers and from the moments
// at which the test itself wrote the DAC, so a fault in the machine's colour
// log, the shared view of the page or the renderer's caching shows here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/font.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/render.h"

namespace {

struct DacWrite {
  int from_line;  // the first line the new colour shows on
  std::uint8_t index;
  pc::DacColor color;
};

// One dot at a time: the cell under it, its glyph's dot, blink, cursor, and the
// DAC as the writes made before that line left it.
pc::RgbFrame ReferenceText(const pc::Machine& m, std::array<pc::DacColor, 256> dac,
                           const std::vector<DacWrite>& writes) {
  pc::RgbFrame out;
  out.width = 720;
  out.height = 400;
  out.rgb.resize(720 * 400 * 3);
  const unsigned start = m.shown_start_address();
  const int row_scan = m.shown_row_scan() & 0x1F;
  const std::uint64_t frame = m.frames_completed();
  const int cursor_first = m.crtc(0x0A) & 0x1F, cursor_last = m.crtc(0x0B) & 0x1F;
  const bool cursor_shown = (m.crtc(0x0A) & 0x20) == 0 && (frame & 16) == 0;
  std::size_t next = 0;
  for (int y = 0; y < 400; ++y) {
    while (next < writes.size() && writes[next].from_line <= y) {
      dac[writes[next].index] = writes[next].color;
      ++next;
    }
    const int row = (row_scan + y) / 16, glyph_row = (row_scan + y) % 16;
    for (int x = 0; x < 720; ++x) {
      const unsigned cell = (start + static_cast<unsigned>(row * 80 + x / 9)) % 16384;
      const std::uint8_t ch = m.text_memory()[2 * cell], attr = m.text_memory()[2 * cell + 1];
      const int dot = x % 9;
      const unsigned bits = pc::kVgaFont[ch][glyph_row];
      bool on = dot < 8 ? (bits >> (7 - dot)) & 1 : ch >= 0xC0 && ch <= 0xDF && (bits & 1);
      if ((attr & 0x80) && (frame & 32)) on = false;
      if (cursor_shown && cell == (m.cursor_location() % 16384u) && glyph_row >= cursor_first &&
          glyph_row <= cursor_last) {
        on = true;
      }
      const int colour = on ? attr & 15 : (attr >> 4) & 7;
      const pc::DacColor c = dac[pc::kTextAttributePalette[static_cast<std::size_t>(colour)]];
      std::uint8_t* p = &out.rgb[(static_cast<std::size_t>(y) * 720 + static_cast<std::size_t>(x)) * 3];
      p[0] = pc::Widen6(c.r);
      p[1] = pc::Widen6(c.g);
      p[2] = pc::Widen6(c.b);
    }
  }
  return out;
}

class ReferenceRenderTest : public ::testing::Test {
 protected:
  // RunTo looks at the beam between polls: every poll is emulated.
  void SetUp() override {
    pc::Bind(&m_);
    m_.set_fast_forward(false);
  }
  void RunTo(int line, int ch) {
    while (m_.beam_line() != line || m_.beam_char() < ch) pc::In8(0x3DA);
  }
  void SetCrtc(int index, int value) { pc::Out16(0x3D4, static_cast<std::uint16_t>(index | value << 8)); }
  pc::Machine m_;
};

TEST_F(ReferenceRenderTest, RandomTextFramesMatchTheDotByDotRenderer) {
  std::mt19937 rng(20261224);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    pc::BiosSetVideoMode(3);
    for (unsigned cell = 0; cell < 16384; ++cell) {
      pc::Poke16(0xB800, static_cast<std::uint16_t>(2 * cell), static_cast<std::uint16_t>(pick(0, 0xFFFF)));
    }
    // Registers in the bottom blanking: taken at the retrace for the next frame.
    RunTo(405, 0);
    const int start = pick(0, 0xFFFF);
    SetCrtc(0x0C, start >> 8);
    SetCrtc(0x0D, start & 0xFF);
    SetCrtc(0x08, pick(0, 15));
    const int cursor = pick(0, 0x3FFF);
    SetCrtc(0x0E, cursor >> 8);
    SetCrtc(0x0F, cursor & 0xFF);
    SetCrtc(0x0A, pick(0, 15) | (pick(0, 5) == 0 ? 0x20 : 0));
    SetCrtc(0x0B, pick(0, 15));
    // Any phase of both blinks.
    for (int idle = pick(0, 63); idle > 0; --idle) m_.IdleFrame();

    // The next frame's colours: some writes in the vertical blank before it,
    // then a few on random lines, each wholly inside a line's display or its
    // blanking so that the line it belongs to is plain.
    RunTo(pick(420, 440), 0);
    auto entry = [&]() -> std::uint8_t {
      return pick(0, 3) == 0 ? static_cast<std::uint8_t>(pick(0, 255))
                             : pc::kTextAttributePalette[static_cast<std::size_t>(pick(0, 15))];
    };
    auto write = [&](std::uint8_t index) {
      const pc::DacColor c{static_cast<std::uint8_t>(pick(0, 63)), static_cast<std::uint8_t>(pick(0, 63)),
                           static_cast<std::uint8_t>(pick(0, 63))};
      pc::Out8(0x3C8, index);
      pc::Out8(0x3C9, c.r);
      pc::Out8(0x3C9, c.g);
      pc::Out8(0x3C9, c.b);
      return c;
    };
    for (int n = pick(0, 4); n > 0; --n) write(entry());
    std::array<pc::DacColor, 256> dac_at_start = m_.dac();
    std::vector<DacWrite> writes;
    std::vector<int> lines;
    for (int n = pick(0, 60); n > 0; --n) lines.push_back(pick(0, 398));
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (int line : lines) {
      const bool in_blanking = pick(0, 1) == 1;
      RunTo(line, in_blanking ? 80 : pick(0, 50));
      if (m_.beam_line() != line) continue;  // the poll stepped past it
      const std::uint8_t index = entry();
      const pc::DacColor c = write(index);
      writes.push_back({in_blanking ? line + 1 : line, index, c});
    }

    pc::RgbFrame fast;
    std::vector<DacWrite> seen = writes;
    bool compared = false;
    m_.SetFrameHook([&](pc::Machine& machine) {
      if (compared) return;
      compared = true;
      // Drawn in colours, and drawn as DAC entries and coloured after.
      pc::RenderFrame(machine, fast);
      pc::IndexedFrame entries;
      pc::RenderFrame(machine, entries);
      pc::RgbFrame coloured;
      pc::ColourFrame(entries, coloured);
      const pc::RgbFrame slow = ReferenceText(machine, dac_at_start, seen);
      for (const pc::RgbFrame* frame : {&fast, &coloured}) {
        const char* how = frame == &fast ? "in colours" : "as DAC entries";
        ASSERT_EQ(frame->rgb.size(), slow.rgb.size()) << how;
        for (std::size_t i = 0; i < slow.rgb.size(); i += 3) {
          if (frame->rgb[i] != slow.rgb[i] || frame->rgb[i + 1] != slow.rgb[i + 1] ||
              frame->rgb[i + 2] != slow.rgb[i + 2]) {
            const std::size_t pixel = i / 3;
            FAIL() << how << ": pixel " << pixel % 720 << "," << pixel / 720 << " start "
                   << machine.shown_start_address() << " rowscan " << int(machine.shown_row_scan()) << " frame "
                   << machine.frames_completed();
          }
        }
      }
    });
    while (!compared) pc::In8(0x3DA);
    m_.SetFrameHook(nullptr);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
