#include "host/reader/reader.h"

#include "host/common/printable.h"

namespace host::reader {

bool ReadApplication(const FormTable& table, const std::string& path, NamedApplication* application,
                     std::string* message) {
  const std::string name = Printable(path);
  std::string bytes, reason;
  // A little more than the form writes, so that "too long" is told as that
  // and a device that never ends costs nothing.
  if (!ReadFileBytes(path, LongestFile(table), &bytes, &reason)) {
    *message = "cannot read '" + name + "': " + reason;
    return false;
  }
  FileError error;
  if (!ParseApplication(table, bytes, &application->application, &error)) {
    *message = name + ":" + std::to_string(error.line) + ": not written by the form: " + error.message;
    return false;
  }
  application->name = path;
  return true;
}

bool PrintApplications(const FormTable& table, const std::vector<std::string>& paths, Format format,
                       std::ostream& out, std::ostream& err, const std::string& program) {
  DataWriter writer(table, format);
  bool all = true;
  out << writer.Begin();
  for (const std::string& path : paths) {
    NamedApplication application;
    std::string message;
    if (ReadApplication(table, path, &application, &message)) {
      out << writer.Add(application);
      // A member reading along sees each file as it comes.
      out.flush();
    } else {
      err << program << ": " << message << '\n';
      all = false;
    }
  }
  out << writer.End();
  return all;
}

}  // namespace host::reader
