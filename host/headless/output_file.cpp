/*
 * Writes files through an ostream whose 64 KB buffer empties into a file descriptor, keeping the
 * text of the first failure. Full buffers and flushes both go through sync to WriteAll, and the
 * outcome is known only after Close, which flushes what is left.
 */
#include "host/headless/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/platform/platform.h"

namespace host {

OutputFile::Buffer::Buffer(OutputFile& file) : file_(file), data_(std::size_t{64} << 10) {
  setp(data_.data(), data_.data() + data_.size());
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type c) {
  // A successful sync leaves the buffer empty, so there is room for c at its start.
  if (sync() != 0) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int OutputFile::Buffer::sync() {
  const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
  // The size is taken first because this resets pptr. The buffer is emptied even if the write then
  // fails.
  setp(data_.data(), data_.data() + data_.size());
  return file_.WriteAll(data_.data(), size) ? 0 : -1;
}

OutputFile::OutputFile() : buffer_(*this), stream_(&buffer_) {}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutputFile::Open(const std::string& path) {
  fd_ = platform::OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) {
    Fail(errno);
    return false;
  }
  return true;
}

bool OutputFile::WriteAll(const char* data, std::size_t size) {
  // Once anything has failed nothing more is written, so no later data lands after a gap.
  if (fd_ < 0 || !reason_.empty()) return false;
  while (size > 0) {
    // In pieces a count of Windows' write, an unsigned int, can hold.
    const auto put = ::write(fd_, data, static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30)));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
      return false;
    }
    // A write may take less than asked: if 4096 of 65536 bytes go, the next pass starts there with
    // 61440 left.
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void OutputFile::Fail(int error) {
  if (reason_.empty()) reason_ = std::strerror(error);
}

bool OutputFile::Close() {
  if (fd_ < 0) return false;
  stream_.flush();
  // A file system may report a write that did not go through only now
  // (NFS, a full quota).
  if (::close(fd_) != 0) Fail(errno);
  // Reset even after a failed close, so the destructor does not close the descriptor again.
  fd_ = -1;
  return reason_.empty();
}

bool WriteWholeFile(const std::string& path, std::string_view data, std::string* reason) {
  OutputFile file;
  if (file.Open(path)) {
    file.stream().write(data.data(), static_cast<std::streamsize>(data.size()));
    file.Close();
  }
  // Failures at the open, the write and the close all leave a reason, so this one test covers
  // them.
  if (file.reason().empty()) return true;
  *reason = file.reason();
  return false;
}

}  // namespace host
