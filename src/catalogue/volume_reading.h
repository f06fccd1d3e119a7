// A volume's reading into the record table: getting the table ready, the
// file records it builds, finding the records of the volume read before,
// and putting the volume back when the reading is given up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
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

// Ends a reading that read the whole volume: the old records not found
// again become removed records (RecordsRemoved is then set), the volume's
// control record with its totals and free_bytes is appended after the last
// record in use, and FileRecordCount and VolumeCount count the volume (the
// next MopUpRecords recounts them). Clears the re-read flag.
void FinishVolumeReading(Catalogue& index, VolumeState& volume, std::uint64_t free_bytes);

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
