#include "fuzz/key_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/program.h"
#include "form/items.h"
#include "fuzz/reader_check.h"
#include "host/common/keys.h"
#include "host/reader/application_file.h"
#include "pc/machine.h"
#include "screen/text_screen.h"

namespace appform_fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::uint16_t, 45> kSpecialKeys = {
    0x0000,  // nothing at all
    0x011B,  // Esc
    0x1C0D,  // Enter
    0xE00D,  // keypad Enter
    0x4800, 0x5000, 0x4B00, 0x4D00,  // keypad Up Down Left Right
    0x48E0, 0x50E0, 0x4BE0, 0x4DE0,  // grey Up Down Left Right
    0x0E08,  // Backspace
    0x0F09,  // Tab
    0x320D,  // Ctrl+M: character 13 without Enter's scan code
    0x1A1B,  // Ctrl+[: character 27 without Esc's scan code
    0x1C0A,  // Ctrl+Enter
    0x0E7F,  // Ctrl+Backspace
    0x3B00,  // F1
    0x8500,  // F11 and F12: enhanced functions only
    0x8600,
    0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300,  // Home End PgUp PgDn Ins Del
    0x0F00,  // Shift+Tab
    0x1E00,  // Alt+A
    0x0100,  // Alt+Esc
    0xE02F,  // keypad /
    0x4838,  // keypad 8 with Num Lock
    // 0xD3 on: words no keyboard gives, mixing the scan codes and characters
    // that the form tells apart.
    0x00FF, 0x00E0, 0xE000, 0xFFFF,
    0x0008,  // Backspace's character without its scan code
    0x001B,  // Esc's
    0x000D,  // Enter's
    0x001F,  // the lowest typed character
    0x480D,  // Up's scan code with Enter's character
    0x500D,  // Down's
    0x1C00,  // Enter's scan code with character 0
    0x8400,  // Ctrl+PgUp: the highest scan code function 0 reports
    0x0E00,  // Backspace's scan code alone
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "appform_fuzz: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The text page holds 16384 cells; WriteText writes at CursorOffset.
constexpr Word kTextPageCells = 0x4000;

class Session {
 public:
  Session(const std::uint8_t* data, std::size_t size, const std::string& directory, Totals& totals)
      : data_(data), size_(size), directory_(directory), totals_(totals) {}

  void Run() {
    for (;;) {
      pc::Machine machine;
      machine.set_dos_directory(directory_);
      table_filled_ = false;
      ++run_;
      ++totals_.runs;
      machine.SetFrameHook([this](pc::Machine& m) { OnFrame(m); });
      Continue(machine);
      const pc::RunResult result = machine.Run(&ProgramMain);
      machine.SetFrameHook(nullptr);
      CheckState(machine, "after the run");
      CheckDirectory(result);
      // The directory is fine and the heap large: no run-time error is due.
      // (The intro's picture blocks are never given back, so a leak shows as
      // error 203 only in a long session.)
      if (result.kind == pc::RunResult::Kind::kRunError) Fail(Where("the run ended with " + result.message));
      if (result.kind == pc::RunResult::Kind::kStopped) return;
      if (frames_ >= kFrameBudget || pos_ >= size_) return;
    }
  }

 private:
  enum class Wait { kNone, kFrames, kSettle };

  void OnFrame(pc::Machine& m) {
    ++frames_;
    ++totals_.frames;
    CheckState(m, "at a frame completion");
    if (frames_ >= kFrameBudget) throw pc::StopRun{};
    if (!WaitOver(m)) return;
    Continue(m);
    if (pos_ < size_ || wait_ != Wait::kNone) return;
    // The input is used up: let the program take what is still queued.
    if (m.host_pending_keys() == 0 && m.bios_queue_length() == 0) {
      if (++drained_frames_ >= 3) throw pc::StopRun{};
    } else if (++tail_frames_ >= kTailFrameLimit) {
      throw pc::StopRun{};
    }
  }

  bool WaitOver(const pc::Machine& m) {
    switch (wait_) {
      case Wait::kNone:
        return true;
      case Wait::kFrames:
        if (--wait_frames_ > 0) return false;
        wait_ = Wait::kNone;
        return true;
      case Wait::kSettle:
        if (!Settled(m) && ++settle_frames_ < kFuzzSettleFrames) return false;
        if (after_settle_ == 0) {
          wait_ = Wait::kNone;
          return true;
        }
        wait_ = Wait::kFrames;
        wait_frames_ = after_settle_;
        return false;
    }
    return true;
  }

  static bool Settled(const pc::Machine& m) {
    return !m.last_frame_changed() && m.waiting_for_key();
  }

  std::uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

  void Press(pc::Machine& m, std::uint16_t word) {
    m.PressKey(word);
    last_key_ = word;
    ++totals_.keys;
  }

  void Repeat(pc::Machine& m, std::uint32_t times) {
    for (std::uint32_t i = 0; i < times; ++i) Press(m, last_key_);
    totals_.repeated_keys += times;
  }

  void WaitFrames(std::uint64_t frames) {
    wait_ = Wait::kFrames;
    wait_frames_ = frames;
  }

  // Carries out events up to the next wait or the input's end.
  void Continue(pc::Machine& m) {
    while (pos_ < size_ && wait_ == Wait::kNone) {
      const std::uint8_t op = Next();
      if (op < 0x20) {
        Press(m, kSpecialKeys[op]);
      } else if (op < 0x7F) {
        Press(m, static_cast<std::uint16_t>(host::UsScanCode(op) << 8 | op));
      } else if (op == 0x7F) {
        const std::uint8_t lo = Next();
        Press(m, static_cast<std::uint16_t>(Next() << 8 | lo));
      } else if (op < 0xC0) {
        WaitFrames(op - 0x80 + 1u);
      } else if (op < 0xD0) {
        WaitFrames((op - 0xC0 + 1u) * 100);
      } else if (op == 0xD0) {
        Press(m, Next());
      } else if (op == 0xD1) {
        Repeat(m, Next() + 1u);
      } else if (op == 0xD2) {
        Repeat(m, (Next() + 1u) * 64);
      } else if (op < 0xE0) {
        Press(m, kSpecialKeys[op - 0xD3 + 32u]);
      } else {
        wait_ = Wait::kSettle;
        settle_frames_ = 0;
        after_settle_ = op - 0xE0u;
      }
    }
  }

  std::string Where(const std::string& what) const {
    return what + " (run " + std::to_string(run_) + ", frame " + std::to_string(frames_) + ", input byte " +
           std::to_string(pos_) + " of " + std::to_string(size_) + ")";
  }

  void CheckState(const pc::Machine& m, const char* when) {
    auto fail = [&](const std::string& what) { Fail(Where(what + " " + when)); };
    if (ItemCount < 0 || ItemCount > kMaxItems) fail("ItemCount " + std::to_string(ItemCount));
    if (ItemCount > 0) {
      table_filled_ = true;
    } else if (table_filled_) {
      fail("ItemCount 0 once the table was filled");
    }
    if (table_filled_ && (CurrentItem < 1 || CurrentItem > ItemCount)) {
      fail("CurrentItem " + std::to_string(CurrentItem) + " of " + std::to_string(ItemCount));
    }
    for (int k = 1; k <= ItemCount; ++k) {
      const FormItem& item = Item(k);
      const std::string name = "item " + std::to_string(k);
      if (item.Kind != 'I' && item.Kind != 'S') fail(name + " of kind " + std::to_string(item.Kind));
      if (item.Value.Length() > item.MaxLength) {
        fail(name + " answer of " + std::to_string(item.Value.Length()) + " characters, limit " +
             std::to_string(item.MaxLength));
      }
      if (item.Kind == 'S' && (item.OptionCount < 1 || item.OptionCount > 6 || item.Selected < 1 ||
                               item.Selected > item.OptionCount)) {
        fail(name + " choice " + std::to_string(item.Selected) + " of " + std::to_string(item.OptionCount));
      }
    }
    if (CursorOffset >= kTextPageCells) fail("CursorOffset " + std::to_string(CursorOffset) + " past the text page");
    if (const std::uint64_t stray = m.stray_text_writes(); stray != 0) {
      fail(std::to_string(stray) + " writes past the text page");
    }
  }

  // What the directory may hold after a run: nothing, or the application
  // file, a regular file of sixteen CR LF lines. A half-written file never
  // stays.
  void CheckDirectory(const pc::RunResult& result) {
    const fs::path file = fs::path(directory_) / "VtX.ApP";
    for (const auto& entry : fs::directory_iterator(directory_)) {
      if (entry.path() != file) Fail(Where("left behind: " + entry.path().filename().string()));
    }
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) {
      if (file_inode_ != 0) Fail(Where("VtX.ApP disappeared"));
      return;
    }
    if (!S_ISREG(st.st_mode)) Fail(Where("VtX.ApP is not a regular file"));
    if (st.st_ino == file_inode_) return;
    // A run stopped during the closing screen has written it too.
    if (result.kind == pc::RunResult::Kind::kRunError) Fail(Where("VtX.ApP replaced by a run that failed"));
    file_inode_ = st.st_ino;
    ++totals_.files_written;
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) Fail(Where("VtX.ApP has a bare line feed"));
      if (text[i] == '\n') ++lines;
    }
    if (lines != 16 || text.size() < 4 || text.compare(text.size() - 4, 4, "\r\n\r\n") != 0) {
      Fail(Where("VtX.ApP is not sixteen lines ending in an empty one"));
    }
    // The members read what the form writes, whatever keys made it.
    host::reader::Application application;
    host::reader::FileError error;
    const form_table::FormTable& table = FormTableOnce();
    if (!host::reader::ParseApplication(table, text, &application, &error)) {
      Fail(Where("the reader refuses VtX.ApP: line " + std::to_string(error.line) + ": " + error.message));
    }
    if (host::reader::FileBytes(table, application) != text) Fail(Where("the reader reads VtX.ApP otherwise"));
  }

  const std::uint8_t* data_;
  std::size_t size_;
  const std::string& directory_;
  Totals& totals_;

  std::size_t pos_ = 0;
  std::uint16_t last_key_ = 0;
  Wait wait_ = Wait::kNone;
  std::uint64_t wait_frames_ = 0;
  std::uint64_t settle_frames_ = 0;
  std::uint64_t after_settle_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t drained_frames_ = 0;
  std::uint64_t tail_frames_ = 0;
  std::uint64_t run_ = 0;
  bool table_filled_ = false;
  ino_t file_inode_ = 0;
};

}  // namespace

void RunKeyStream(const std::uint8_t* data, std::size_t size, const std::string& directory, Totals& totals) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory)) fs::remove_all(entry.path(), ec);
  ++totals.inputs;
  Session(data, size, directory, totals).Run();
}

std::string MakeScratchDirectory() {
  std::error_code ec;
  fs::path base = "/dev/shm";
  if (!fs::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0) base = fs::temp_directory_path();
  std::string pattern = (base / "appform_fuzz.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a directory under " + base.string());
  return pattern;
}

const std::string& ScratchDirectoryUntilExit(void (*report)()) {
  static std::string directory;
  static void (*say)() = nullptr;
  directory = MakeScratchDirectory();
  say = report;
  std::atexit([] {
    if (say != nullptr) say();
    std::error_code ec;
    fs::remove_all(directory, ec);
  });
  return directory;
}

std::string FormatTotals(const Totals& totals) {
  return "inputs " + std::to_string(totals.inputs) + ", runs " + std::to_string(totals.runs) + ", key events " +
         std::to_string(totals.keys) + " (" + std::to_string(totals.repeated_keys) + " repeats), frames " + std::to_string(totals.frames) + ", files written " +
         std::to_string(totals.files_written);
}

}  // namespace appform_fuzz
