// The members' reader on arbitrary bytes: it must never crash, and must
// accept nothing the form could not have written. A breach aborts (libFuzzer
// or the replay then reports the input).
//
// Checked for each input:
// - a refused file's message names a line of it (or none, 0), is not empty
//   and quotes nothing a terminal acts on;
// - an accepted file is what the reader's own layout makes of its answers,
//   byte for byte, and what the program writes when given the keys the
//   reader makes of it; printed as text, CSV or JSON it holds no control
//   character beyond the formats' own line ends (and, in CSV, the form's
//   two typed control characters, quoted).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/key_stream.h"
#include "fuzz/reader_check.h"
#include "host/common/printable.h"
#include "host/reader/application_file.h"
#include "host/reader/formats.h"

namespace {

void Breach(const char* what, std::string_view input) {
  std::fprintf(stderr, "reader_fuzz: %s, input '%s'\n", what, host::Printable(input.substr(0, 300)).c_str());
  std::abort();
}

// Control characters other than those listed in `allowed`.
bool HasControlByte(std::string_view text, std::string_view allowed) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && allowed.find(c) == std::string_view::npos) return true;
  }
  return false;
}

std::string g_directory;
std::uint64_t g_inputs = 0, g_accepted = 0, g_refused = 0;

void Report() {
  std::fprintf(stderr, "reader_fuzz: %llu inputs, %llu accepted and written again by the form, %llu refused, no breach\n",
               static_cast<unsigned long long>(g_inputs), static_cast<unsigned long long>(g_accepted),
               static_cast<unsigned long long>(g_refused));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_directory = appform_fuzz::ScratchDirectoryUntilExit(&Report);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace host::reader;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const FormTable& table = appform_fuzz::FormTableOnce();
  ++g_inputs;
  std::uint64_t lines = 1;
  for (const char c : input) lines += c == '\n' ? 1 : 0;

  Application application;
  FileError error;
  if (!ParseApplication(table, input, &application, &error)) {
    ++g_refused;
    if (error.line < 1 || error.line > lines + 1) Breach("a refusal names no line of the input", input);
    if (error.message.empty()) Breach("a refusal without a message", input);
    if (HasControlByte(error.message, "")) Breach("a control byte in a refusal", input);
    return 0;
  }
  ++g_accepted;
  if (input.size() > LongestFile(table)) Breach("accepted, longer than the form ever writes", input);
  if (FileBytes(table, application) != input) Breach("accepted, but laid out otherwise", input);

  const NamedApplication named{"VtX.ApP", application};
  for (const Format format : {Format::kText, Format::kCsv, Format::kJson}) {
    DataWriter writer(table, format);
    const std::string out = writer.Begin() + writer.Add(named) + writer.End();
    const std::string_view allowed = format == Format::kCsv ? "\r\n\x1F\x7F" : "\n";
    if (HasControlByte(out, allowed)) Breach("a control character printed", input);
  }

  if (appform_fuzz::FileTheFormWrites(KeysFor(table, application), g_directory) != input) {
    Breach("accepted, but the form writes another file from its keys", input);
  }
  return 0;
}
