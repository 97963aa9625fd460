#include "host/common/printable.h"

#include <optional>

#include "host/common/keys.h"

namespace host {
namespace {

std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t* pos) {
  char32_t cp;
  if (DecodeUtf8(text, pos, &cp) != Utf8::kCharacter) return std::nullopt;
  return cp;
}

// Characters that show nothing but change how the text around them shows:
// a right-to-left override can make a name read backwards, a zero-width
// space hides a difference.
bool IsFormatCharacter(char32_t cp) {
  return cp == 0xAD || cp == 0x61C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB);
}

}  // namespace

std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c == '\\') {
#ifdef _WIN32
      // Windows' paths are made of them, and no name holds one: as it is.
      out += '\\';
#else
      out += "\\\\";
#endif
      ++pos;
    } else if (c == '\r' || c == '\n' || c == '\t') {
      out += '\\';
      out += c == '\r' ? 'r' : c == '\n' ? 'n' : 't';
      ++pos;
    } else if (c < 0x20 || c == 0x7F) {
      escape(c);
      ++pos;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++pos;
    } else {
      std::size_t next = pos;
      const std::optional<char32_t> cp = NextCodePoint(text, &next);
      if (!cp || *cp < 0xA0 || IsFormatCharacter(*cp)) {
        // Not UTF-8, or a C1 control: each byte escaped, so none of them
        // starts a terminal's control sequence.
        const std::size_t end = cp ? next : pos + 1;
        for (; pos < end; ++pos) escape(static_cast<unsigned char>(text[pos]));
      } else {
        out.append(text.substr(pos, next - pos));
        pos = next;
      }
    }
  }
  return out;
}

}  // namespace host
