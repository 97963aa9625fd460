// Files the user asked for (trace, screens, statistics), written so that a
// failure anywhere, at the open, at a write or at the close, is kept with
// its reason for the message.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/failed_output.h"

namespace host {

class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties `path` (mode 0666 less the umask).
  bool Open(const std::string& path);
  bool is_open() const { return fd_ >= 0; }
  // Buffered; after a failed write the stream is bad and takes no more.
  std::ostream& stream() { return stream_; }
  // Flushes and closes; false when anything since Open failed.
  bool Close();
  // strerror of the first failure.
  const std::string& reason() const { return reason_; }

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(OutputFile& file);

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    OutputFile& file_;
    std::vector<char> data_;
  };

  bool WriteAll(const char* data, std::size_t size);
  void Fail(int error);

  int fd_ = -1;
  std::string reason_;
  Buffer buffer_;
  std::ostream stream_;
};

// The whole of `data` to `path`; false with the reason in *reason.
bool WriteWholeFile(const std::string& path, std::string_view data, std::string* reason);

}  // namespace host
