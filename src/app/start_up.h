// The start-up options and the colour schemes.
#pragma once

#include <string_view>

#include "console/console.h"

namespace qb {

struct StartUpFlags {
  bool monochrome = false;
  bool first_scheme = false;
  bool second_scheme = false;
  bool d_option = false;
};

// Reads the letters M, 1, 2 and D after the first "/" of the tail.
StartUpFlags ParseStartUpOptions(std::string_view tail);
// The colour roles of the scheme the flags choose.
Colours ColoursFor(const StartUpFlags& flags);

}  // namespace qb
