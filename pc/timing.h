// Timing of the modelled PC. All times are virtual nanoseconds.
#pragma once

#include <cstdint>

namespace pc {

// VGA 80x25 text: 900 dots a line at 28.322 MHz = 31.777 us; mode 0x13 uses
// 800 dots at 25.175 MHz = 31.778 us. One line length serves both.
// 449 lines make a frame of 14.2679 ms, 70.087 Hz.
// (SeaBIOS vgasrc/stdvgamodes.c mode tables; FreeVGA "CRTC registers".)
inline constexpr std::int64_t kLineNs = 31777;
inline constexpr int kCharsPerLine = 100;       // horizontal total
inline constexpr int kDisplayChars = 80;        // characters 80-99 are blanking
inline constexpr int kLinesPerFrame = 449;      // vertical total
inline constexpr int kDisplayLines = 400;       // lines 0-399 are displayed
inline constexpr int kRetraceFirstLine = 412;   // CR10 = 0x9C
inline constexpr int kRetraceLastLine = 413;    // ends when line & 15 reaches CR11's 0xE
inline constexpr std::int64_t kFrameNs = kLineNs * kLinesPerFrame;

// An 8-bit ISA port access on a 386-class machine: about 1 us (DOSBox-X uses
// 8.5 ISA clocks at 8.33 MHz = 1.02 us), so about 31 status reads a line.
inline constexpr std::int64_t kPortAccessNs = 1000;
// An INT 16h call: the interrupt, the BIOS's queue test and the return, a few
// microseconds on a 386.
inline constexpr std::int64_t kBiosKeyCallNs = 5000;
// An INT 10h mode set reprograms about 850 registers (misc, 5 sequencer, 25
// CRTC, 9 graphics, 21 attribute, 769 DAC writes in SeaBIOS stdvga_set_mode),
// each a port access.
inline constexpr std::int64_t kModeSetNs = 850 * kPortAccessNs;
// Placing the cursor from a console write: INT 10h AH=02h, four CRTC OUTs.
inline constexpr std::int64_t kConsoleCharNs = 4 * kPortAccessNs + 5000;

// A DOS file call (create, write, close) that reaches the disk cache: about a
// millisecond on a 386.
inline constexpr std::int64_t kDosCallNs = 1000000;

}  // namespace pc
