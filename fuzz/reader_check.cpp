/*
 * Plays a candidate's key groups into a headless run of the program and reads back the file left
 * on disk, for byte-for-byte comparison.
 */
#include "fuzz/reader_check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/program.h"
#include "form/form_description.h"
#include "host/common/showing.h"
#include "host/headless/harness.h"

namespace appform_fuzz {

const form_table::FormTable& FormTableOnce() {
  // Built on the first call; later calls return the same object.
  static const form_table::FormTable table = DescribeForm();
  return table;
}

std::string FileTheFormWrites(const std::vector<std::vector<std::uint16_t>>& groups, const std::string& directory) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A VtX.ApP left by an earlier run would otherwise be read below as this run's output.
  for (const auto& entry : fs::directory_iterator(directory, ec)) fs::remove_all(entry.path(), ec);
  host::Showing showing{"", groups};
  showing.keys.push_back({0x011B});  // Esc: the prompt
  showing.keys.push_back({0x1C0D});  // Enter on Yes
  host::HeadlessOptions options;
  options.script = host::ScriptFor(showing);
  options.dos_directory = directory;
  host::RunHeadless(&ProgramMain, options);
  // If the file is missing the open fails, and the iterators compare equal at once, giving an
  // empty string.
  std::ifstream in(fs::path(directory) / "VtX.ApP", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace appform_fuzz
