// Saving a rendered frame as a PNG file.
#pragma once

#include <cstddef>
#include <string>

#include "pc/render.h"

namespace host {

// Writes `frame` to `path` as 8-bit RGB; false (and the reason, strerror
// where the system gave one, in *error) when it cannot; a file begun is then
// removed. The same frame always gives the same bytes.
bool WritePng(const std::string& path, const pc::RgbFrame& frame, std::string* error);

// How a palette PNG is made: zlib's level (0-9) and strategy (Z_DEFAULT_STRATEGY,
// Z_FILTERED, Z_RLE, ...), libpng's row filters (PNG_FILTER_NONE, _SUB, _UP,
// ... or'ed), and whether a dot takes the fewest bits that hold the frame's
// colours (1, 2, 4) rather than always 8.
struct PngSettings {
  int level;
  int strategy;
  int filters;
  bool fewest_bits;
};
// What screens are written with.
extern const PngSettings kScreenPngSettings;

// Writes a frame as the VGA made it as a palette PNG: the colours its dots
// show, in the DAC's 6-bit values widened as RenderFrame widens them, so that
// the decoded picture is RenderFrame's to the byte. A frame of more than 256
// colours (a raster effect may make one) is written as RGB. Otherwise as the
// RGB one: false with the reason, nothing left behind, the same bytes for the
// same frame.
bool WritePng(const std::string& path, const pc::IndexedFrame& frame, std::string* error,
              const PngSettings& settings = kScreenPngSettings);

// A PNG held in memory (the window's icon) as 8-bit RGB; false when it is
// not one.
bool DecodePng(const unsigned char* data, std::size_t size, pc::RgbFrame* out);

}  // namespace host
