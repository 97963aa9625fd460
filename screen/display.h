// The display hardware the program drives: port numbers and register indices
// of the VGA, and the BIOS video service.
#pragma once

#include "screen/types.h"

inline constexpr Word kCrtcIndex = 0x3D4;
inline constexpr Word kCrtcData = 0x3D5;
inline constexpr Word kSeqIndex = 0x3C4;
inline constexpr Word kSeqData = 0x3C5;
inline constexpr Word kDacReadIndex = 0x3C7;
inline constexpr Word kDacWriteIndex = 0x3C8;
inline constexpr Word kDacData = 0x3C9;
inline constexpr Word kInputStatus1 = 0x3DA;
inline constexpr Byte kStatusDisplayOff = 0x01;  // horizontal or vertical blanking
inline constexpr Byte kStatusRetrace = 0x08;     // vertical retrace

inline constexpr Word kTextSegment = 0xB800;
inline constexpr Word kGraphicsSegment = 0xA000;
inline constexpr Word kBiosDataSegment = 0x0040;

void SetVideoMode(Byte mode);
