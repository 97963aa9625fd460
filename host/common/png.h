// Saving a rendered frame as a PNG file.
#pragma once

#include <string>

#include "pc/render.h"

namespace host {

// Writes `frame` to `path`; false (and a reason in *error) when it cannot.
// The same frame always gives the same bytes.
bool WritePng(const std::string& path, const pc::RgbFrame& frame, std::string* error);

}  // namespace host
