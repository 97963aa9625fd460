// The application file VtX.ApP as the members get it, read on the form's own
// table (form/form_table.h): every line checked against what the form can
// write, the answers taken out, and the keys that make the form write the
// same file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "form/form_table.h"

namespace host::reader {

using form_table::FormTable;

// One question as answered, in the form's order.
struct Answer {
  std::string caption;  // as written: a job question's is the one of the job picked
  std::string text;     // code page 437: what was typed, or the choice's text
  int choice = -1;      // a choice's index from 0; -1 for a typed answer
};

struct Application {
  std::vector<Answer> answers;
};

// Why a file is not one the form can have written: the line (from 1) and
// what is wrong, the file's text in it shown with Printable.
struct FileError {
  std::size_t line = 0;  // 0 when it is not about one line (unreadable, too long)
  std::string message;
};

// The longest file the form can write.
std::size_t LongestFile(const FormTable& table);

// The bytes of a whole file, checked line by line. False with the first
// thing the form cannot have written.
bool ParseApplication(const FormTable& table, std::string_view bytes, Application* application, FileError* error);

// The file the form writes for `application`, byte for byte.
std::string FileBytes(const FormTable& table, const Application& application);

// Reads the file at `path`, at most a few bytes more than LongestFile; false
// with the reason (strerror, or that it is too long).
bool ReadFileBytes(const std::string& path, std::size_t limit, std::string* bytes, std::string* reason);

// What a candidate presses to give these answers, in groups: each group is
// pressed once the screen has settled, waiting for a key, and the form is
// filled in once it settles after the last. The first group ends the intro
// picture; the second answers the questions in order, typing the answers,
// picking choices with Right and moving on with Down.
std::vector<std::vector<std::uint16_t>> KeysFor(const FormTable& table, const Application& application);

// The BIOS key word that types the code page 437 character `byte` (31 to
// 255), as a key script's `type` gives it.
std::uint16_t KeyWordForByte(std::uint8_t byte);

// An answer's code page 437 text in UTF-8: the printable characters as
// Unicode has them, the control characters 0x00-0x1F and 0x7F as the same
// control characters (which each output escapes in its own way).
std::string Utf8Text(std::string_view cp437);

}  // namespace host::reader
