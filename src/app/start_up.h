// The start-up options and the colour schemes.
#pragma once

#include <map>
#include <string>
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
// True when the user asked for no colour (NO_COLOR set and not empty) and
// no colour scheme (/1 or /2) was asked for on the command line: the run
// then has the monochrome scheme, drawn without colour.
bool NoColourAsked(std::string_view tail, const std::map<std::string, std::string>& environment);
// The colour roles of the scheme the flags choose.
Colours ColoursFor(const StartUpFlags& flags);

}  // namespace qb
