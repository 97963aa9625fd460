#include "host/headless/script.h"

#include <array>
#include <cstdio>

#include "pc/cp437.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  std::uint16_t word;
};

// Words as the BIOS keyboard handler stores them; keypad Enter keeps its 0xE0
// marker, which function 0 turns into the main Enter's 0x1C0D.
constexpr std::array<NamedKey, 12> kNamedKeys = {{
    {"Esc", 0x011B},
    {"Enter", 0x1C0D},
    {"KpEnter", 0xE00D},
    {"Up", 0x4800},
    {"Down", 0x5000},
    {"Left", 0x4B00},
    {"Right", 0x4D00},
    {"Backspace", 0x0E08},
    {"Tab", 0x0F09},
    {"Space", 0x3920},
    {"CtrlM", 0x320D},
    {"CtrlBracket", 0x1A1B},
}};

// Largest frame count a script may ask for at once: about four hours of
// virtual time.
constexpr std::uint64_t kMaxFrames = 1000000;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one UTF-8 sequence at text[*pos]; rejects overlong forms,
// surrogates and values past U+10FFFF.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*pos);
  int extra;
  char32_t cp;
  if (lead < 0x80) {
    ++*pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (*pos + static_cast<std::size_t>(extra) >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(*pos + static_cast<std::size_t>(i));
    if ((c & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  *pos += static_cast<std::size_t>(extra) + 1;
  return cp;
}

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

  bool Line(int number, std::string_view line) {
    line_ = number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    std::size_t end = i;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string_view command = line.substr(i, end - i);
    const std::string_view rest = line.substr(end);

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
    return Fail("unknown command '" + std::string(command) +
                "' (commands: frames, settle, key, type, screen)");
  }

 private:
  ScriptCommand& Add(ScriptCommand::Kind kind) {
    ScriptCommand& c = script_->emplace_back();
    c.kind = kind;
    c.line = line_;
    return c;
  }

  bool Fail(std::string message) {
    error_->line = line_;
    error_->message = std::move(message);
    return false;
  }

  bool Frames(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("frames takes one number, the count of frames");
    std::uint64_t n = 0;
    for (char c : args[0]) {
      // Appended rather than "'" + std::string(...): g++ 12 at -O2 warns a
      // false -Wrestrict on that operator+ inside this loop.
      if (c < '0' || c > '9') return Fail(std::string("'").append(args[0]).append("' is not a frame count"));
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (n > kMaxFrames) return Fail("frames: at most " + std::to_string(kMaxFrames) + " at once");
    }
    Add(ScriptCommand::Kind::kFrames).frames = n;
    return true;
  }

  bool Key(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("key takes one key name or a key word 0xHHHH");
    const std::optional<std::uint16_t> word = KeyWordForName(args[0]);
    if (!word) {
      return Fail("unknown key '" + std::string(args[0]) +
                  "' (Esc Enter KpEnter Up Down Left Right Backspace Tab Space CtrlM "
                  "CtrlBracket, or 0xHHHH)");
    }
    Add(ScriptCommand::Kind::kKey).key = *word;
    return true;
  }

  bool Screen(const std::vector<std::string_view>& args) {
    if (args.size() != 1) return Fail("screen takes one file name");
    const std::optional<ScreenFormat> format = ScreenFormatForPath(args[0]);
    if (!format) return Fail("screen: '" + std::string(args[0]) + "' does not end in .png or .txt");
    ScriptCommand& c = Add(ScriptCommand::Kind::kScreen);
    c.path = std::string(args[0]);
    c.format = *format;
    return true;
  }

  // The text starts after the one blank that follows the command word.
  bool Type(std::string_view rest) {
    if (rest.empty() || rest.size() == 1) return Fail("type needs a text to type");
    const std::string_view text = rest.substr(1);
    std::vector<std::uint16_t> words;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::optional<char32_t> cp = NextCodePoint(text, &pos);
      if (!cp) return Fail("type: the text is not valid UTF-8");
      const std::optional<std::uint16_t> word = KeyWordForCharacter(*cp);
      if (!word) return Fail("type: " + CodePointName(*cp) + " has no code page 437 character");
      words.push_back(*word);
    }
    for (std::uint16_t w : words) Add(ScriptCommand::Kind::kKey).key = w;
    return true;
  }

  Script* script_;
  ScriptError* error_;
  int line_ = 0;
};

}  // namespace

bool ParseScript(std::string_view text, Script* script, ScriptError* error) {
  script->clear();
  Parser parser(script, error);
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!parser.Line(number, line)) {
      script->clear();
      return false;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return true;
}

std::optional<std::uint16_t> KeyWordForName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == name) return k.word;
  }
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

std::uint8_t UsScanCode(std::uint8_t c) {
  // Rows of the main block, each key listed unshifted then shifted.
  struct Key {
    char plain, shifted;
    std::uint8_t scan;
  };
  static constexpr Key kKeys[] = {
      {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
      {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
      {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
      {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12}, {'r', 'R', 0x13},
      {'t', 'T', 0x14}, {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
      {'o', 'O', 0x18}, {'p', 'P', 0x19}, {'[', '{', 0x1A}, {']', '}', 0x1B},
      {'a', 'A', 0x1E}, {'s', 'S', 0x1F}, {'d', 'D', 0x20}, {'f', 'F', 0x21},
      {'g', 'G', 0x22}, {'h', 'H', 0x23}, {'j', 'J', 0x24}, {'k', 'K', 0x25},
      {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28}, {'`', '~', 0x29},
      {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
      {'v', 'V', 0x2F}, {'b', 'B', 0x30}, {'n', 'N', 0x31}, {'m', 'M', 0x32},
      {',', '<', 0x33}, {'.', '>', 0x34}, {'/', '?', 0x35}, {' ', ' ', 0x39},
  };
  for (const Key& k : kKeys) {
    if (static_cast<unsigned char>(k.plain) == c || static_cast<unsigned char>(k.shifted) == c) {
      return k.scan;
    }
  }
  return 0;
}

std::optional<std::uint16_t> KeyWordForCharacter(char32_t code_point) {
  if (code_point == 0) return std::nullopt;  // no key types a NUL character
  const std::optional<std::uint8_t> byte = pc::UnicodeToCp437(code_point);
  if (!byte) return std::nullopt;
  const std::uint8_t scan = code_point < 0x80 ? UsScanCode(*byte) : 0;
  return static_cast<std::uint16_t>((scan << 8) | *byte);
}

std::optional<ScreenFormat> ScreenFormatForPath(std::string_view path) {
  const auto ends = [&](std::string_view suffix) {
    return path.size() > suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends(".png")) return ScreenFormat::kPng;
  if (ends(".txt")) return ScreenFormat::kText;
  return std::nullopt;
}

}  // namespace host
