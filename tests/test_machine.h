// A machine in text mode 3 with the program's module variables zeroed, as the
// program finds them at start-up, bound for the program's procedures; and
// helpers to let virtual time pass and to read a frame's colours line by line.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/keyboard.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "screen/palette.h"
#include "screen/text_screen.h"

namespace appform_test {

class TextModeMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Bind(&m);
    pc::BiosSetVideoMode(3);
    TextScreenClearState();
    PaletteClearState();
    KeyboardClearState();
  }
  void TearDown() override {
    m.SetFrameHook(nullptr);
    pc::Bind(nullptr);
  }

  // Polls the status port (1 us a read) until the beam is on `line` (0-448).
  void RunToLine(int line) {
    while (m.beam_line() != line) pc::In8(0x3DA);
  }
  // Polls until `frames` more frames have completed (line 399 done).
  void RunFrames(std::uint64_t frames) {
    const std::uint64_t target = m.frames_completed() + frames;
    while (m.frames_completed() < target) pc::In8(0x3DA);
  }

  // The text page as the program addresses it: columns 1-80, rows from 1
  // (26-50 the page below the form).
  static int Cell(int col, int row) { return (row - 1) * 80 + col - 1; }
  std::uint8_t Char(int col, int row) const { return m.text_memory()[2 * Cell(col, row)]; }
  std::uint8_t Attr(int col, int row) const { return m.text_memory()[2 * Cell(col, row) + 1]; }
  std::string Text(int col, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += static_cast<char>(Char(col + i, row));
    return s;
  }
  int CursorCol() const { return m.cursor_location() % 80 + 1; }
  int CursorRow() const { return m.cursor_location() / 80 + 1; }
  std::vector<std::uint8_t> Page() const {
    return {m.text_memory(), m.text_memory() + pc::Machine::kTextMemoryBytes};
  }

  pc::Machine m;
};

// One CRT controller register, as a word OUT of index and value.
inline void SetCrtc(std::uint8_t index, std::uint8_t value) {
  pc::Out16(0x3D4, static_cast<std::uint16_t>(value << 8 | index));
}

// One DAC entry, through the write index and three data writes.
inline void SetDac(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  pc::Out8(0x3C8, index);
  pc::Out8(0x3C9, r);
  pc::Out8(0x3C9, g);
  pc::Out8(0x3C9, b);
}

// The colour DAC entry `index` showed on each of lines 0-399 of a frame.
inline std::array<pc::DacColor, 400> LineColours(const pc::FramePalette& frame, int index) {
  std::array<pc::DacColor, 400> lines;
  pc::DacColor colour = frame.start[static_cast<std::size_t>(index)];
  std::size_t next = 0;
  for (int line = 0; line < 400; ++line) {
    for (; next < frame.changes.size() && frame.changes[next].line <= line; ++next) {
      if (frame.changes[next].index == index) colour = frame.changes[next].color;
    }
    lines[static_cast<std::size_t>(line)] = colour;
  }
  return lines;
}

inline pc::DacColor Grey(int level) {
  const auto v = static_cast<std::uint8_t>(level);
  return {v, v, v};
}

}  // namespace appform_test
