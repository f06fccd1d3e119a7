#pragma once

#include "app/program.h"

namespace qb {

// Settles the label of the diskette in the drive (a letter) and leaves it in
// the current volume label. At "Remove this disk and try another" a stack
// of disk images moves on to its next one, and a single image that cannot
// be read leaves the drive.
void HandleVolumeLabel(Program& program, char drive);

// Shows the file name of the disk image in the drive on the row the add
// screen leaves free; clears the row when the drive holds none.
void ShowDiskImage(Program& program, char drive);
// The user put a disk in the drive: a stack of disk images moves on to its
// next one, which ShowDiskImage shows.
void TakeNextDisk(Program& program, char drive);

}  // namespace qb
