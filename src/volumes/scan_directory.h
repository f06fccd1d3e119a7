#pragma once

#include "app/program.h"

namespace qb {

// Reads the current directory of the current drive and everything below it
// into file records. depth is 5 for the root.
void ScanDirectory(Program& program, int depth);

}  // namespace qb
