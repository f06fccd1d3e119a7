#pragma once

#include "screens/session.h"

namespace qb {

// Settles the label of the diskette in the drive (a letter) and leaves it in
// the current volume label. At "Remove this disk and try another" a stack
// of disk images moves on to its next one, and a single image that cannot
// be read leaves the drive.
void HandleVolumeLabel(Session& session, char drive);

// Run after HandleVolumeLabel, with the medium's identity in the volume
// state: when the label's volume in the index is another medium's, the
// same disk known under a label of its own takes that label; else the
// user is asked to read the disk in place of that volume (the adding
// state's ReplaceVolume is then set), to give it another label (typed,
// or the next automatic one, and written to it), or to skip it (LastKey
// S) or stop adding (LastKey ESC).
void SettleMedium(Session& session, char drive);

// Shows the file name of the disk image in the drive on the row the add
// screen leaves free; clears the row when the drive holds none.
void ShowDiskImage(Session& session, char drive);
// The user put a disk in the drive: a stack of disk images moves on to its
// next one, which ShowDiskImage shows.
void TakeNextDisk(Session& session, char drive);

}  // namespace qb
