#pragma once

#include <string>

#include "app/program.h"

namespace qb {

// Asks for the prefix and runs the browse or the listing print on the run
// found. Returns true when the user backed out.
bool RunSearch(Program& program, const std::string& key_name, int selection);

}  // namespace qb
