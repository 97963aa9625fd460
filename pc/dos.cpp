// DOS through the run-time library: the heap, the console's colour and
// characters, and the text files the program creates. The system's own file
// calls are behind host_files.h.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/bios_data_area.h"
#include "pc/dos_open_file.h"
#include "pc/host_files.h"
#include "pc/machine.h"
#include "pc/program_end.h"

namespace pc {

using namespace bda;

// ---- DOS: heap, console ----------------------------------------------------------

void* Machine::GetMem(std::uint16_t size) {
  BreakStreaks();
  // The heap hands out blocks in 8-byte units.
  std::size_t units = (static_cast<std::size_t>(size) + 7) / 8 * 8;
  if (size == 0 || heap_used_ + units > heap_limit_) throw ProgramEnd{203, true};
  void* block = std::calloc(units, 1);
  if (block == nullptr) throw ProgramEnd{203, true};
  heap_used_ += units;
  heap_blocks_.emplace_back(block, size);
  return block;
}

void Machine::FreeMem(void* block, std::uint16_t size) {
  BreakStreaks();
  auto it = std::find_if(heap_blocks_.begin(), heap_blocks_.end(),
                         [block](const auto& b) { return b.first == block; });
  if (it == heap_blocks_.end() || it->second != size) throw ProgramEnd{204, true};  // invalid pointer operation
  heap_used_ -= (static_cast<std::size_t>(size) + 7) / 8 * 8;
  std::free(block);
  heap_blocks_.erase(it);
}

void Machine::ConsoleSetTextColor(std::uint8_t color) {
  BreakStreaks();
  console_attr_ = static_cast<std::uint8_t>((console_attr_ & 0x70) | (color & 0x0F) | (color & 0x80));
}

void Machine::ConsoleWriteChar(std::uint8_t ch) {
  Operation();
  int col = ram_[kBdaCursorPos], row = ram_[kBdaCursorPos + 1];
  switch (ch) {
    case 7: break;
    case 8: if (col > 0) --col; break;
    case 10: ++row; break;
    case 13: col = 0; break;
    default:
      if (video_mode_ == 3) {
        std::uint32_t at = kTextBase + static_cast<std::uint32_t>(row * 80 + col) * 2;
        Poke8(at, ch);
        Poke8(at + 1, console_attr_);
      }
      if (++col >= 80) {
        col = 0;
        ++row;
      }
  }
  if (row > 24) {
    // Scroll the screen up a line, as the console does at its bottom.
    if (video_mode_ == 3) {
      for (std::uint32_t i = 0; i < 24 * 160; ++i) Poke8(kTextBase + i, ram_[kTextBase + 160 + i]);
      for (std::uint32_t i = 0; i < 80; ++i) {
        Poke8(kTextBase + 24 * 160 + 2 * i, ' ');
        Poke8(kTextBase + 24 * 160 + 2 * i + 1, console_attr_);
      }
    }
    row = 24;
  }
  ram_[kBdaCursorPos] = static_cast<std::uint8_t>(col);
  ram_[kBdaCursorPos + 1] = static_cast<std::uint8_t>(row);
  PlaceHardwareCursor(static_cast<std::uint16_t>(row * 80 + col));
  Advance(kConsoleCharNs);
}

// ---- DOS: files ----------------------------------------------------------------------
//
// A created file is written to a temporary file beside it and renamed over the
// name at close, after it has reached the disk: a failed write or close leaves
// any earlier file of that name as it was, and a symbolic link of that name is
// replaced rather than followed. The host's side of this is host_files.h.

int Machine::FileCreate(int* handle, const std::string& name) {
  Operation();
  Advance(kDosCallNs);
  *handle = -1;
  auto file = std::make_unique<OpenFile>();
  if (const int error = host_files::Create(dos_dir_, name, &file->file); error != 0) return error;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]) {
      files_[i] = std::move(file);
      *handle = static_cast<int>(i);
      return 0;
    }
  }
  files_.push_back(std::move(file));
  *handle = static_cast<int>(files_.size() - 1);
  return 0;
}

int Machine::FileWrite(int handle, const void* data, std::size_t length) {
  Operation();
  Advance(kDosCallNs);
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return 103;  // file not open
  }
  return host_files::Write(*files_[static_cast<std::size_t>(handle)]->file, data, length);
}

int Machine::FileClose(int handle) {
  Operation();
  Advance(kDosCallNs);
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return 103;
  }
  std::unique_ptr<OpenFile> file = std::move(files_[static_cast<std::size_t>(handle)]);
  return host_files::Commit(std::move(file->file));
}

void Machine::DiscardOpenFiles() {
  // Each file's temporary file goes with it.
  files_.clear();
}

}  // namespace pc

