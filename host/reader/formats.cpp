#include "host/reader/formats.h"

#include <algorithm>

#include "host/common/keys.h"
#include "host/common/printable.h"

namespace host::reader {
namespace {

// The caption without its colon and the blanks before and after it.
std::string_view Trimmed(std::string_view caption) {
  while (!caption.empty() && (caption.back() == ' ' || caption.back() == ':')) caption.remove_suffix(1);
  while (!caption.empty() && caption.front() == ' ') caption.remove_prefix(1);
  return caption;
}

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Characters a terminal shows across one cell each: the code page's, as
// Utf8Text gives them, are all of that kind.
std::size_t Width(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool IsJobQuestion(const FormTable& table, std::size_t k) {
  return std::find(table.job_questions.begin(), table.job_questions.end(), static_cast<int>(k)) !=
         table.job_questions.end();
}

}  // namespace

std::optional<Format> FormatNamed(std::string_view name) {
  if (name == "text") return Format::kText;
  if (name == "csv") return Format::kCsv;
  if (name == "json") return Format::kJson;
  return std::nullopt;
}

std::vector<Column> Columns(const FormTable& table) {
  std::vector<Column> columns;
  std::string continued;  // the question a blank caption continues
  int continuation = 1;
  const auto add = [&](std::size_t k, const std::string& caption) {
    const std::string_view name = Trimmed(caption);
    Column column{Utf8Text(name), k, caption};
    if (name.empty()) {
      column.name = continued + " (" + std::to_string(++continuation) + ")";
    } else {
      continued = column.name;
      continuation = 1;
    }
    const bool known = std::any_of(columns.begin(), columns.end(), [&](const Column& c) {
      return c.question == k && c.caption == caption;
    });
    if (!known) columns.push_back(std::move(column));
  };
  for (std::size_t k = 0; k < table.questions.size(); ++k) {
    if (!IsJobQuestion(table, k)) {
      add(k, table.questions[k].caption);
      continue;
    }
    // All of the job questions where the first of them stands, job by job.
    if (static_cast<int>(k) != table.job_questions.front()) continue;
    const std::size_t jobs = table.job_captions.empty() ? 0 : table.job_captions.front().size();
    for (std::size_t j = 0; j < jobs; ++j) {
      for (std::size_t r = 0; r < table.job_questions.size(); ++r) {
        add(static_cast<std::size_t>(table.job_questions[r]), table.job_captions[r][j]);
      }
    }
  }
  return columns;
}

Showing ShowingFor(const FormTable& table, const NamedApplication& application) {
  return Showing{Printable(application.name), KeysFor(table, application.application)};
}

DataWriter::DataWriter(const FormTable& table, Format format)
    : format_(format), columns_(Columns(table)) {
  for (const form_table::Question& q : table.questions) width_ = std::max(width_, Width(Utf8Text(q.caption)));
  for (const auto& row : table.job_captions) {
    for (const std::string& caption : row) width_ = std::max(width_, Width(Utf8Text(caption)));
  }
}

std::string DataWriter::Begin() const {
  switch (format_) {
    case Format::kCsv: {
      std::string header = CsvField("file");
      for (const Column& c : columns_) {
        header += ',';
        header += CsvField(c.name);
      }
      return header + "\r\n";
    }
    case Format::kJson:
      return "[";
    case Format::kText:
      break;
  }
  return {};
}

std::string DataWriter::Add(const NamedApplication& file) {
  const std::vector<Answer>& answers = file.application.answers;
  const auto value = [&](const Column& c) -> const std::string* {
    if (c.question >= answers.size() || answers[c.question].caption != c.caption) return nullptr;
    return &answers[c.question].text;
  };
  std::string out;
  switch (format_) {
    case Format::kCsv:
      // The name as a terminal may show it: a file name can hold anything.
      out = CsvField(Printable(file.name));
      for (const Column& c : columns_) {
        out += ',';
        if (const std::string* text = value(c)) out += CsvField(Utf8Text(*text));
      }
      out += "\r\n";
      break;
    case Format::kJson:
      out = added_ > 0 ? ",\n" : "\n";
      out += "{\"file\": ";
      out += JsonString(file.name);
      for (const Column& c : columns_) {
        if (const std::string* text = value(c)) {
          out += ", ";
          out += JsonString(c.name);
          out += ": ";
          out += JsonString(Utf8Text(*text));
        }
      }
      out += "}";
      break;
    case Format::kText: {
      if (added_ > 0) out += "\n";
      const std::string heading = Printable(file.name);
      out += heading + "\n" + std::string(std::max<std::size_t>(Width(heading), 1), '=') + "\n";
      for (const Answer& a : answers) {
        const std::string caption = Utf8Text(a.caption);
        out += caption + std::string(width_ + 1 - std::min(width_, Width(caption)), ' ') + Printable(Utf8Text(a.text));
        // No blank left at the end of a line of an empty answer.
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\n";
      }
      break;
    }
  }
  ++added_;
  return out;
}

std::string DataWriter::End() const {
  if (format_ == Format::kJson) return added_ > 0 ? "\n]\n" : "]\n";
  return {};
}

std::string CsvField(std::string_view utf8) {
  // A field a spreadsheet would take for a formula (one that begins with =,
  // +, -, @, a tab or a carriage return) gets a single quote in front, as is
  // done for CSV meant to be opened in one: a candidate's answer must not
  // run on the member's machine. The quote shows; the answer stays whole.
  if (!utf8.empty() && std::string_view("=+-@\t\r").find(utf8.front()) != std::string_view::npos) {
    std::string guarded = "'";
    guarded.append(utf8);  // (built by appending: GCC 12 warns falsely of overlap for "'" + ...)
    return CsvField(guarded);
  }
  bool quote = utf8.empty() ? false : (utf8.front() == ' ' || utf8.back() == ' ');
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == ',' || c == '"' || b < 0x20 || b == 0x7F) quote = true;
  }
  if (!quote) return std::string(utf8);
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    const Utf8 decoded = DecodeUtf8(text, &pos, &cp);
    if (decoded != Utf8::kCharacter) {
      out += "\\ufffd";
      // An incomplete sequence is the rest of the text.
      if (decoded == Utf8::kIncomplete) break;
      continue;
    }
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      out += "\\u00";
      out += kHex[cp >> 4];
      out += kHex[cp & 15];
    } else {
      AppendUtf8(cp, out);
    }
  }
  return out + "\"";
}

}  // namespace host::reader
