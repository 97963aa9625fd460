// What the machine's DOS file service asks of the system it runs on. The
// model calls only these; posix_files.cpp gives them for POSIX systems, and a
// port to another system gives its own file in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace pc::host_files {

// A file being created. Its bytes go to a temporary file beside the name and
// take the name only when committed, after they have reached the disk: until
// then an earlier file of that name stays as it was, and a file given up
// halfway leaves nothing behind.
struct NewFile;
struct NewFileDiscard {
  void operator()(NewFile* file) const;  // closes and removes the temporary file
};
using NewFilePtr = std::unique_ptr<NewFile, NewFileDiscard>;

// Each returns 0 or the DOS error number for what went wrong.

// Starts a file of `name` (no directory in it) in `directory`. The file will
// keep the permissions of an earlier file of that name, or get the system's
// usual ones for a new file. Temporary files that an earlier process of this
// program left there when it was killed are removed first.
int Create(const std::string& directory, const std::string& name, NewFilePtr* file);
int Write(NewFile& file, const void* data, std::size_t length);
// Puts the file in place under its name. On failure its bytes are discarded
// and any earlier file of that name is kept.
int Commit(NewFilePtr file);

}  // namespace pc::host_files
