#pragma once

#include "app/program.h"
#include "catalogue/volume_reading.h"

namespace qb {

// Reads the current directory of the current drive and everything below it
// into file records. depth is 5 for the root. PrepareVolumeReading must
// have run for the volume. A full table, or a directory that cannot be
// read, sets ScanAborted after the volume has been put back as it was
// before this reading (DiscardVolumeReading) and the user has been told.
void ScanDirectory(Program& program, int depth);

// Gives up the current reading after a DOS failure (error): a half-read
// volume would look complete in the index, so the volume is put back as it
// was (DiscardVolumeReading), "Current diskette is NOT indexed" and the
// error are shown, and ScanAborted and ReadError are set.
void FailVolumeReading(Program& program, int error);

}  // namespace qb
