#include "host/reader/page_reader.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "host/common/printable.h"
#include "host/reader/formats.h"
#include "host/web/page.h"

namespace host::reader {
namespace {

FormTable g_table;
// The files of the drop being read, the ones taken so far.
std::vector<NamedApplication> g_read;
std::string g_message;
std::string g_csv;

}  // namespace

void UsePageReader(form_table::FormTable (*describe_form)()) { g_table = describe_form(); }

}  // namespace host::reader

using namespace host::reader;

extern "C" {

// A new set of files begins: those read before are let go.
EMSCRIPTEN_KEEPALIVE void appform_read_begin() { g_read.clear(); }

// One file of `size` bytes at `data`, named `name` (UTF-8): 1 when it is
// taken, 0 when it is refused (appform_read_message says why).
EMSCRIPTEN_KEEPALIVE int appform_read_file(const char* name, const char* data, int size) {
  g_message.clear();
  const std::string file_name = name;
  if (size < 0 || static_cast<std::size_t>(size) > LongestFile(g_table)) {
    g_message = host::Printable(file_name) + ": not written by the form: longer than the " +
                std::to_string(LongestFile(g_table)) + " bytes the form writes at most";
    return 0;
  }
  NamedApplication application;
  FileError error;
  if (!ParseApplication(g_table, std::string_view(data, static_cast<std::size_t>(size)), &application.application,
                        &error)) {
    g_message = host::Printable(file_name) + ":" + std::to_string(error.line) + ": not written by the form: " +
                error.message;
    return 0;
  }
  application.name = file_name;
  g_read.push_back(std::move(application));
  return 1;
}

// Why the last file was refused.
EMSCRIPTEN_KEEPALIVE const char* appform_read_message() { return g_message.c_str(); }

// The files taken, as one CSV (RFC 4180, UTF-8).
EMSCRIPTEN_KEEPALIVE const char* appform_read_csv() {
  DataWriter writer(g_table, Format::kCsv);
  g_csv = writer.Begin();
  for (const NamedApplication& application : g_read) g_csv += writer.Add(application);
  g_csv += writer.End();
  return g_csv.c_str();
}

// Shows the files taken, one after the other, as the filled form; how many.
EMSCRIPTEN_KEEPALIVE int appform_read_show() {
  std::vector<host::Showing> showings;
  for (const NamedApplication& application : g_read) showings.push_back(ShowingFor(g_table, application));
  const int count = static_cast<int>(showings.size());
  if (count > 0) host::web::ShowOnPage(std::move(showings));
  return count;
}

}  // extern "C"
