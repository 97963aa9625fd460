// What the screen shows, in words, for a screen reader: the stage, and the
// text row the hardware cursor stands on, read from text memory as the
// screen readers of the DOS era read the cursor line. A row that holds more
// than one field (two questions side by side) is cut where three or more
// blank cells part them, and only the field under the cursor is said; the
// choice marks and the answer areas are said as what they mean, not as
// their glyphs.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

enum class ScreenStage { kNone, kIntro, kForm, kPrompt, kClosing };

struct ScreenWords {
  ScreenStage stage = ScreenStage::kNone;
  std::string words;  // UTF-8
  bool operator==(const ScreenWords&) const = default;
};

// The words for what the machine shows now. With the cursor on a blank row,
// or on a row out of view, every non-blank row in view is said.
ScreenWords WordsOnScreen(const pc::Machine& machine);

// "intro", "form", "prompt", "closing screen", "" for none.
const char* StageName(ScreenStage stage);

}  // namespace host
