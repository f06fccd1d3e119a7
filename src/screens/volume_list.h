#pragma once

#include "app/program.h"

namespace qb {

// The volume list on screen (print false) or as the printed summary.
void ShowVolumeList(Program& program, bool print);

}  // namespace qb
