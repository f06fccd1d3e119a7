#pragma once

#include <string>

#include "app/program.h"

namespace qb {

// Prints records first to last in PrintLayout; selection_text heads the
// pages. Leaves PrintState::Interrupted set when ESC stopped it.
void PrintListing(Program& program, int first, int last, const std::string& selection_text);

}  // namespace qb
