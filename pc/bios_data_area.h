// The machine's memory map and the BIOS data area, for the devices that keep
// their state there.
#pragma once

#include <cstdint>

namespace pc::bda {

constexpr std::uint32_t kBda = 0x400;
constexpr std::uint32_t kBdaVideoMode = kBda + 0x49;
constexpr std::uint32_t kBdaColumns = kBda + 0x4A;
constexpr std::uint32_t kBdaPageSize = kBda + 0x4C;
constexpr std::uint32_t kBdaPageStart = kBda + 0x4E;
constexpr std::uint32_t kBdaCursorPos = kBda + 0x50;  // column, row of page 0
constexpr std::uint32_t kBdaCursorShape = kBda + 0x60;
constexpr std::uint32_t kBdaActivePage = kBda + 0x62;
constexpr std::uint32_t kBdaCrtcPort = kBda + 0x63;
constexpr std::uint32_t kBdaRows = kBda + 0x84;
// Keyboard type-ahead queue: head and tail words hold offsets from segment
// 0x40 into a 16-word buffer at 0040:001E..003D; empty when equal, so 15 fit.
// (The head and tail words are Machine's, for its inline KeyStatus.)
constexpr std::uint16_t kKbdBufStart = 0x1E;
constexpr std::uint16_t kKbdBufEnd = 0x3E;
constexpr std::uint32_t kBdaKbdBufStartPtr = kBda + 0x80;
constexpr std::uint32_t kBdaKbdBufEndPtr = kBda + 0x82;

constexpr std::uint32_t kGraphicsBase = 0xA0000;
constexpr std::uint32_t kTextBase = 0xB8000;

}  // namespace pc::bda
