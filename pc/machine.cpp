#include "pc/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/program_end.h"

namespace pc {

using namespace bda;

namespace {

// DOS error numbers for what the host's file calls report.
int DosErrorForCreate(int err) {
  switch (err) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case ELOOP:
      return 3;  // path not found
    case EMFILE: case ENFILE:
      return 4;  // too many open files
    default:
      return 5;  // access denied (also a full directory, as DOS reports it)
  }
}

int DosErrorForWrite(int err) {
  switch (err) {
    case EACCES: case EPERM: case EROFS: case EISDIR: case EEXIST: case EBUSY: case EXDEV:
      return 5;
    case ENOENT: case ENOTDIR:
      return 3;
    default:
      return 101;  // disk write error: ENOSPC, EDQUOT, EFBIG, EIO and the like
  }
}

}  // namespace

struct Machine::OpenFile {
  int fd = -1;
  std::string final_path;
  std::string temp_path;
};

void Bind(Machine* machine) { internal::bound_machine = machine; }

void internal::NoMachineBound() {
  std::fputs("pc: no machine bound\n", stderr);
  std::abort();
}

Machine::Machine() : ram_(0x100000, 0) {
  for (auto& p : planes_) p.assign(0x10000, 0);
  ram_[kBdaKbdHead] = kKbdBufStart;
  ram_[kBdaKbdTail] = kKbdBufStart;
  SetRam16(kBdaKbdBufStartPtr, kKbdBufStart);
  SetRam16(kBdaKbdBufEndPtr, kKbdBufEnd);
  // The program is started from DOS in text mode: the state a mode 3 set leaves.
  SetVideoModeState(3);
  OnRetraceStart();
  OnFrameStart();
  changed_ = false;
}

Machine::~Machine() {
  DiscardOpenFiles();
  for (auto& [block, size] : heap_blocks_) std::free(block);
  if (internal::bound_machine == this) internal::bound_machine = nullptr;
}

// ---- Running -------------------------------------------------------------

RunResult Machine::Run(void (*entry)()) {
  Machine* previous = internal::bound_machine;
  Bind(this);
  RunResult result;
  struct Restore {
    Machine* self;
    Machine* previous;
    ~Restore() {
      self->DiscardOpenFiles();
      self->EnableInterruptsFlag();
      Bind(previous);
    }
  } restore{this, previous};
  try {
    entry();
    result.kind = RunResult::Kind::kExited;
  } catch (const ProgramEnd& end) {
    result.exit_code = end.code;
    if (end.run_error) {
      result.kind = RunResult::Kind::kRunError;
      result.message = "Runtime error " + std::to_string(end.code);
    } else {
      result.kind = RunResult::Kind::kExited;
    }
  } catch (const StopRun&) {
    result.kind = RunResult::Kind::kStopped;
  }
  return result;
}

void Machine::SetFrameHook(FrameHook hook) { hook_ = std::move(hook); }

void Machine::IdleFrame() { Advance(next_frame_complete_ - now_); }

void Machine::Cli() {
  Operation();
  interrupts_ = false;
}

void Machine::Sti() { EnableInterruptsFlag(); }

// Keys that waited may be delivered from now on, which a quiet status read
// would not do.
void Machine::EnableInterruptsFlag() {
  interrupts_ = true;
  status_quiet_span_ = 0;
}

// ---- Memory ------------------------------------------------------------------

void Machine::SetRam16(std::uint32_t linear, std::uint16_t value) {
  ram_[linear] = static_cast<std::uint8_t>(value);
  ram_[linear + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint8_t Machine::Peek8(std::uint32_t linear) const {
  linear &= 0xFFFFF;
  if ((linear & 0xF0000) == kGraphicsBase) {
    std::uint32_t off = linear & 0xFFFF;
    if (seq_[4] & 0x08) return planes_[off & 3][off >> 2];
    return planes_[gc_[4] & 3][off];
  }
  return ram_[linear];
}

void Machine::Poke8(std::uint32_t linear, std::uint8_t value) {
  linear &= 0xFFFFF;
  if ((linear & 0xF0000) == kGraphicsBase) {
    std::uint32_t off = linear & 0xFFFF;
    if (seq_[4] & 0x08) {
      // Chain-4: the address's low two bits pick the plane. The model keeps
      // such bytes packed (offset / 4) so that one planar layout serves both.
      std::uint8_t& cell = planes_[off & 3][off >> 2];
      if (cell != value) {
        cell = value;
        NoteChange();
      }
      return;
    }
    std::uint8_t mask = seq_[2] & 0x0F;
    for (int p = 0; p < 4; ++p) {
      if (mask & (1 << p)) {
        std::uint8_t& cell = planes_[static_cast<std::size_t>(p)][off];
        if (cell != value) {
          cell = value;
          NoteChange();
        }
      }
    }
    return;
  }
  if (linear >= 0xC0000) {  // ROM
    if (linear < kTextBase + 0x10000) ++stray_text_writes_;
    return;
  }
  std::uint8_t& cell = ram_[linear];
  if (linear >= kTextBase && cell != value) NoteChange();
  cell = value;
}

// ---- DOS: heap, console ----------------------------------------------------------

void* Machine::GetMem(std::uint16_t size) {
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
  auto it = std::find_if(heap_blocks_.begin(), heap_blocks_.end(),
                         [block](const auto& b) { return b.first == block; });
  if (it == heap_blocks_.end() || it->second != size) throw ProgramEnd{204, true};  // invalid pointer operation
  heap_used_ -= (static_cast<std::size_t>(size) + 7) / 8 * 8;
  std::free(block);
  heap_blocks_.erase(it);
}

void Machine::ConsoleSetTextColor(std::uint8_t color) {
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
// replaced rather than followed.

int Machine::FileCreate(int* handle, const std::string& name) {
  Operation();
  Advance(kDosCallNs);
  *handle = -1;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return 3;
  auto file = std::make_unique<OpenFile>();
  file->final_path = dos_dir_ + "/" + name;
  struct stat st;
  if (::lstat(file->final_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 5;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file->temp_path = dos_dir_ + "/." + name + "." + std::to_string(::getpid()) + "-" +
                      std::to_string(counter++) + ".tmp";
    file->fd = ::open(file->temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file->fd >= 0 || errno != EEXIST) break;
  }
  if (file->fd < 0) return DosErrorForCreate(errno);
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
  OpenFile& file = *files_[static_cast<std::size_t>(handle)];
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::write(file.fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? DosErrorForWrite(errno) : 101;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Machine::FileClose(int handle) {
  Operation();
  Advance(kDosCallNs);
  if (handle < 0 || static_cast<std::size_t>(handle) >= files_.size() || !files_[static_cast<std::size_t>(handle)]) {
    return 103;
  }
  std::unique_ptr<OpenFile> file = std::move(files_[static_cast<std::size_t>(handle)]);
  int error = 0;
  if (::fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS) error = DosErrorForWrite(errno);
  if (::close(file->fd) != 0 && error == 0 && errno != EINTR) error = DosErrorForWrite(errno);
  file->fd = -1;
  if (error == 0 && ::rename(file->temp_path.c_str(), file->final_path.c_str()) != 0) {
    error = DosErrorForWrite(errno);
  }
  if (error != 0) {
    ::unlink(file->temp_path.c_str());
    return error;
  }
  // Make the rename itself durable.
  int dir = ::open(dos_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

void Machine::DiscardOpenFiles() {
  for (auto& file : files_) {
    if (!file) continue;
    if (file->fd >= 0) ::close(file->fd);
    ::unlink(file->temp_path.c_str());
  }
  files_.clear();
}

}  // namespace pc

