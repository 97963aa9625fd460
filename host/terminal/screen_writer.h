// Brings a terminal from what it shows to a new picture with as few bytes as
// it can: only cells that changed are written, colours only when they differ
// from the ones in force, and nothing at all when nothing changed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/screen_picture.h"

namespace host {

enum class ColorMode {
  kTrueColor,  // ESC [ 38 ; 2 ; r ; g ; b m
  k256,        // the nearest of the xterm 256 colours
  k88,         // the nearest of the xterm 88 colours
  k16,         // the nearest of the 8 ANSI colours and their bright forms
  k8,          // the nearest of the 8 ANSI colours
  kNone,       // no colour at all: characters only
};

// 24-bit colour when COLORTERM announces it ("truecolor" or "24bit");
// otherwise as many as the terminal's terminfo entry gives (`colors`, -1
// for none), rounded down to the nearest of 256, 88, 16 and 8.
ColorMode ColorModeFor(const char* colorterm, int colors);

// The nearest colour of the xterm 6x6x6 cube (16-231) or grey ramp
// (232-255). The 16 system colours are left out: terminals theme them.
std::uint8_t NearestXterm256(Rgb c);
// The same for xterm's 88 colours: its 4x4x4 cube (16-79) or greys (80-87).
std::uint8_t NearestXterm88(Rgb c);
// The nearest of the first `count` (8 or 16) ANSI colours, taken to be the
// VGA's: terminals theme these, but keep their order and roughly their hue.
std::uint8_t NearestAnsi(Rgb c, int count);

// The SGR sequence that sets foreground and background.
std::string ColorSequence(ColorMode mode, Rgb fg, Rgb bg);

class ScreenWriter {
 public:
  explicit ScreenWriter(ColorMode mode) : mode_(mode) {}

  // What the terminal shows is unknown (new, resized, back from a
  // suspension): the next Update clears it and draws everything.
  void Invalidate() {
    valid_ = false;
    color_known_ = false;
    cursor_known_ = false;
  }

  // Appends to `out` what turns the terminal's content into `picture`, with
  // the cursor where the picture has it. Appends nothing when the terminal
  // already shows it.
  void Update(const TermPicture& picture, std::string& out);

  // Clears the terminal and shows one line of text at its top, wrapped if
  // the terminal is narrower, cursor hidden.
  void ShowMessage(std::string_view text, std::string& out);

 private:
  // A cell as the terminal shows it, colours as sent (after any reduction to
  // 256 colours, so a change too small to show sends nothing).
  struct Shown {
    std::uint8_t ch = 0;
    std::uint32_t fg = 0, bg = 0;
    bool operator==(const Shown&) const = default;
  };
  std::uint32_t Code(Rgb c);
  void AppendColor(std::uint32_t fg, std::uint32_t bg, std::string& out);

  ColorMode mode_;
  // Recent reductions to 256 colours: a picture has few colours, each in
  // many cells.
  struct CachedColor {
    bool used = false;
    Rgb rgb;
    std::uint8_t index = 0;
  };
  std::array<CachedColor, 64> cache_{};
  bool valid_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  std::vector<Shown> shown_;
  bool color_known_ = false;
  std::uint32_t fg_ = 0, bg_ = 0;
  bool cursor_known_ = false;
  bool cursor_visible_ = false;
  int cursor_x_ = 0, cursor_y_ = 0;  // in the terminal, where it is displayed
};

// The picture as lines of text for the terminal's normal buffer, each with
// its colours and ending in a colour reset and CR LF. What shows nothing
// (spaces on black) at the end of a row, and rows of nothing above and below
// the rest, are left out, so the text sits just above the shell's prompt.
void AppendScreenLines(const TermPicture& picture, ColorMode mode, std::string& out);

}  // namespace host
