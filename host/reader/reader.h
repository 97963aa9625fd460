// The members' reader: application files read and checked one by one, and
// what is made of them, data for standard output or the keys that show each
// as the filled form. A file that is refused is told, and the rest are read
// all the same.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/reader/formats.h"

namespace host::reader {

// Reads and checks the file at `path`. False with what to tell, naming the
// file (Printable) and the line: "FILE:LINE: not written by the form: ...".
bool ReadApplication(const FormTable& table, const std::string& path, NamedApplication* application,
                     std::string* message);

// Prints the files in `format` to `out`, each as soon as it is read; tells
// of each refused one on `err`, after "`program`: ". True when none was
// refused.
bool PrintApplications(const FormTable& table, const std::vector<std::string>& paths, Format format,
                       std::ostream& out, std::ostream& err, const std::string& program);

}  // namespace host::reader
