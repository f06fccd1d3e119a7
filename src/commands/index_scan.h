// find over an index file that its name index cannot narrow down (there
// is none, it is stale, the search is a regular expression or has no
// plain characters): the index is read a piece at a time and matched on
// its record bytes first; its companion is read only where a host name or
// an exact size can change the answer. The answer is the one a whole read
// gives.
#pragma once

#include <string>
#include <vector>

#include "catalogue/record_fields.h"
#include "commands/index_files.h"
#include "commands/run_command.h"
#include "dos/dos.h"

namespace qb {

class HostFs;

// The room a search reads pieces into, kept from one index to the next.
struct ScanRoom {
  std::vector<Record> records;
  std::string text;
};

// Searches the index file (through dos, over its directory) for the files
// filter takes. host_paths: the matches are shown with their host paths
// (not for a count). The contents hold the header and the records that
// may match, with their host paths and exact sizes by the same positions,
// as picked ones do (picked is set); nullopt with trouble empty when none
// can; trouble as ReadIndexFile gives it.
IndexSearchOutcome ScanIndexForSearch(HostFs& host, Dos& dos, const IndexLocation& location,
                                      const FileFilter& filter, bool host_paths, ScanRoom& room);

}  // namespace qb
