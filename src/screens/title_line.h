// The program's title line, shown on row 1 of a cleared screen at start-up
// and after the shell.
#pragma once

#include <string_view>

#include "console/console.h"

namespace qb {

// " Q U I L L B O X   2.11 "
inline constexpr std::string_view kTitleText = " Q U I L L B O X   2.11 ";
// Clears the screen and shows the title line on row 1.
void ShowTitleLine(Console& console);

}  // namespace qb
