#pragma once

#include "app/program.h"

namespace qb {

// Catalogues diskettes one after another from the setup drives.
void AddVolumes(Program& program);

// Reads the volume in the drive (a letter) under the current volume label
// as one step of adding: the table made ready (a label already in the
// index is read again, keeping its descriptions), the tree scanned, the
// files not found again marked removed, and the control record appended;
// the caller runs MopUp afterwards. False when adding has to stop (the
// table is full). A volume that could not be read leaves ScanAborted and
// ReadError set and the table as it was (true: the next may read).
bool ReadVolume(Program& program, char drive);

}  // namespace qb
