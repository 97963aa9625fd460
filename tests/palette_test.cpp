// Palette buffers, fades, the cross-fade and the light sweep, checked on the
// machine's DAC, frame by frame and line by line.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <string>
#include <cstdint>
#include <vector>

#include "app/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"
#include "test_machine.h"

namespace {

using appform_test::Grey;
using appform_test::LineColours;
using appform_test::TextModeMachine;
using pc::DacColor;

class PaletteTest : public TextModeMachine {
 protected:
  void SetUp() override {
    TextModeMachine::SetUp();
    NewPalette(a);
    NewPalette(b);
  }
  void TearDown() override {
    DisposePalette(a);
    DisposePalette(b);
    TextModeMachine::TearDown();
  }
  static void Fill(PaletteBuffer* buffer, Byte value) {
    for (auto& entry : buffer->Entry) entry[0] = entry[1] = entry[2] = value;
  }
  // Distinct colours in every entry, 64 included.
  static void FillDistinct(PaletteBuffer* buffer) {
    for (int i = 0; i < 65; ++i) {
      buffer->Entry[i][0] = static_cast<Byte>(i % 64);
      buffer->Entry[i][1] = static_cast<Byte>(63 - i % 64);
      buffer->Entry[i][2] = static_cast<Byte>(i / 2);
    }
  }
  static DacColor ColourOf(const PaletteBuffer* buffer, int i) {
    return {buffer->Entry[i][0], buffer->Entry[i][1], buffer->Entry[i][2]};
  }
  void SetDac(int index, DacColor c) {
    pc::Out8(0x3C8, static_cast<std::uint8_t>(index));
    pc::Out8(0x3C9, c.r);
    pc::Out8(0x3C9, c.g);
    pc::Out8(0x3C9, c.b);
  }

  PaletteBuffer* a = nullptr;
  PaletteBuffer* b = nullptr;
};

TEST_F(PaletteTest, BuffersAre195BytesFromTheHeap) {
  const std::size_t in_use = m.heap_in_use();
  PaletteBuffer* buffer = nullptr;
  NewPalette(buffer);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(m.heap_in_use(), in_use + 200);  // 195 in 8-byte units
  PaletteBuffer* const held = buffer;
  DisposePalette(buffer);
  EXPECT_EQ(buffer, held);
  EXPECT_EQ(m.heap_in_use(), in_use);
}

TEST_F(PaletteTest, LoadAndReadCoverEntries0To63Only) {
  FillDistinct(a);
  SetDac(64, {1, 2, 3});
  LoadPalette(a);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(m.dac()[static_cast<std::size_t>(i)], ColourOf(a, i)) << i;
  EXPECT_EQ(m.dac()[64], (DacColor{1, 2, 3}));

  Fill(b, 0xEE);
  ReadPalette(b);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ColourOf(b, i), ColourOf(a, i)) << i;
  EXPECT_EQ(ColourOf(b, 64), (DacColor{0xEE, 0xEE, 0xEE}));
}

TEST_F(PaletteTest, FadeToScalesByLevelOver63Truncated) {
  struct Case {
    Byte level, component, shown;
    bool distinct;  // every entry its own colour: full level loads each as it is
  };
  const Case cases[] = {{63, 40, 40, false}, {0, 63, 0, false},  {32, 63, 32, false},
                        {32, 40, 20, false}, {32, 1, 0, false},   {62, 40, 39, false},
                        {1, 63, 1, false},   {1, 62, 0, false},   {63, 63, 63, false},
                        {63, 0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "FadeTo(" << int{c.level} << ") of "
                                    << (c.distinct ? std::string("distinct colours") : std::to_string(c.component)));
    if (c.distinct) {
      FillDistinct(a);
    } else {
      Fill(a, c.component);
    }
    SetDac(64, {5, 6, 7});
    const std::size_t heap = m.heap_in_use();
    const std::uint64_t frames = m.frames_completed();
    FadeTo(c.level, a);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(m.dac()[static_cast<std::size_t>(i)], c.distinct ? ColourOf(a, i) : Grey(c.shown)) << i;
    }
    EXPECT_EQ(m.dac()[64], (DacColor{5, 6, 7}));  // the buffer's entry 64 is not the DAC's
    if (!c.distinct) {
      EXPECT_EQ(ColourOf(a, 5), Grey(c.component));  // the buffer stays as it was
    }
    EXPECT_EQ(m.heap_in_use(), heap);
    EXPECT_EQ(m.frames_completed(), frames);  // no retrace wait
  }
}

// Each case uses its own DAC entry, so one cross-fade checks them all.
TEST_F(PaletteTest, CrossFadeBlendsIn65FramesRoundingHalvesToEven) {
  struct Case {
    Byte from, to;
    int step;
    Byte shown;
  };
  const Case cases[] = {
      {63, 0, 0, 63}, {63, 0, 1, 62}, {63, 0, 32, 32}, {63, 0, 63, 1}, {63, 0, 64, 0},
      {0, 1, 32, 0},  {0, 3, 32, 2},  {0, 5, 32, 2},   {21, 0, 32, 10}, {0, 3, 16, 1},
      {40, 40, 0, 40}, {40, 40, 33, 40}, {40, 40, 64, 40},
  };
  constexpr int kCases = static_cast<int>(std::size(cases));
  Fill(a, 0);
  Fill(b, 0);
  for (int n = 0; n < kCases; ++n) {
    a->Entry[n][1] = cases[n].from;
    b->Entry[n][1] = cases[n].to;
  }
  std::vector<std::array<DacColor, 64>> frames;
  std::vector<std::uint32_t> writes;
  WaitRetrace();
  m.SetFrameHook([&](pc::Machine& mm) {
    std::array<DacColor, 64> dac;
    std::copy(mm.dac().begin(), mm.dac().begin() + 64, dac.begin());
    frames.push_back(dac);
    writes.push_back(mm.last_frame_dac_writes());
  });
  const std::size_t heap = m.heap_in_use();
  CrossFade(a, b);
  m.SetFrameHook(nullptr);

  ASSERT_EQ(frames.size(), 65u);
  for (std::uint32_t w : writes) EXPECT_EQ(w, 192u);  // one load a frame
  for (int n = 0; n < kCases; ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(testing::Message() << int{c.from} << " to " << int{c.to} << ", step " << c.step);
    EXPECT_EQ(int{frames[static_cast<std::size_t>(c.step)][static_cast<std::size_t>(n)].g}, int{c.shown});
  }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(m.dac()[static_cast<std::size_t>(i)], ColourOf(b, i)) << i;
  EXPECT_EQ(a->Entry[0][1], 63);
  EXPECT_EQ(b->Entry[0][1], 0);
  EXPECT_EQ(m.heap_in_use(), heap);
}

class LightSweepTest : public PaletteTest {
 protected:
  void SetUp() override {
    PaletteTest::SetUp();
    FillDistinct(a);
    a->Entry[63][0] = 10;
    a->Entry[63][1] = 20;
    a->Entry[63][2] = 30;
    LoadPalette(a);
    // After a frame's completion and before its retrace, so that every frame
    // completed during the call is a sweep frame.
    RunFrames(1);
    RunToLine(405);
  }
  // Entry 63 line by line in the sweep frame with bar position `bar`; lines
  // above the bar show `above` (the colour before the call in the first frame).
  static void ExpectSweepFrame(const std::array<DacColor, 400>& lines, int bar, DacColor above) {
    SCOPED_TRACE(testing::Message() << "b = " << bar);
    for (int line = 0; line < 400; ++line) {
      DacColor want;
      if (line < bar) {
        want = above;
      } else if (line >= 398) {
        want = Grey(63);  // the frame's last write comes during line 398
      } else if (line <= bar + 62) {
        want = Grey(63 - (line - bar));
      } else {
        want = Grey(1);
      }
      ASSERT_EQ(lines[static_cast<std::size_t>(line)], want) << "line " << line;
    }
  }
  void ExpectEntries0To62Unchanged() {
    for (int i = 0; i < 63; ++i) EXPECT_EQ(m.dac()[static_cast<std::size_t>(i)], ColourOf(a, i)) << i;
  }
};

TEST_F(LightSweepTest, Runs200FramesWithTheBarTwoLinesLowerEachFrame) {
  std::vector<std::array<DacColor, 400>> frames;
  m.SetFrameHook([&](pc::Machine& mm) {
    EXPECT_FALSE(mm.interrupts_enabled());
    frames.push_back(LineColours(mm.frame_palette(), 63));
  });
  const std::uint64_t before = m.frames_completed();
  LightSweep();
  m.SetFrameHook(nullptr);

  EXPECT_EQ(m.frames_completed() - before, 200u);
  ASSERT_EQ(frames.size(), 200u);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    ExpectSweepFrame(frames[f], 2 * static_cast<int>(f + 1), f == 0 ? DacColor{10, 20, 30} : Grey(63));
  }
  EXPECT_EQ(m.dac()[63], Grey(63));
  ExpectEntries0To62Unchanged();
  EXPECT_TRUE(m.interrupts_enabled());
}

TEST_F(LightSweepTest, KeyAlreadyWaitingReturnsAtOnceAndStaysQueued) {
  m.PressKey(0x1E61);
  const std::uint64_t frames = m.frames_completed();
  const std::int64_t start = m.now_ns();
  LightSweep();
  EXPECT_EQ(m.frames_completed(), frames);
  EXPECT_LT(m.now_ns() - start, 10000);
  EXPECT_EQ(m.dac()[63], (DacColor{10, 20, 30}));
  ExpectEntries0To62Unchanged();
  EXPECT_TRUE(m.interrupts_enabled());
  EXPECT_EQ(m.bios_queue_length(), 1);
  TakeKeyEvent();
  EXPECT_EQ(KeyEvent.KeyCode, 0x1E61);
}

// A key struck while a frame is counted waits for interrupts, so the test
// after that frame misses it and the one after the next frame sees it. That
// test comes during the frame's last line: the frame completes just after
// the sweep has returned.
TEST_F(LightSweepTest, KeyStruckDuringAFrameEndsTheSweepAfterTheNextFrame) {
  struct Case {
    int struck_after;  // sweep frames completed when the key is struck
  };
  const Case cases[] = {{1}, {50}, {150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "struck after frame " << c.struck_after);
    LoadPalette(a);
    RunFrames(1);
    RunToLine(405);
    std::vector<std::array<DacColor, 400>> frames;
    m.SetFrameHook([&](pc::Machine& mm) {
      frames.push_back(LineColours(mm.frame_palette(), 63));
      // Interrupts are off: the key waits outside the queue.
      if (static_cast<int>(frames.size()) == c.struck_after) mm.PressKey(0x3920);
    });
    LightSweep();
    EXPECT_EQ(frames.size(), static_cast<std::size_t>(c.struck_after + 1));
    EXPECT_TRUE(m.interrupts_enabled());
    RunFrames(1);
    m.SetFrameHook(nullptr);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.struck_after + 2));
    ExpectSweepFrame(frames.back(), 2 * (c.struck_after + 2), Grey(63));
    EXPECT_EQ(m.dac()[63], Grey(63));
    ExpectEntries0To62Unchanged();
    TakeKeyEvent();
    EXPECT_EQ(KeyEvent.KeyCode, 0x3920);  // still queued, the first key taken after
  }
}

}  // namespace
