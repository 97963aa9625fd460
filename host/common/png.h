// Saving a rendered frame as a PNG file.
#pragma once

#include <cstddef>
#include <string>

#include "pc/render.h"

namespace host {

// Writes `frame` to `path`; false (and the reason, strerror where the system
// gave one, in *error) when it cannot; a file begun is then removed.
// The same frame always gives the same bytes.
bool WritePng(const std::string& path, const pc::RgbFrame& frame, std::string* error);

// A PNG held in memory (the window's icon) as 8-bit RGB; false when it is
// not one.
bool DecodePng(const unsigned char* data, std::size_t size, pc::RgbFrame* out);

}  // namespace host
