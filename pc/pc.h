// The PC as the program sees it: ports, memory by segment, the interrupt flag,
// the BIOS video and keyboard services and the DOS run-time library.
//
// Every call acts on the machine bound with pc::Bind (see machine.h), and
// this is all of it that program code sees. Time is
// virtual: it passes only through these calls (see timing.h for what each
// costs), so a run is the same to the nanosecond every time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

// ---- I/O ports --------------------------------------------------------------
// Inline (below), as a retrace wait calls it thousands of times a frame.
inline std::uint8_t In8(std::uint16_t port);
void Out8(std::uint16_t port, std::uint8_t value);
// A word OUT: the low byte goes to `port`, the high byte to `port + 1`, as the
// 8-bit ISA bus splits it. Used for index/data pairs such as 0x3C4 and 0x3D4.
void Out16(std::uint16_t port, std::uint16_t value);

// ---- Memory, addressed segment:offset (real mode, 20-bit wrap) --------------
// 0040:xxxx is the BIOS data area, B800:0000 the 32 KB text page, A000:0000 the
// 64 KB graphics window onto four planes (sequencer map mask and chain-4 apply).
// Memory accesses take no virtual time.
std::uint8_t Peek8(std::uint16_t seg, std::uint16_t off);
std::uint16_t Peek16(std::uint16_t seg, std::uint16_t off);
void Poke8(std::uint16_t seg, std::uint16_t off, std::uint8_t value);
void Poke16(std::uint16_t seg, std::uint16_t off, std::uint16_t value);
void Poke32(std::uint16_t seg, std::uint16_t off, std::uint32_t value);

// ---- Processor --------------------------------------------------------------
void DisableInterrupts();  // CLI
void EnableInterrupts();   // STI: keys that waited are served from the next operation on

// ---- BIOS --------------------------------------------------------------------
// INT 10h AH=00h: only modes 3 and 0x13 exist on this adapter.
void BiosSetVideoMode(std::uint8_t mode);
// INT 16h AH=00h: waits for a key and removes it; returns the key word
// (scan code high, character low) as function 0 reports it.
std::uint16_t BiosReadKey();
// INT 16h AH=01h: true (ZF clear) when a key waits; *word gets it, still queued.
// Inline (below), as the form polls it thousands of times a frame.
inline bool BiosKeyStatus(std::uint16_t* word);

// ---- DOS and the run-time library -------------------------------------------
// Heap blocks. A request that cannot be met ends the run with error 203.
void* GetMem(std::uint16_t size);
void FreeMem(void* block, std::uint16_t size);

// Normal termination with an exit code.
[[noreturn]] void Halt(int code);
// The run-time error report: ends the run, exit code `code`.
[[noreturn]] void RunError(int code);

// Console output through DOS: writes at the BIOS cursor position in the
// console's own colour and moves that cursor (and the hardware cursor).
void ConsoleSetTextColor(std::uint8_t color);  // foreground; background kept, blink off
void ConsoleWriteChar(std::uint8_t ch);

// A text file for output. Create, write and close each return a DOS error
// number (0 = success); IoCheck is the run-time library's check after a
// statement. A created file replaces any file of that name only when it is
// closed successfully; until then the earlier file is untouched.
struct TextFile {
  int handle = -1;
};
int FileCreate(TextFile& file, const char* name, std::size_t name_length);
int FileWrite(TextFile& file, const void* data, std::size_t length);
int FileClose(TextFile& file);
void IoCheck(int error);

}  // namespace pc

// The busy waits' two calls, inline so that a poll costs no call of its own.
#include "pc/core.h"

namespace pc {
inline std::uint8_t In8(std::uint16_t port) { return internal::CurrentCore().In8(port); }
inline bool BiosKeyStatus(std::uint16_t* word) { return internal::CurrentCore().KeyStatus(word); }
}  // namespace pc
