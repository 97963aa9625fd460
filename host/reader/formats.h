// Applications as data for the members: CSV (RFC 4180), JSON, and text to
// read in a terminal. Answers are in UTF-8 (Utf8Text); what a file holds
// never reaches a terminal as a control sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/showing.h"
#include "host/reader/application_file.h"

namespace host::reader {

enum class Format { kText, kCsv, kJson };

std::optional<Format> FormatNamed(std::string_view name);

// One column of the data: a question under the caption the form shows, the
// colon and the padding before it left out. Every job question has a column
// of its own, empty for an application of another job; questions asked for
// several jobs under the same caption share one. A caption that is blank
// but for its colon continues the question before it: "NAME (2)", "(3)".
struct Column {
  std::string name;        // UTF-8
  std::size_t question;    // index in the table
  std::string caption;     // code page 437, as the file writes it
};
std::vector<Column> Columns(const FormTable& table);

// An application read from the file `name` (as the member named it).
struct NamedApplication {
  std::string name;
  Application application;
};

// The keys that show an application as the filled form, under its name.
Showing ShowingFor(const FormTable& table, const NamedApplication& application);

// Writes the applications one by one, so that a long list shows as it is
// read: Begin, then Add for each, then End.
class DataWriter {
 public:
  DataWriter(const FormTable& table, Format format);
  std::string Begin() const;
  std::string Add(const NamedApplication& file);
  std::string End() const;

 private:
  Format format_;
  std::vector<Column> columns_;
  std::size_t width_ = 0;  // text: where the answers start
  std::size_t added_ = 0;
};

// RFC 4180: quoted when it holds a comma, a quote, a line break, a control
// character or a blank at either end (which spreadsheets would drop).
std::string CsvField(std::string_view utf8);
// A JSON string, quotes included: control characters (and DEL and the C1
// controls) as \u00XX; bytes that are not UTF-8 as U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace host::reader
