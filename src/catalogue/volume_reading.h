// A volume's reading into the record table: getting the table ready, the
// file records it builds, finding the records of the volume read before,
// and putting the volume back when the reading is given up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "catalogue/volume_state.h"
#include "dos/dos.h"

namespace qb {

// The FileIdentityKey bytes of the record, viewed in place.
std::string_view IdentityOf(const Record& record);

// Gets the table ready for reading the volume of the current volume label:
// sorts it by FileIdentityKey, gives every record of that label
// MarkPending (setting the re-read flag when there are any), keeps a copy
// of them and their host names, indexes them for FindOldRecord, and clears
// the totals, ScanAborted and the read error.
void PrepareVolumeReading(Catalogue& index, VolumeState& volume);

// Puts the volume back as it stood before the current reading: its old
// records and host names as they were (marks included), every record
// appended since marked removed (its host name forgotten) for the next
// MopUp (RecordsRemoved is then set).
void DiscardVolumeReading(Catalogue& index, VolumeState& volume);

// Whether a record of the table in use carries the mark.
bool HasMark(const Catalogue& index, std::uint8_t mark);

// A volume is being read: its old records are pending, or records have
// been appended and the last one is not the volume's control record, the
// last thing a reading writes.
bool ReadingUnderWay(const Catalogue& index, const VolumeState& volume);

// What the reading under way kept still describes the table, so that
// DiscardVolumeReading restores exactly its old records and drops only
// records the reading appended.
bool ReadingRestorable(const Catalogue& index, const VolumeState& volume);

// Ends a reading that read the whole volume: the old records not found
// again become removed records (RecordsRemoved is then set), the volume's
// control record with its totals and free_bytes is appended after the last
// record in use, and FileRecordCount and VolumeCount count the volume as
// it now stands (a volume read again is not counted twice; the next
// MopUpRecords recounts them anyway). The volume's medium becomes the
// one of this reading (when known). Clears the re-read flag.
void FinishVolumeReading(Catalogue& index, VolumeState& volume, std::uint64_t free_bytes);

// The old file records of the volume that the current reading did not
// find again, which finishing it would drop.
struct UnreadRecords {
  int old_files = 0;  // file records the volume had before this reading
  int files = 0;      // of those, not found again
  int described = 0;  // of those, with a description
  // A loss the user must agree to: any description, or more than one in
  // ten of the volume's files and more than one file (a damaged medium,
  // read errors and a new exclusion read fewer files than the medium
  // holds; a file or so gone from a small volume is no such sign).
  bool NeedsConsent() const { return described > 0 || (files > 1 && files * 10 > old_files); }
};
// What the current reading of a re-read volume has not found again (all
// zero for a volume read the first time). Call before FinishVolumeReading.
UnreadRecords CountUnreadRecords(const Catalogue& index, const VolumeState& volume);

// Keeps the old file records the current reading did not find again, as
// they were (descriptions and host names included), so that
// FinishVolumeReading does not drop them; their files and bytes join the
// volume's totals.
void KeepUnreadRecords(Catalogue& index, VolumeState& volume);

// The old record of the volume a file of this reading is found again as,
// 0 when it is new. Old records that know their host path are found by it
// alone (below_source: the file's host path below the volume's source,
// PathBelowSource), so that a description never goes to another file whose
// alias or cut path looks the same; the others (an index from elsewhere)
// by the record's FileIdentityKey, where its path is whole.
int FindOldRecord(const OldRecords& old, std::string_view below_source, const Record& record);

// The record of one file, as the table keeps it: label (12 characters),
// path the "\"-form of its directory, name the 8.3 name. In hard-disk
// mode the root's files carry ".. (root)" as their directory.
Record BuildFileRecord(const std::string& label, const std::string& path, bool hard_disk_mode,
                       const std::string& name, const FileInfo& info);

}  // namespace qb
