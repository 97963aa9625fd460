/*
 * Turns script text into a queue of commands and gives the key words those commands need.
 * ReadScriptFile loads a file up to a size limit, and ParseScript hands the text line by line to
 * Parser, which appends to the caller's Script and stops at the first error. A `type` text is
 * checked in full while parsing but stored as text; NextTypedKey later makes its keys one at a
 * time with the same lookups. ScriptFor builds the same kind of script directly from a showing,
 * without going through text.
 */
#include "host/headless/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/keys.h"
#include "host/platform/platform.h"
#include "pc/cp437.h"

namespace host {
namespace {

// Largest frame count a script may ask for at once: about four hours of
// virtual time.
constexpr std::uint64_t kMaxFrames = 1000000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value of a digit in either case, so 'c' and 'C' both give 12; -1 for any other character,
// which KeyWordForName takes as a refusal.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character of UTF-8 text at text[*pos]; none for a malformed or cut
// short one.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* pos) {
  char32_t cp;
  if (DecodeUtf8(text, pos, &cp) != Utf8::kCharacter) return std::nullopt;
  return cp;
}

// Text of the script in a message, in quotes. Built by appending: GCC 12
// takes `"'" + text + "'"` at -O2 for an overlapping copy (a false
// -Wrestrict).
std::string Quoted(std::string_view text) {
  std::string out(1, '\'');
  out += Printable(text);
  out += '\'';
  return out;
}

// At least four digits, more when the value needs them: U+20AC, U+1F600. Even eight digits fit in
// the buffer.
std::string CodePointName(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Splits the arguments of a command into words, up to a word that starts a
// comment.
std::vector<std::string_view> Words(std::string_view rest) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    // Only a '#' at the start of a word ends the arguments: "a #b" gives one word, a, while "a#b"
    // is kept whole. The words are views into the script text and never empty.
    if (i >= rest.size() || rest[i] == '#') break;
    std::size_t start = i;
    while (i < rest.size() && !IsBlank(rest[i])) ++i;
    words.push_back(rest.substr(start, i - start));
  }
  return words;
}

class Parser {
 public:
  Parser(Script* script, ScriptError* error) : script_(script), error_(error) {}

  bool Line(std::uint64_t number, std::string_view line) {
    line_ = number;
    // Lines are split at '\n', so a file with CR LF line ends leaves a '\r' here; it would
    // otherwise become part of the last word or of a typed text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view command = line.substr(i, end - i);
    const std::string_view rest = line.substr(end);

    // Handled before the split into words, which would lose the blanks and cut the text at a '#'
    // word.
    if (command == "type") return Type(rest);
    const std::vector<std::string_view> args = Words(rest);
    if (command == "frames") return Frames(args);
    if (command == "settle") {
      if (!args.empty()) return Fail("settle takes no argument");
      Add(ScriptCommand::Kind::kSettle);
      return true;
    }
    if (command == "key") return Key(args);
    if (command == "screen") return Screen(args);
    return Fail("unknown command " + Quoted(command) +
                " (commands: frames, settle, key, type, screen)");
  }

 private:
  // Appends a command stamped with the current line and returns it for the caller to fill in. The
  // checks come before this call, so a refused line adds nothing.
  ScriptCommand& Add(ScriptCommand::Kind kind) {
    ScriptCommand& c = script_->emplace_back();
    c.kind = kind;
    c.line = line_;
    return c;
  }

  // Returns false so that a handler can report and leave in one statement; Line passes that on,
  // and ParseScript stops there.
  bool Fail(std::string message) {
    error_->line = line_;
    error_->message = std::move(message);
    return false;
  }

  bool Frames(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("frames takes one number, the count of frames");
    std::uint64_t n = 0;
    for (char c : args[0]) {
      if (c < '0' || c > '9') return Fail(Quoted(args[0]) + " is not a frame count");
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, not at the end, so that a very long number is refused before n
      // can overflow: 1000000 passes, 1000001 fails at its seventh digit.
      if (n > kMaxFrames) return Fail("frames: at most " + std::to_string(kMaxFrames) + " at once");
    }
    Add(ScriptCommand::Kind::kFrames).frames = static_cast<std::uint32_t>(n);
    return true;
  }

  bool Key(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("key takes one key name or a key word 0xHHHH");
    const std::optional<std::uint16_t> word = KeyWordForName(args[0]);
    if (!word) {
      return Fail("unknown key " + Quoted(args[0]) + " (" + NamedKeyNames() + ", or 0xHHHH)");
    }
    Add(ScriptCommand::Kind::kKey).key = *word;
    return true;
  }

  bool Screen(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("screen takes one file name");
    // A wrong ending is reported here, with its line, before any command of the script has run.
    // Only the name is stored, not the format.
    if (!ScreenFormatForPath(args[0])) return Fail("screen: " + Quoted(args[0]) + " does not end in .png or .txt");
    ScriptCommand& c = Add(ScriptCommand::Kind::kScreen);
    c.text = std::string(args[0]);
    return true;
  }

  // The text starts after the one blank that follows the command word. It
  // is kept as it is, a byte a character for most texts; the keys are made
  // from it as they are pressed.
  bool Type(std::string_view rest) {
    // rest still begins with the blank after the command, so a size of 1 means "type" and one
    // blank with no text. With two blanks before an a, the text is a blank and the a.
    if (rest.empty() || rest.size() == 1) return Fail("type needs a text to type");
    const std::string_view text = rest.substr(1);
    for (std::size_t pos = 0; pos < text.size();) {
      const std::optional<char32_t> cp = NextCodePoint(text, &pos);
      if (!cp) return Fail("type: the text is not valid UTF-8");
      if (!KeyWordForCharacter(*cp)) return Fail("type: " + CodePointName(*cp) + " has no code page 437 character");
    }
    Add(ScriptCommand::Kind::kType).text = std::string(text);
    return true;
  }

  Script* script_;
  ScriptError* error_;
  std::uint64_t line_ = 0;
};

// Whole mebibytes are named as such, so 16777216 gives "16 MiB"; anything else, such as 1572864,
// is given in bytes.
std::string SizeName(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

bool ParseScript(std::string_view text, Script* script, ScriptError* error) {
  script->clear();
  // Editors on Windows (Notepad) begin a UTF-8 file with a byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Parser parser(script, error);
  std::uint64_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // Without a '\n' end is npos, and substr then takes all that is left: a last line needs no
    // line end. A '\n' at the very end starts no further line.
    const std::string_view line = text.substr(0, end);
    if (!parser.Line(number, line)) {
      // Drops the commands of the good lines before the error, so a failed parse never leaves half
      // a script.
      script->clear();
      return false;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

bool ReadScriptFile(const std::string& path, std::string* text, std::string* reason, std::size_t limit) {
  text->clear();
  const int fd = platform::OpenFile(path, O_RDONLY);
  if (fd < 0) {
    *reason = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // Only saves regrowing: the size may be missing, as for a pipe, or change while reading. It is
    // capped so that a huge file does not reserve more than can be read.
    text->reserve(static_cast<std::size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(limit) + 1)));
  }
  // One byte past the limit tells a script of exactly `limit` bytes from a
  // longer one.
  std::vector<char> buffer(std::size_t{64} << 10);
  bool ok = true;
  for (;;) {
    // At least 1, since a text over the limit has already left the loop; a read of 0 bytes
    // therefore means the end of the file.
    const std::size_t room = limit + 1 - text->size();
    // (Windows' read takes an unsigned count.)
    const auto got = ::read(fd, buffer.data(), static_cast<unsigned>(std::min(buffer.size(), room)));
    if (got < 0) {
      // A signal interrupted the read before any data came; it is simply tried again.
      if (errno == EINTR) continue;
      *reason = std::strerror(errno);
      ok = false;
      break;
    }
    if (got == 0) break;
    text->append(buffer.data(), static_cast<std::size_t>(got));
    if (text->size() > limit) {
      *reason = "longer than " + SizeName(limit) + ", the most a script may be";
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) {
    text->clear();
    // clear() keeps the memory, which may be as large as the limit; this asks for it to be given
    // back.
    text->shrink_to_fit();
  }
  return ok;
}

std::optional<std::uint16_t> NextTypedKey(std::string_view text, std::size_t* pos) {
  if (*pos >= text.size()) return std::nullopt;
  // Works on a copy, so *pos stays where it was when the result is nullopt.
  std::size_t next = *pos;
  const std::optional<char32_t> cp = NextCodePoint(text, &next);
  if (!cp) return std::nullopt;
  const std::optional<std::uint16_t> word = KeyWordForCharacter(*cp);
  if (word) *pos = next;
  return word;
}

std::optional<std::uint16_t> KeyWordForName(std::string_view name) {
  if (const auto word = NamedKeyWord(name)) return word;
  // Exactly four digits after a lower-case "0x", so the value fits 16 bits: 0x1C0D goes 1, 28,
  // 448, 7181. Names are tried first.
  if (name.size() == 6 && name[0] == '0' && name[1] == 'x') {
    unsigned word = 0;
    for (std::size_t i = 2; i < 6; ++i) {
      const int d = HexDigit(name[i]);
      if (d < 0) return std::nullopt;
      word = word * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(word);
  }
  return std::nullopt;
}

std::optional<ScreenFormat> ScreenFormatForPath(std::string_view path) {
  const auto ends = [&](std::string_view suffix) {
    // The name must be longer than the ending, so ".png" alone is refused; case counts, so "A.PNG"
    // is refused too.
    return path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends(".png")) return ScreenFormat::kPng;
  if (ends(".txt")) return ScreenFormat::kText;
  return std::nullopt;
}

Script ScriptFor(const Showing& showing) {
  Script script;
  const auto add = [&](ScriptCommand::Kind kind, std::uint16_t key) {
    ScriptCommand c;
    c.kind = kind;
    c.key = key;
    c.line = script.size() + 1;
    script.push_back(std::move(c));
  };
  add(ScriptCommand::Kind::kSettle, 0);
  for (const std::vector<std::uint16_t>& group : showing.keys) {
    for (const std::uint16_t word : group) add(ScriptCommand::Kind::kKey, word);
    add(ScriptCommand::Kind::kSettle, 0);
  }
  return script;
}

}  // namespace host
