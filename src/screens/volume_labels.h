#pragma once

#include "app/program.h"

namespace qb {

// Settles the label of the diskette in the drive (a letter) and leaves it in
// the current volume label.
void HandleVolumeLabel(Program& program, char drive);

}  // namespace qb
