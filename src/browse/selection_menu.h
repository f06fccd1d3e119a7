#pragma once

#include "app/program.h"

namespace qb {

// The Sort/Selection Options menu, in view or print mode (AppState).
void RunSelectionMenu(Program& program);

}  // namespace qb
