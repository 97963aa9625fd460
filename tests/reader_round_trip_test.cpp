// The members' reader is to be trusted because the form itself agrees with
// it: for random applications, typed in by a candidate who moves about,
// changes their mind and mistypes, the file the program writes is read back,
// the reader's keys are given to the program again, and it writes the same
// file byte for byte. Every character the form takes, every choice, every
// job and answers both empty and of full length come up under the fixed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz/reader_check.h"
#include "host/common/keys.h"
#include "host/reader/application_file.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using host::reader::Application;
using host::reader::Answer;

constexpr std::uint16_t kUp = 0x4800, kDown = 0x5000, kLeft = 0x4B00, kRight = 0x4D00, kBackspace = 0x0E08;
constexpr int kCases = 300;

class ReaderRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = appform_test::MakeTemporaryDirectory("reader_round_trip").string();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override { fs::remove_all(dir_); }

  const form_table::FormTable& table_ = appform_fuzz::FormTableOnce();
  std::string dir_;
};

// What a candidate means to answer: lengths of nothing, of the whole field
// or between, characters from every one the form takes.
Application RandomApplication(const form_table::FormTable& table, std::mt19937& random) {
  Application a;
  int job = 0;
  for (std::size_t k = 0; k < table.questions.size(); ++k) {
    const form_table::Question& q = table.questions[k];
    Answer answer;
    if (q.choice) {
      answer.choice = std::uniform_int_distribution<int>(0, static_cast<int>(q.choices.size()) - 1)(random);
      answer.text = q.choices[static_cast<std::size_t>(answer.choice)];
      if (static_cast<int>(k) == table.job_choice) job = answer.choice;
    } else {
      const int pick = std::uniform_int_distribution<int>(0, 3)(random);
      const int length = pick == 0 ? 0 : pick == 1 ? q.max_length
                                                   : std::uniform_int_distribution<int>(1, q.max_length)(random);
      std::uniform_int_distribution<int> character(table.lowest_typed, 255);
      for (int i = 0; i < length; ++i) answer.text += static_cast<char>(character(random));
    }
    a.answers.push_back(std::move(answer));
  }
  for (std::size_t r = 0; r < table.job_questions.size(); ++r) {
    a.answers[static_cast<std::size_t>(table.job_questions[r])].caption = table.job_captions[r][static_cast<std::size_t>(job)];
  }
  for (std::size_t k = 0; k < a.answers.size(); ++k) {
    if (a.answers[k].caption.empty()) a.answers[k].caption = table.questions[k].caption;
  }
  return a;
}

// A character's key word as some keyboard gives it: with the US layout's
// scan code, or none (Alt and the keypad's digits).
std::uint16_t TypedWord(std::uint8_t c, std::mt19937& random) {
  const std::uint16_t word = host::reader::KeyWordForByte(c);
  return (random() & 3) == 0 ? c : word;
}

// The keys of a candidate who answers the questions in a random order, more
// than once, wanders along the choices, and types, erases and types again.
std::vector<std::uint16_t> CandidateKeys(const form_table::FormTable& table, const Application& target,
                                         std::mt19937& random) {
  const std::size_t n = table.questions.size();
  std::vector<std::uint16_t> keys;
  std::vector<int> picked(n, 0);
  std::vector<std::string> typed(n);
  std::size_t at = 0;
  const auto go_to = [&](std::size_t k) {
    for (; at < k; ++at) keys.push_back(kDown);
    for (; at > k; --at) keys.push_back(kUp);
  };
  const auto pick = [&](std::size_t k, int choice) {
    for (; picked[k] < choice; ++picked[k]) keys.push_back(kRight);
    for (; picked[k] > choice; --picked[k]) keys.push_back(kLeft);
  };
  const auto type = [&](std::size_t k, const std::string& text) {
    for (const char c : text) {
      keys.push_back(TypedWord(static_cast<std::uint8_t>(c), random));
      if (typed[k].size() < static_cast<std::size_t>(table.questions[k].max_length)) typed[k] += c;
    }
  };
  const auto erase = [&](std::size_t k, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      keys.push_back(kBackspace);
      if (!typed[k].empty()) typed[k].pop_back();
    }
  };

  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), random);
  // A second pass over some questions, to change what the first gave.
  for (std::size_t i = 0; i < n / 3; ++i) order.push_back(random() % n);
  for (const std::size_t k : order) {
    go_to(k);
    const form_table::Question& q = table.questions[k];
    if (q.choice) {
      pick(k, static_cast<int>(random() % q.choices.size()));
      pick(k, target.answers[k].choice);
      continue;
    }
    // A slip, taken back; then all of it erased and typed anew, sometimes
    // typing on past the field's end, which the form ignores.
    type(k, std::string(random() % 4, 'x'));
    erase(k, typed[k].size() + random() % 3);
    std::string text = target.answers[k].text;
    if (text.size() == static_cast<std::size_t>(q.max_length) && (random() & 1) != 0) text += "overflow";
    type(k, text);
  }
  // The job last visited with its choice gives the job questions their
  // captions: it has to be the one meant.
  go_to(static_cast<std::size_t>(table.job_choice));
  pick(static_cast<std::size_t>(table.job_choice), target.answers[static_cast<std::size_t>(table.job_choice)].choice);
  return keys;
}

TEST_F(ReaderRoundTripTest, TheFormWritesWhatItWroteFromTheReadersKeys) {
  std::mt19937 random(20260417);
  std::set<int> characters;
  std::set<std::pair<std::size_t, int>> choices;
  std::set<std::pair<std::size_t, std::size_t>> lengths;
  for (int i = 0; i < kCases; ++i) {
    const Application target = RandomApplication(table_, random);
    const std::string written = appform_fuzz::FileTheFormWrites({{0x3920}, CandidateKeys(table_, target, random)}, dir_);
    ASSERT_FALSE(written.empty()) << "case " << i;
    // The reader's layout is the form's.
    ASSERT_EQ(written, host::reader::FileBytes(table_, target)) << "case " << i;

    Application read;
    host::reader::FileError error;
    ASSERT_TRUE(host::reader::ParseApplication(table_, written, &read, &error))
        << "case " << i << ", line " << error.line << ": " << error.message;
    for (std::size_t k = 0; k < read.answers.size(); ++k) {
      ASSERT_EQ(read.answers[k].caption, target.answers[k].caption) << "case " << i << ", question " << k;
      ASSERT_EQ(read.answers[k].text, target.answers[k].text) << "case " << i << ", question " << k;
      ASSERT_EQ(read.answers[k].choice, target.answers[k].choice) << "case " << i << ", question " << k;
    }
    ASSERT_EQ(appform_fuzz::FileTheFormWrites(host::reader::KeysFor(table_, read), dir_), written) << "case " << i;

    for (std::size_t k = 0; k < read.answers.size(); ++k) {
      const Answer& a = read.answers[k];
      if (a.choice >= 0) choices.emplace(k, a.choice);
      if (a.choice < 0) lengths.emplace(k, a.text.size());
      for (const char c : a.text) {
        if (a.choice < 0) characters.insert(static_cast<unsigned char>(c));
      }
    }
  }
  // What the cases came to cover.
  EXPECT_EQ(characters.size(), static_cast<std::size_t>(256 - table_.lowest_typed));
  std::size_t all_choices = 0;
  for (std::size_t k = 0; k < table_.questions.size(); ++k) {
    const form_table::Question& q = table_.questions[k];
    all_choices += q.choices.size();
    if (q.choice) continue;
    EXPECT_TRUE(lengths.count({k, 0})) << "no empty answer to question " << k;
    EXPECT_TRUE(lengths.count({k, static_cast<std::size_t>(q.max_length)})) << "no full answer to question " << k;
  }
  EXPECT_EQ(choices.size(), all_choices);
}

}  // namespace
