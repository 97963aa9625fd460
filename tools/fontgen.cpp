// fontgen OUTPUT_CPP FONT.psf.gz [FONT.psf.gz ...]
//
// Builds the text-mode font from console fonts in PSF form (gzip-compressed or
// not) that carry a Unicode table, such as the VGA-style fonts of Debian's
// console-setup-linux: for each code page 437 byte, the 8x16 glyph of its
// Unicode code point from the first font given that has one. Writes a C++
// source defining pc::kVgaFont. Fails (exit code 1, nothing written) when a
// font is not 8x16 or a glyph is found in none of them.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace {

using Glyph = std::array<std::uint8_t, 16>;

bool Fail(const std::string& message) {
  std::cerr << "fontgen: " << message << "\n";
  return false;
}

std::string CodePointName(char32_t cp) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
  return buffer;
}

// The VGA-style fonts have no right- and left-pointing triangles (code page
// 437's 0x10 and 0x11); these are their own up-pointing triangle (0x1E)
// turned on its side, seven dots across at its base, rows 4 to 10.
const std::map<char32_t, Glyph> kOwnGlyphs = {
    {U'\u25BA', {0, 0, 0, 0, 0xC0, 0xF0, 0xFC, 0xFE, 0xFC, 0xF0, 0xC0, 0, 0, 0, 0, 0}},
    {U'\u25C4', {0, 0, 0, 0, 0x06, 0x1E, 0x7E, 0xFE, 0x7E, 0x1E, 0x06, 0, 0, 0, 0, 0}},
};

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* data) {
  gzFile in = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (in == nullptr) return Fail("cannot open " + path);
  std::uint8_t buffer[65536];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) data->insert(data->end(), buffer, buffer + n);
  const bool ok = n == 0;
  gzclose(in);
  if (!ok) return Fail("cannot read " + path);
  return true;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16) | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// One UTF-8 sequence of a PSF 2 Unicode table; false on a malformed one.
bool DecodeUtf8(const std::vector<std::uint8_t>& d, std::size_t& at, std::size_t end, char32_t* cp) {
  const std::uint8_t lead = d[at++];
  int more = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
  if (more < 0) return false;
  char32_t value = more == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> more));
  for (; more > 0; --more) {
    if (at >= end || (d[at] & 0xC0) != 0x80) return false;
    value = value << 6 | (d[at++] & 0x3F);
  }
  *cp = value;
  return true;
}

// Glyphs by code point. Only single code points count: a sequence (a letter
// with a combining mark) is not what a code page byte stands for.
bool ReadPsf(const std::string& path, std::map<char32_t, Glyph>* glyphs) {
  std::vector<std::uint8_t> d;
  if (!ReadWhole(path, &d)) return false;
  std::size_t count, header, glyph_bytes;
  unsigned height, width;
  bool psf2;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    psf2 = false;
    count = (d[2] & 1) ? 512 : 256;
    if ((d[2] & 2) == 0) return Fail(path + " has no Unicode table");
    header = 4;
    glyph_bytes = d[3];
    height = d[3];
    width = 8;
  } else if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    psf2 = true;
    header = Le32(d, 8);
    if ((Le32(d, 12) & 1) == 0) return Fail(path + " has no Unicode table");
    count = Le32(d, 16);
    glyph_bytes = Le32(d, 20);
    height = Le32(d, 24);
    width = Le32(d, 28);
  } else {
    return Fail(path + " is not a PSF font");
  }
  if (width != 8 || height != 16 || glyph_bytes != 16) {
    return Fail(path + " is " + std::to_string(width) + "x" + std::to_string(height) + "; a text cell needs 8x16");
  }
  std::size_t at = header + count * glyph_bytes;
  if (at > d.size()) return Fail(path + " is cut short");
  for (std::size_t g = 0; g < count; ++g) {
    Glyph glyph;
    for (std::size_t row = 0; row < 16; ++row) glyph[row] = d[header + g * glyph_bytes + row];
    bool in_sequence = false;
    for (;;) {
      if (at >= d.size()) return Fail(path + ": Unicode table is cut short");
      char32_t cp;
      if (psf2) {
        if (d[at] == 0xFF) { ++at; break; }
        if (d[at] == 0xFE) { ++at; in_sequence = true; continue; }
        if (!DecodeUtf8(d, at, d.size(), &cp)) return Fail(path + ": malformed Unicode table");
      } else {
        if (at + 1 >= d.size()) return Fail(path + ": Unicode table is cut short");
        cp = static_cast<char32_t>(d[at] | d[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) { in_sequence = true; continue; }
      }
      if (!in_sequence) glyphs->emplace(cp, glyph);
    }
  }
  return true;
}

bool WriteWhole(const std::string& out_path, const std::string& text) {
  // Written whole or not at all, so a failed run leaves no half file for the
  // build to take as up to date.
  const std::string temp_path = out_path + ".tmp";
  {
    std::ofstream out(temp_path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::remove(temp_path.c_str());
      return Fail("cannot write " + temp_path);
    }
  }
  if (std::rename(temp_path.c_str(), out_path.c_str()) != 0) {
    std::remove(temp_path.c_str());
    return Fail("cannot write " + out_path);
  }
  return true;
}

bool Generate(const std::string& out_path, const std::vector<std::string>& fonts) {
  std::vector<std::map<char32_t, Glyph>> sources(fonts.size());
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (!ReadPsf(fonts[i], &sources[i])) return false;
  }
  sources.push_back(kOwnGlyphs);

  std::string names;
  // Appended piece by piece: g++ 12 at -O2 takes `" " + text` here for an
  // overlapping copy (a false -Wrestrict).
  for (const std::string& font : fonts) names.append(" ").append(font, font.find_last_of('/') + 1);
  std::string text = "// Generated by tools/fontgen.cpp from" + names + ". Do not edit.\n" +
                     "#include \"pc/font.h\"\n\n"
                     "namespace pc {\n\n"
                     "// Declared extern in pc/font.h, which gives it external linkage.\n"
                     "const std::uint8_t kVgaFont[256][16] = {\n";
  for (int byte = 0; byte < 256; ++byte) {
    Glyph glyph{};
    // NUL, space and the no-break space are blank; everything else comes
    // from the fonts.
    if (byte != 0x00 && byte != 0x20 && byte != 0xFF) {
      const char32_t cp = pc::kCp437ToUnicode[static_cast<std::size_t>(byte)];
      bool found = false;
      for (const auto& source : sources) {
        const auto it = source.find(cp);
        if (it == source.end()) continue;
        glyph = it->second;
        found = true;
        break;
      }
      if (!found) {
        return Fail("no glyph for " + CodePointName(cp) + " (code page 437 byte " + std::to_string(byte) +
                    ") in" + names);
      }
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "    /* 0x%02X */ {", byte);
    text += buffer;
    for (std::size_t row = 0; row < 16; ++row) {
      std::snprintf(buffer, sizeof buffer, "0x%02X%s", glyph[row], row < 15 ? ", " : "},\n");
      text += buffer;
    }
  }
  text += "};\n\n}  // namespace pc\n";
  return WriteWhole(out_path, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: fontgen OUTPUT_CPP FONT.psf.gz [FONT.psf.gz ...]\n";
    return 2;
  }
  return Generate(argv[1], std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
