/*
 * Forwards the program's calls to the bound machine, turning segment and offset pairs into 20-bit
 * linear addresses and splitting wider accesses into bytes. Current aborts when nothing is bound,
 * so calls that reach the machine need a binding first. Halt, RunError and a failed IoCheck throw
 * ProgramEnd instead, which Machine::Run catches and reports.
 */
#include "pc/pc.h"

#include <string>

#include "pc/machine.h"
#include "pc/program_end.h"

namespace pc {

namespace {
std::uint32_t Linear(std::uint16_t seg, std::uint16_t off) {
  // FFFF:0010 gives 0xFFFF0 + 0x10 = 0x100000, which the mask wraps to address 0.
  return ((static_cast<std::uint32_t>(seg) << 4) + off) & 0xFFFFF;
}
// A word or dword access wraps within its segment, as a real-mode offset does.
std::uint16_t Next(std::uint16_t off, int n) { return static_cast<std::uint16_t>(off + n); }
}  // namespace

void Out8(std::uint16_t port, std::uint8_t value) { Current().Out8(port, value); }
void Out16(std::uint16_t port, std::uint16_t value) {
  Machine& m = Current();
  m.Out8(port, static_cast<std::uint8_t>(value & 0xFF));
  // Must come second: for an index/data pair the low byte selects the register this one fills.
  // Writing 0x0F02 to 0x3C4 selects index 2, then sends 0x0F to 0x3C5.
  m.Out8(static_cast<std::uint16_t>(port + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t Peek8(std::uint16_t seg, std::uint16_t off) { return Current().Peek8(Linear(seg, off)); }
std::uint16_t Peek16(std::uint16_t seg, std::uint16_t off) {
  Machine& m = Current();
  return static_cast<std::uint16_t>(m.Peek8(Linear(seg, off)) | (m.Peek8(Linear(seg, Next(off, 1))) << 8));
}
void Poke8(std::uint16_t seg, std::uint16_t off, std::uint8_t value) { Current().Poke8(Linear(seg, off), value); }
void Poke16(std::uint16_t seg, std::uint16_t off, std::uint16_t value) {
  Machine& m = Current();
  m.Poke8(Linear(seg, off), static_cast<std::uint8_t>(value));
  m.Poke8(Linear(seg, Next(off, 1)), static_cast<std::uint8_t>(value >> 8));
}
void Poke32(std::uint16_t seg, std::uint16_t off, std::uint32_t value) {
  Machine& m = Current();
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    m.Poke8(Linear(seg, Next(off, i)), static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

void DisableInterrupts() { Current().Cli(); }
void EnableInterrupts() { Current().Sti(); }

void BiosSetVideoMode(std::uint8_t mode) { Current().SetVideoMode(mode); }
std::uint16_t BiosReadKey() { return Current().ReadKey(); }

void* GetMem(std::uint16_t size) { return Current().GetMem(size); }
void FreeMem(void* block, std::uint16_t size) { Current().FreeMem(block, size); }

void Halt(int code) { throw ProgramEnd{code, false}; }
void RunError(int code) { throw ProgramEnd{code, true}; }

void ConsoleSetTextColor(std::uint8_t color) { Current().ConsoleSetTextColor(color); }
void ConsoleWriteChar(std::uint8_t ch) { Current().ConsoleWriteChar(ch); }

int FileCreate(TextFile& file, const char* name, std::size_t name_length) {
  // The length alone ends the name, so it needs no terminating zero.
  return Current().FileCreate(&file.handle, std::string(name, name_length));
}
int FileWrite(TextFile& file, const void* data, std::size_t length) {
  return Current().FileWrite(file.handle, data, length);
}
int FileClose(TextFile& file) {
  int error = Current().FileClose(file.handle);
  // Reset even when the close failed, so a failed close cannot be retried through this TextFile.
  file.handle = -1;
  return error;
}
void IoCheck(int error) {
  if (error != 0) RunError(error);
}

}  // namespace pc
