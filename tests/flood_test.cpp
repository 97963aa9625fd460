// Ten thousand characters typed at once, through the headless runner: the
// BIOS queue takes 15, the machine holds the rest back, and every key reaches
// the form in order, each answer filled to its limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program.h"
#include "form/items.h"
#include "host/headless/harness.h"
#include "host/headless/script.h"
#include "pc/machine.h"
#include "tests/e2e_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCharacters = 10000;

// What is typed into item k: printable characters, a different run for each
// item so that one landing in the wrong item shows.
std::string TypedInto(int k, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>(0x21 + (k * 7 + i) % 94);
  return s;
}

int CountFor(int k) { return kCharacters / kMaxItems + (k <= kCharacters % kMaxItems ? 1 : 0); }

// Every item's characters and a Down after them, the lot at one frame
// completion; Esc after the last opens the prompt.
std::string Flood() {
  std::string script;
  for (int k = 1; k <= kMaxItems; ++k) script += "type " + TypedInto(k, CountFor(k)) + "\nkey Down\n";
  return script + "key Esc\n";
}

TEST(FloodTest, TenThousandCharactersAtOnceLandInTheFormUpToEachLimit) {
  struct Case {
    const char* moment;
    std::string before;  // up to the frame at which the flood is typed
  } cases[] = {
      {"the form waits", appform_e2e::kToTheForm},
      // The first key ends the intro; the rest wait through the sweep, flash
      // and cross-fade, the queue full all the while.
      {"the intro waits", "settle\nkey Space\n"},
  };
  int total = 0;
  for (int k = 1; k <= kMaxItems; ++k) total += CountFor(k);
  ASSERT_EQ(total, kCharacters);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    std::string pattern = (fs::temp_directory_path() / "flood_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;

    host::HeadlessOptions options;
    host::ScriptError error;
    ASSERT_TRUE(host::ParseScript(c.before + Flood() + "settle\nkey Enter\nsettle\n", &options.script, &error))
        << error.line << ": " << error.message;
    options.dos_directory = dir.string();
    std::size_t most_waiting = 0;
    int full_queue_frames = 0;
    options.on_frame = [&](pc::Machine& m) {
      most_waiting = std::max(most_waiting, m.host_pending_keys());
      if (m.bios_queue_length() == 15) ++full_queue_frames;
    };
    const host::HeadlessResult result = host::RunHeadless(&ProgramMain, options);
    EXPECT_EQ(result.run.kind, pc::RunResult::Kind::kExited);
    EXPECT_EQ(result.run.exit_code, 0);
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();
    // The keys stood in line behind the BIOS queue for at least one frame.
    EXPECT_GT(most_waiting, 1000u);
    EXPECT_GT(full_queue_frames, 0);

    // Each answer holds the first characters typed into it, as many as its
    // limit allows; the choices are as they were.
    const std::string file = appform_e2e::ReadFile(dir / "VtX.ApP");
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) {
      lines.push_back(file.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 16u);
    ASSERT_EQ(ItemCount, kMaxItems);
    for (int k = 1; k <= kMaxItems; ++k) {
      const FormItem& item = Item(k);
      if (item.Kind == 'S') {
        EXPECT_EQ(item.Selected, 1) << "item " << k;
        continue;
      }
      const std::string want = TypedInto(k, item.MaxLength);
      EXPECT_EQ(item.Value.View(), want) << "item " << k;
      EXPECT_EQ(lines[static_cast<std::size_t>(k - 1)], std::string(item.Caption.View()) + " " + want)
          << "item " << k;
    }
    EXPECT_EQ(appform_e2e::Names(dir), std::vector<std::string>{"VtX.ApP"});
    fs::remove_all(dir);
  }
}

}  // namespace
