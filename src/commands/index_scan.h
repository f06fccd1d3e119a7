// find over an index file that its name index cannot narrow down (there
// is none, it is stale, the search is a regular expression or has no
// plain characters): the index is read a piece at a time and matched on
// its record bytes first; its companion is read only where a host name or
// an exact size can change the answer. The answer is the one a whole read
// gives.
#pragma once

#include "commands/index_files.h"
#include "commands/run_command.h"

namespace qb {

class HostFs;

// Searches the index file for the files filter takes. host_paths: the
// matches are shown with their host paths (not for a count). The contents
// hold the header and the records that may match, with their host paths
// and exact sizes by the same positions, as picked ones do (picked is
// set); nullopt with trouble empty when none can; trouble as
// ReadIndexFile gives it.
IndexSearchOutcome ScanIndexForSearch(HostFs& host, const IndexLocation& location,
                                      const FileFilter& filter, bool host_paths);

}  // namespace qb
