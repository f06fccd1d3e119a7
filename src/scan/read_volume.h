// One reading of the volume in a drive, as the full-screen add and the add
// command both read one: the table got ready, the drive made current at
// its root, the tree scan, the drives left as they were found, and the
// reading finished with the drive's free space.
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "dos/dos.h"
#include "scan/scan_directory.h"

namespace qb {

// What a reading asks besides what the scan tells.
class ReadingObserver : public ScanObserver {
 public:
  // The reading found fewer of the volume's old files than it had (unread,
  // NeedsConsent): true keeps their old records, false lets finishing drop
  // them. Not asked when the reading is to replace the volume.
  virtual bool KeepUnread(const UnreadRecords& unread) {
    static_cast<void>(unread);
    return true;
  }
  // Asked while the drive's free space is counted: true gives the reading
  // up, with the volume as it was.
  virtual bool StopCounting() { return false; }
};

struct VolumeReading {
  // kDone: the volume was read and finished. Else the volume is as it was
  // before the reading, and ScanAborted is set (a failed read also sets
  // ReadError); a drive that could not be made current is a kReadFailed.
  ScanOutcome scanned;
  bool stopped_counting = false;  // kStopped by StopCounting
  UnreadRecords unread;           // what the reading did not find again
  bool kept_unread = false;       // their old records stay
};

// Scans the volume in drive (a letter) under CurrentVolumeLabel, from its
// root, into the table (PrepareVolumeReading first); the current drive and
// the drive's own current directory are as before once the scan is over.
// A drive that cannot be made current is a kReadFailed, with the volume as
// it was. The reading is left to be finished.
ScanOutcome ScanVolumeInDrive(Dos& dos, Catalogue& index, VolumeState& volume, char drive,
                              ScanObserver& observer);

// Reads the volume in drive as ScanVolumeInDrive scans it, and finishes a
// whole reading: the unread records kept as the observer says (with
// replace they go unasked), the drive's free space counted.
VolumeReading ReadVolumeInDrive(Dos& dos, Catalogue& index, VolumeState& volume, char drive,
                                bool replace, ReadingObserver& observer);

}  // namespace qb
