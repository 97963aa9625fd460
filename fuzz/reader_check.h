// The members' reader checked against the form itself: the file the program
// writes when it is given a candidate's keys, on a headless machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "form/form_table.h"

namespace appform_fuzz {

// The program's table (DescribeForm), made once.
const form_table::FormTable& FormTableOnce();

// Runs the program headless in `directory` (emptied first): each group of
// keys pressed once the screen has settled, then Esc and, at the prompt,
// Enter for Yes. The file it wrote, or empty when it wrote none.
std::string FileTheFormWrites(const std::vector<std::vector<std::uint16_t>>& groups, const std::string& directory);

}  // namespace appform_fuzz
