// Removing volumes from the record table: marking their records, and the
// mop-up that drops the marked records and recounts.
#pragma once

#include <string_view>

#include "catalogue/catalogue.h"

namespace qb {

// Marks every record of the volume (12-character label) removed; sets
// RecordsRemoved when any record was marked.
void MarkVolumeRemoved(Catalogue& index, std::string_view label);

// Sorts the table back into its standing order, cuts off the removed
// records (and their host names) and recounts RecordsInUse, FileRecordCount, RecordsInFile and
// VolumeCount.
void MopUpRecords(Catalogue& index);

}  // namespace qb
