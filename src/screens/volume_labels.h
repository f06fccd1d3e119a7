// The label of the disk to be read, as the add screen settles it.
#pragma once

#include <string>

#include "console/console.h"
#include "dos/dos.h"
#include "screens/session.h"

namespace qb {

// What the user chose for the disk in the drive at its label questions.
enum class LabelChoice {
  kRead,     // read it under the label
  kReplace,  // read it in place of the volume of its label, taken as it is
  kSkip,     // leave it unread and go on with the next disk (S)
  kStop,     // stop adding (ESC)
};

struct LabelAnswer {
  LabelChoice choice = LabelChoice::kRead;
  // 12 characters: the 11-character label and a blank, or blanks.
  std::string label;
  // A label was written to the disk in this call: it is taken, whatever
  // the choice.
  bool written = false;
};

// Settles the label of the disk in the drive (a letter): read from it,
// typed in manual mode, or given (and written) in automatic mode. At
// "Remove this disk and try another" a stack of disk images moves on to its
// next one, and a single image that cannot be read leaves the drive. ESC
// at the last of its messages stops adding, S skips the disk.
LabelAnswer HandleVolumeLabel(Session& session, char drive);

// Run after HandleVolumeLabel with its label, and with the medium's
// identity in the volume state: when the label's volume in the index is
// another medium's, the same disk known under a label of its own takes
// that label; else the user is asked to read the disk in place of that
// volume (kReplace), to give it another label (typed, or the next
// automatic one, and written to it), or to skip it or stop adding.
LabelAnswer SettleMedium(Session& session, char drive, const std::string& label);

// Shows the file name of the disk image in the drive on the row the add
// screen leaves free; clears the row when the drive holds none.
void ShowDiskImage(Console& console, Dos& dos, char drive);
// The user put a disk in the drive: a stack of disk images moves on to its
// next one, which ShowDiskImage shows.
void TakeNextDisk(Console& console, Dos& dos, char drive);

}  // namespace qb
