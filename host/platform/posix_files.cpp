// The DOS file service's host side on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/host_files.h"

namespace pc::host_files {

struct NewFile {
  int fd = -1;
  // A second open description of the temporary file, locked from its
  // creation until it is renamed into place or removed: what tells another
  // writer that its owner is alive, in whatever pid namespace or host.
  int lock_fd = -1;
  std::string directory;
  std::string final_path;
  std::string temp_path;
};

namespace {

// Serial numbers of this process's temporary files: two machines in one
// process (tests, a page started again) never pick the same name.
unsigned g_next_temporary = 0;

// DOS error numbers for what the system's file calls report.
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

// The temporary file's name: ".NAME.PID-N.tmp", a dot file beside the name.
std::string TemporaryName(const std::string& name, pid_t pid, unsigned n) {
  return "." + name + "." + std::to_string(pid) + "-" + std::to_string(n) + ".tmp";
}

// A run of decimal digits as std::to_string writes a number: no sign, no
// leading zero.
bool IsNumber(const std::string& s) {
  if (s.empty() || (s[0] == '0' && s.size() > 1)) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The process id in `entry` if it is a temporary name of `name` as
// TemporaryName makes it, or 0.
pid_t TemporaryOwner(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  const std::string suffix = ".tmp";
  if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return 0;
  }
  const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  const std::size_t dash = middle.find('-');
  if (dash == std::string::npos) return 0;
  const std::string pid = middle.substr(0, dash);
  if (!IsNumber(pid) || !IsNumber(middle.substr(dash + 1)) || pid.size() > 10) return 0;
  const long long value = std::stoll(pid);
  return value > INT_MAX ? 0 : static_cast<pid_t>(value);
}

// Older than this, a temporary file no lock holds is taken for left behind;
// a writer takes its lock a moment after creating the file, and holds it to
// the end.
constexpr std::int64_t kStaleAfterSeconds = 60;

// Whether a lock holds the file `entry` in `dir_fd`: a writer alive
// somewhere. True too when that cannot be told.
bool Held(int dir_fd, const char* entry) {
  const int fd = ::openat(dir_fd, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

// A process killed while it wrote leaves its temporary file behind, with part
// of the answers in it. Such a file is removed only when its owner is known
// to be gone: no lock holds it (the writer's lock goes with the writer,
// wherever it ran), it is older than any writer takes to lock it, and no
// process here has its number. A process id alone tells nothing of a writer
// in another pid namespace (a container sharing the directory) or on
// another host (a shared file system). Only regular files of ours are
// removed, and a link is never followed.
void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
  const int dir_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = ::fdopendir(dir_fd);
  if (dir == nullptr) {
    ::close(dir_fd);
    return;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, name);
    if (owner <= 0 || owner == self) continue;
    struct stat st;
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::time(nullptr) - st.st_mtime < kStaleAfterSeconds) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    if (Held(dir_fd, entry->d_name)) continue;
    ::unlinkat(dir_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// The earlier file's access beyond its mode bits, its POSIX ACL and its
// security labels, goes to the file that replaces it, as editors that
// replace files keep it; where that cannot be done the new file is closed to
// group and others, so that nobody whom an ACL shut out can read it.
void KeepAccess(const std::string& from, int to_fd, mode_t mode) {
#ifdef __linux__
  ssize_t size = ::llistxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;  // none, or a file system that keeps none
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::llistxattr(from.c_str(), names.data(), names.size());
  if (size <= 0) return;
  bool kept = true;
  for (const char* p = names.data(); p < names.data() + size; p += std::strlen(p) + 1) {
    const std::string_view name(p);
    if (name != "system.posix_acl_access" && (name.substr(0, 9) != "security." || name == "security.capability")) {
      continue;
    }
    const ssize_t length = ::lgetxattr(from.c_str(), p, nullptr, 0);
    if (length < 0) {
      kept = false;
      continue;
    }
    std::vector<char> value(static_cast<std::size_t>(length));
    const ssize_t got = ::lgetxattr(from.c_str(), p, value.data(), value.size());
    if (got < 0 || ::fsetxattr(to_fd, p, value.data(), static_cast<std::size_t>(got), 0) != 0) kept = false;
  }
  if (!kept) (void)::fchmod(to_fd, mode & 0700);
#else
  (void)from;
  (void)to_fd;
  (void)mode;
#endif
}

// Tests only: with APPFORM_TEST_HOLD_BEFORE_RENAME naming a directory, a
// writer whose file is written whole makes `ready` there and waits for `go`
// before renaming it into place, so that a test can act in between.
void HoldBeforeRenameForTests() {
  const char* dir = std::getenv("APPFORM_TEST_HOLD_BEFORE_RENAME");
  if (dir == nullptr || *dir == '\0') return;
  const std::string ready = std::string(dir) + "/ready", go = std::string(dir) + "/go";
  const int fd = ::open(ready.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  while (::access(go.c_str(), F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

void NewFileDiscard::operator()(NewFile* file) const {
  if (file->fd >= 0) ::close(file->fd);
  if (!file->temp_path.empty()) ::unlink(file->temp_path.c_str());
  if (file->lock_fd >= 0) ::close(file->lock_fd);
  delete file;
}

int Create(const std::string& directory, const std::string& name, NewFilePtr* out) {
  out->reset();
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return 3;
  NewFilePtr file(new NewFile);
  file->directory = directory;
  file->final_path = directory + "/" + name;
  struct stat st;
  bool keep_mode = false;
  mode_t mode = 0;
  if (::lstat(file->final_path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return 5;
    // A link's own bits mean nothing; it is replaced by a file of the usual mode.
    if (S_ISREG(st.st_mode)) {
      keep_mode = true;
      mode = st.st_mode & 0777;
    }
  }
  RemoveStaleTemporaries(directory, name);
  // A file replacing one of restricted mode is never more open than that one,
  // even while it is written; a new one gets 0666 less the umask.
  const mode_t create_mode = keep_mode ? 0600 : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file->temp_path = directory + "/" + TemporaryName(name, ::getpid(), g_next_temporary++);
    file->fd = ::open(file->temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    if (file->fd >= 0 || errno != EEXIST) break;
  }
  if (file->fd < 0) {
    const int error = DosErrorForCreate(errno);
    file->temp_path.clear();  // not ours to remove
    return error;
  }
  file->lock_fd = ::open(file->temp_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file->lock_fd >= 0) (void)::flock(file->lock_fd, LOCK_EX | LOCK_NB);
  // Where the file system keeps no modes (FAT and the like) this fails, and
  // the file is still written.
  if (keep_mode) {
    (void)::fchmod(file->fd, mode);
    KeepAccess(file->final_path, file->fd, mode);
  }
  *out = std::move(file);
  return 0;
}

int Write(NewFile& file, const void* data, std::size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(file.fd, p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? DosErrorForWrite(errno) : 101;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return 0;
}

int Commit(NewFilePtr file) {
  int error = 0;
  if (::fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS) error = DosErrorForWrite(errno);
  if (::close(file->fd) != 0 && error == 0 && errno != EINTR) error = DosErrorForWrite(errno);
  file->fd = -1;
  if (error == 0) HoldBeforeRenameForTests();
  if (error == 0 && ::rename(file->temp_path.c_str(), file->final_path.c_str()) != 0) {
    error = DosErrorForWrite(errno);
  }
  if (error != 0) return error;  // the discard removes the temporary file
  file->temp_path.clear();
  // Renamed: the lock has nothing left to guard.
  if (file->lock_fd >= 0) ::close(file->lock_fd);
  file->lock_fd = -1;
  // Make the rename itself durable.
  const int dir = ::open(file->directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

}  // namespace pc::host_files
