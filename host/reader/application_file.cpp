/*
 * Checks an application file byte for byte against the form's table and turns it into answers,
 * from which the same file or the keys that produce it can be built again. The bytes, read under a
 * size limit, go to a parser that takes one line per question in table order. The answer to the
 * job question decides which captions the job questions after it must carry, so the order matters.
 * The resulting answers keep caption, text and choice index; the file is rebuilt from the first
 * two, the keys from the last two. Text stays in code page 437 until it is quoted in a message.
 */
#include "host/reader/application_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/common/keys.h"
#include "host/common/printable.h"
#include "pc/cp437.h"

namespace host::reader {
namespace {

// BIOS key words hold the scan code in the high byte and the character in the low one; the arrow
// keys type no character, so their low byte is 0.
constexpr std::uint16_t kSpace = 0x3920;
constexpr std::uint16_t kDown = 0x5000;
constexpr std::uint16_t kRight = 0x4D00;

// Text of the file, quoted in a message.
std::string Quoted(std::string_view cp437) {
  std::string quoted(1, '\'');
  quoted += Printable(Utf8Text(cp437));
  return quoted + '\'';
}

// The last choice is joined with "or", the others with commas: three choices A, B and C give 'A',
// 'B' or 'C', and a single one stands alone.
std::string ChoiceList(const form_table::Question& question) {
  std::string list;
  for (std::size_t i = 0; i < question.choices.size(); ++i) {
    if (i > 0) list += i + 1 == question.choices.size() ? " or " : ", ";
    list += Quoted(question.choices[i]);
  }
  return list;
}

// The position of k in job_questions is also its row in job_captions: with job questions 4 and 6,
// k = 6 gives row 1. `row` is left untouched when k is not a job question.
bool IsJobQuestion(const FormTable& table, std::size_t k, std::size_t* row) {
  const auto it = std::find(table.job_questions.begin(), table.job_questions.end(), static_cast<int>(k));
  if (it == table.job_questions.end()) return false;
  *row = static_cast<std::size_t>(it - table.job_questions.begin());
  return true;
}

// The caption question k has once the job with index `job` has been picked.
const std::string& CaptionFor(const FormTable& table, std::size_t k, int job) {
  std::size_t row = 0;
  // While no job is picked (-1), or when the row has no caption for it, the question's own caption
  // stands. The result refers into the table, so it lives as long as the table does.
  if (job >= 0 && IsJobQuestion(table, k, &row) && static_cast<std::size_t>(job) < table.job_captions[row].size()) {
    return table.job_captions[row][static_cast<std::size_t>(job)];
  }
  return table.questions[k].caption;
}

// Serves for one pass over one file: the position and line number only move forward, and parsing
// stops at the first fault. The table and the bytes are referred to, not copied, so both must
// outlive it.
class Parser {
 public:
  Parser(const FormTable& table, std::string_view bytes, FileError* error)
      : table_(table), bytes_(bytes), error_(error) {}

  bool Parse(Application* application) {
    application->answers.clear();
    int job = -1;
    for (std::size_t k = 0; k < table_.questions.size(); ++k) {
      const std::string& caption = CaptionFor(table_, k, job);
      std::string_view line;
      if (!NextLine(&line, "the file ends before the line of " + Quoted(caption))) return false;
      Answer answer;
      if (!Question(k, caption, job, line, &answer)) return false;
      // Set before the next round, since CaptionFor needs it for the job questions that follow.
      if (static_cast<int>(k) == table_.job_choice) job = answer.choice;
      application->answers.push_back(std::move(answer));
    }
    std::string_view last;
    if (!NextLine(&last, "the empty line that ends the file is missing")) return false;
    if (!last.empty()) return Fail("the line is " + Quoted(last) + ", where the form ends its file with an empty line");
    if (pos_ < bytes_.size()) {
      // Counted on so that the error names the line after the empty one, where the surplus begins.
      ++line_;
      const std::size_t after = bytes_.size() - pos_;
      return Fail(std::to_string(after) + (after == 1 ? " byte" : " bytes") +
                  " after the empty line that ends the file");
    }
    return true;
  }

 private:
  // Returns false so that a caller can report and give up in one statement; the line is the one
  // NextLine last counted.
  bool Fail(const std::string& message) {
    error_->line = line_;
    error_->message = message;
    return false;
  }

  // The next line without its end; `missing` says what is wrong when the
  // file has ended.
  bool NextLine(std::string_view* line, const std::string& missing) {
    // Counted before the end is tested, so that a missing line is reported under the number it
    // would have had.
    ++line_;
    if (pos_ >= bytes_.size()) return Fail(missing);
    const std::string& end = table_.line_end;
    const std::size_t lf = bytes_.find('\n', pos_);
    if (lf == std::string_view::npos) return Fail("the line has no end (CR LF): the file stops in the middle of it");
    // The LF is kept in the piece so that the whole line end can be compared: "AB" CR LF is four
    // bytes, and two remain once the end is removed.
    std::string_view content = bytes_.substr(pos_, lf + 1 - pos_);
    if (!content.ends_with(end)) return Fail("the line ends in LF without CR (the form ends its lines with CR LF)");
    content.remove_suffix(end.size());
    // Catches a doubled CR as well: "AB" CR CR LF still holds one CR after its end is removed.
    if (content.find('\r') != std::string_view::npos) return Fail("a CR within the line (the form writes CR only before LF)");
    *line = content;
    pos_ = lf + 1;
    return true;
  }

  bool Question(std::size_t k, const std::string& caption, int job, std::string_view line, Answer* answer) {
    const form_table::Question& question = table_.questions[k];
    answer->caption = caption;
    const std::string& separator = question.choice ? table_.choice_separator : table_.typed_separator;
    const std::string lead = caption + separator;
    if (!line.starts_with(lead)) return WrongCaption(k, caption, separator, job, line);
    const std::string_view rest = line.substr(lead.size());
    if (question.choice) {
      // The whole rest of the line must equal a choice, so a trailing blank or another letter case
      // is refused.
      const auto it = std::find(question.choices.begin(), question.choices.end(), rest);
      if (it == question.choices.end()) {
        return Fail(Quoted(caption) + " is given " + Quoted(rest) + ", which is not one of its choices (" +
                    ChoiceList(question) + ")");
      }
      answer->choice = static_cast<int>(it - question.choices.begin());
      answer->text = *it;
      return true;
    }
    // Bytes can be counted as characters because code page 437 uses one byte for each.
    if (rest.size() > static_cast<std::size_t>(question.max_length)) {
      return Fail("the answer to " + Quoted(caption) + " has " + std::to_string(rest.size()) +
                  " characters, more than the " + std::to_string(question.max_length) + " the form takes");
    }
    for (const char c : rest) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
      // letters would be refused as too low.
      if (static_cast<unsigned char>(c) < table_.lowest_typed) {
        return Fail("the answer to " + Quoted(caption) + " holds the character " + Printable(std::string(1, c)) +
                    ", which no key types into the form");
      }
    }
    answer->text = std::string(rest);
    return true;
  }

  // Says what the form writes on this line instead, and, where the line
  // begins with another job's question, that it is not the job picked.
  bool WrongCaption(std::size_t k, const std::string& caption, const std::string& separator, int job,
                    std::string_view line) {
    std::size_t row = 0;
    if (job >= 0 && IsJobQuestion(table_, k, &row)) {
      const form_table::Question& jobs = table_.questions[static_cast<std::size_t>(table_.job_choice)];
      for (std::size_t j = 0; j < table_.job_captions[row].size() && j < jobs.choices.size(); ++j) {
        const std::string& other = table_.job_captions[row][j];
        // Jobs may share a caption, so one equal to the expected caption is passed over: it would
        // not show that another job was meant.
        if (other != caption && line.starts_with(other + table_.typed_separator)) {
          return Fail(Quoted(other) + " is the question for " + Quoted(jobs.choices[j]) + ", but the job picked is " +
                      Quoted(jobs.choices[static_cast<std::size_t>(job)]) + ", whose question is " + Quoted(caption));
        }
      }
    }
    // Here the caption is right, so the fault lies in what follows it.
    if (line.starts_with(caption)) {
      return Fail(Quoted(caption) + " is not followed by " +
                  (separator.empty() ? std::string("its answer") : Quoted(separator)) + ", as the form writes it");
    }
    return Fail("the line does not begin with " + Quoted(caption) + ", the form's question there");
  }

  const FormTable& table_;
  std::string_view bytes_;
  FileError* error_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
};

}  // namespace

// Adds up the longest possible line of each question. A typed question with a 10-byte caption, a
// 1-byte separator, at most 20 characters and a 2-byte line end counts 33; the closing empty line
// adds 2 more. Captions and answers are maximised separately, so the sum may exceed what one job's
// file can reach, but never falls short.
std::size_t LongestFile(const FormTable& table) {
  std::size_t longest = 0;
  for (std::size_t k = 0; k < table.questions.size(); ++k) {
    const form_table::Question& question = table.questions[k];
    std::size_t caption = question.caption.size();
    std::size_t row = 0;
    if (IsJobQuestion(table, k, &row)) {
      for (const std::string& c : table.job_captions[row]) caption = std::max(caption, c.size());
    }
    std::size_t answer = static_cast<std::size_t>(question.max_length) + table.typed_separator.size();
    if (question.choice) {
      answer = 0;
      for (const std::string& c : question.choices) answer = std::max(answer, c.size() + table.choice_separator.size());
    }
    longest += caption + answer + table.line_end.size();
  }
  return longest + table.line_end.size();
}

bool ParseApplication(const FormTable& table, std::string_view bytes, Application* application, FileError* error) {
  // Filled apart from the caller's object, which therefore stays as it was when parsing fails.
  Application parsed;
  Parser parser(table, bytes, error);
  if (!parser.Parse(&parsed)) return false;
  *application = std::move(parsed);
  return true;
}

// Trusts the captions and texts stored in the answers and does not consult the choice index.
// Without answers, only the closing empty line results.
std::string FileBytes(const FormTable& table, const Application& application) {
  std::string out;
  for (std::size_t k = 0; k < application.answers.size() && k < table.questions.size(); ++k) {
    const Answer& answer = application.answers[k];
    out += answer.caption;
    out += table.questions[k].choice ? table.choice_separator : table.typed_separator;
    out += answer.text;
    out += table.line_end;
  }
  return out + table.line_end;
}

bool ReadFileBytes(const std::string& path, std::size_t limit, std::string* bytes, std::string* reason) {
  bytes->clear();
#ifdef _WIN32
  // The bytes as they are, not inherited; the name goes as UTF-8, the code
  // page the executables' manifest gives the system's narrow calls.
  const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY | O_NOINHERIT);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  char buffer[4096];
  bool ok = true;
  for (;;) {
    // One byte past the limit tells a file of exactly `limit` bytes from a
    // longer one.
    const std::size_t room = limit + 1 - bytes->size();
    // (Windows' read takes an unsigned count.)
    const auto got = ::read(fd, buffer, static_cast<unsigned>(std::min(sizeof buffer, room)));
    if (got < 0) {
      // A signal interrupted the read before any data came; it is simply tried again.
      if (errno == EINTR) continue;
      *reason = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes->append(buffer, static_cast<std::size_t>(got));
    // With a limit of 100 the first read asks for 101 bytes: getting 100 leaves room for one more,
    // and the next read finds the end, while getting 101 proves the file too long. Leaving here
    // also keeps the room above 0, as a read of 0 bytes would pass for the end of the file.
    if (bytes->size() > limit) {
      *reason = "longer than " + std::to_string(limit) + " bytes, the most the form writes";
      ok = false;
      break;
    }
  }
  ::close(fd);
  // A failure leaves no partial content with the caller.
  if (!ok) bytes->clear();
  return ok;
}

std::vector<std::vector<std::uint16_t>> KeysFor(const FormTable& table, const Application& application) {
  std::vector<std::uint16_t> form;
  for (std::size_t k = 0; k < application.answers.size() && k < table.questions.size(); ++k) {
    // Down goes between questions only, so none follows the last answer.
    if (k > 0) form.push_back(kDown);
    const Answer& answer = application.answers[k];
    if (table.questions[k].choice) {
      // Right is pressed once per index, so choice 2 takes two presses and choice 0 none. An index
      // of -1 is raised to 0, because converted to an unsigned count it would become enormous.
      form.insert(form.end(), static_cast<std::size_t>(std::max(answer.choice, 0)), kRight);
    } else {
      for (const char c : answer.text) form.push_back(KeyWordForByte(static_cast<std::uint8_t>(c)));
    }
  }
  return {{kSpace}, std::move(form)};
}

std::uint16_t KeyWordForByte(std::uint8_t byte) {
  // The character as the VGA shows it types it, as in a key script.
  const std::optional<std::uint16_t> word = KeyWordForCharacter(pc::kCp437ToUnicode[byte]);
  // A character without a key word is sent as its bare byte, with scan code 0.
  return word ? *word : byte;
}

std::string Utf8Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    // Code page 437 also has pictures for these codes, but here they stay control characters, so
    // that Printable can deal with them in messages.
    if (byte < 0x20 || byte == 0x7F) {
      out += c;
    } else {
      out += pc::Cp437ToUtf8(byte);
    }
  }
  return out;
}

}  // namespace host::reader
