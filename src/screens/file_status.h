#pragma once

#include "app/program.h"

namespace qb {

// The File Status box at the bottom of the screen.
void ShowFileStatus(Program& program);

}  // namespace qb
