#pragma once

#include <string>
#include <string_view>

#include "app/program.h"

namespace qb {

// Asks for the prefix of the field of the selection (1 file name, 2
// extension, 3 volume label; key_name "File", "Ext" or "Volume") on a table
// sorted by that field, and runs the browse (view mode) or, after the print
// options, the listing print (print mode) on the run found. Returns true
// when the user backed out (ESC at the prompt, or leaving a print option
// list).
bool RunSearch(Program& program, const std::string& key_name, int selection);

// The run of records 1 to RecordsInUse whose field (FileName for
// selection 1, Ext for 2, Volume for 3) begins with entry, in a table sorted
// by a key that begins with that field. An empty entry takes every record.
struct SearchRun {
  bool found = false;
  int first = 0;
  int last = 0;
};
SearchRun FindRun(const Catalogue& index, int selection, std::string_view entry);

}  // namespace qb
