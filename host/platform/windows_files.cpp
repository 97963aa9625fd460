// The DOS file service's host side on Windows (pc/host_files.h): as on POSIX
// (posix_files.cpp), the bytes go to a temporary file beside the name, which
// takes the name only once it is whole and on the disk, so that VtX.ApP is
// never left half written; the error numbers are those the POSIX side gives
// for the same faults.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "pc/host_files.h"
#include "windows_text.h"

namespace pc::host_files {

using host::platform::Wide;

struct NewFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring final_path;
  std::wstring temp_path;
  // The earlier file of the name: replaced with ReplaceFileW, which gives
  // the new file its security descriptor (as the POSIX side keeps an
  // earlier file's mode and ACL), and its attributes, which are set again
  // where ReplaceFileW does not carry them (Wine).
  bool replaces = false;
  DWORD earlier_attributes = 0;
};

namespace {

unsigned g_next_temporary = 0;

// DOS error numbers for what the system's calls report, by the same rules
// as the POSIX side's for the errno values these stand for.
int DosErrorForCreate(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND: case ERROR_FILE_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: case ERROR_DIRECTORY: case ERROR_INVALID_DRIVE: case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: case ERROR_CANT_RESOLVE_FILENAME:
      return 3;  // path not found
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;  // too many open files
    default:
      return 5;  // access denied (also a full directory, as DOS reports it)
  }
}

int DosErrorForWrite(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_WRITE_PROTECT:
    case ERROR_ALREADY_EXISTS: case ERROR_FILE_EXISTS: case ERROR_NOT_SAME_DEVICE: case ERROR_BUSY:
    case ERROR_UNABLE_TO_REMOVE_REPLACED: case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
      return 5;
    case ERROR_PATH_NOT_FOUND: case ERROR_FILE_NOT_FOUND:
      return 3;
    default:
      return 101;  // disk write error: a full disk or quota, a failing device and the like
  }
}

std::wstring TemporaryName(const std::wstring& name, DWORD pid, unsigned n) {
  return L"." + name + L"." + std::to_wstring(pid) + L"-" + std::to_wstring(n) + L".tmp";
}

bool IsNumber(const std::wstring& s) {
  if (s.empty() || (s[0] == L'0' && s.size() > 1)) return false;
  for (wchar_t c : s) {
    if (c < L'0' || c > L'9') return false;
  }
  return true;
}

// The process id in `entry` if it is a temporary name of `name`, or 0.
DWORD TemporaryOwner(const std::wstring& entry, const std::wstring& name) {
  const std::wstring prefix = L"." + name + L".";
  const std::wstring suffix = L".tmp";
  if (entry.size() <= prefix.size() + suffix.size() || _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) != 0 ||
      _wcsicmp(entry.c_str() + entry.size() - suffix.size(), suffix.c_str()) != 0) {
    return 0;
  }
  const std::wstring middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find(L'-');
  if (dash == std::wstring::npos) return 0;
  const std::wstring pid = middle.substr(0, dash);
  if (!IsNumber(pid) || !IsNumber(middle.substr(dash + 1)) || pid.size() > 10) return 0;
  const unsigned long long value = std::wcstoull(pid.c_str(), nullptr, 10);
  return value > UINT_MAX ? 0 : static_cast<DWORD>(value);
}

constexpr std::int64_t kStaleAfterSeconds = 60;

bool ProcessRuns(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;  // someone's, alive
  const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

// A process killed while it wrote leaves its temporary file behind. It is
// removed when it is old, no process has its number, and it can be
// deleted: a live writer holds its file open without sharing its deletion,
// so that the removal fails while it runs. Only plain files of ours go.
void RemoveStaleTemporaries(const std::wstring& directory, const std::wstring& name) {
  WIN32_FIND_DATAW found;
  const std::wstring pattern = directory + L"\\." + name + L".*.tmp";
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  FILETIME now_ft;
  GetSystemTimeAsFileTime(&now_ft);
  const auto ticks = [](const FILETIME& t) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  const DWORD self = GetCurrentProcessId();
  do {
    const DWORD owner = TemporaryOwner(found.cFileName, name);
    if (owner == 0 || owner == self) continue;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    if ((ticks(now_ft) - ticks(found.ftLastWriteTime)) / 10'000'000 < kStaleAfterSeconds) continue;
    if (ProcessRuns(owner)) continue;
    DeleteFileW((directory + L"\\" + found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Tests only, as on POSIX: with APPFORM_TEST_HOLD_BEFORE_RENAME naming a
// directory, a writer whose file is whole makes `ready` there and waits for
// `go` before putting it in place.
void HoldBeforeRenameForTests() {
  const char* dir = std::getenv("APPFORM_TEST_HOLD_BEFORE_RENAME");
  if (dir == nullptr || *dir == '\0') return;
  const std::wstring ready = Wide(dir) + L"\\ready", go = Wide(dir) + L"\\go";
  HANDLE h = CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The attributes SetFileAttributesW sets; it leaves the rest alone.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

DWORD Settable(DWORD attributes) {
  const DWORD kept = attributes & kSettableAttributes;
  return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

// Puts the whole temporary file in the name's place.
DWORD PutInPlace(NewFile& file) {
  if (file.replaces) {
    // ReplaceFileW cannot replace a read-only file: the attribute is taken
    // off for the replacement, and put back on the new file, or on the
    // earlier one if it stays.
    const bool read_only = (file.earlier_attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (read_only) {
      SetFileAttributesW(file.final_path.c_str(), Settable(file.earlier_attributes & ~FILE_ATTRIBUTE_READONLY));
    }
    if (ReplaceFileW(file.final_path.c_str(), file.temp_path.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      SetFileAttributesW(file.final_path.c_str(), Settable(file.earlier_attributes));
      return 0;
    }
    const DWORD error = GetLastError();
    if (read_only) SetFileAttributesW(file.final_path.c_str(), Settable(file.earlier_attributes));
    // Gone in the meantime: a plain move does.
    if (error != ERROR_FILE_NOT_FOUND) return error;
  }
  const DWORD flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  return MoveFileExW(file.temp_path.c_str(), file.final_path.c_str(), flags) ? 0 : GetLastError();
}

}  // namespace

void NewFileDiscard::operator()(NewFile* file) const {
  if (file->handle != INVALID_HANDLE_VALUE) CloseHandle(file->handle);
  if (!file->temp_path.empty()) DeleteFileW(file->temp_path.c_str());
  delete file;
}

int Create(const std::string& directory, const std::string& name, NewFilePtr* out) {
  out->reset();
  if (name.empty() || name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") return 3;
  NewFilePtr file(new NewFile);
  const std::wstring dir = Wide(directory), wide_name = Wide(name);
  file->final_path = dir + L"\\" + wide_name;
  WIN32_FILE_ATTRIBUTE_DATA earlier;
  if (GetFileAttributesExW(file->final_path.c_str(), GetFileExInfoStandard, &earlier)) {
    if ((earlier.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 5;
    // A link's own attributes mean nothing; it is replaced by a plain new file.
    if ((earlier.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      file->replaces = true;
      file->earlier_attributes = earlier.dwFileAttributes;
    }
  }
  RemoveStaleTemporaries(dir, wide_name);
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file->temp_path = dir + L"\\" + TemporaryName(wide_name, GetCurrentProcessId(), g_next_temporary++);
    // Not shared for deletion: while this process lives, nobody removes it.
    file->handle = CreateFileW(file->temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file->handle != INVALID_HANDLE_VALUE) break;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (file->handle == INVALID_HANDLE_VALUE) {
    file->temp_path.clear();  // not ours to remove
    return DosErrorForCreate(error);
  }
  *out = std::move(file);
  return 0;
}

int Write(NewFile& file, const void* data, std::size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const DWORD chunk = length > (1u << 30) ? (1u << 30) : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(file.handle, p, chunk, &written, nullptr)) return DosErrorForWrite(GetLastError());
    if (written == 0) return 101;
    p += written;
    length -= written;
  }
  return 0;
}

int Commit(NewFilePtr file) {
  DWORD error = ERROR_SUCCESS;
  if (!FlushFileBuffers(file->handle)) error = GetLastError();
  // A device or file system that keeps nothing to flush says so; that is no fault.
  if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) error = ERROR_SUCCESS;
  if (!CloseHandle(file->handle) && error == ERROR_SUCCESS) error = GetLastError();
  file->handle = INVALID_HANDLE_VALUE;
  if (error == ERROR_SUCCESS) {
    HoldBeforeRenameForTests();
    error = PutInPlace(*file);
  }
  if (error != ERROR_SUCCESS) return DosErrorForWrite(error);  // the discard removes the temporary file
  file->temp_path.clear();
  return 0;
}

}  // namespace pc::host_files
