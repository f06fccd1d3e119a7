#pragma once

#include "app/program.h"

namespace qb {

// The main menu of the active index; returns when the user quits the index
// (or when adding volumes asked for the end of the run).
void RunMainMenu(Program& program);

// Prints in the highlight or the normal colour.
void PrintHighlight(Program& program, std::string_view text, int row, int col);
void PrintNormal(Program& program, std::string_view text, int row, int col);

}  // namespace qb
