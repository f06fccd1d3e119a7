#pragma once

#include <string>

#include "screens/session.h"

namespace qb {

// What a search does with the run it finds: shows it in the browse, or
// prints it.
enum class SearchMode { kView, kPrint };

// Asks for the prefix of the field of the selection (1 file name, 2
// extension, 3 volume label; key_name "File", "Ext" or "Volume") on a table
// sorted by that field, and runs the browse (kView) or, after the print
// options, the listing print (kPrint) on the run found. Returns true
// when the user backed out (ESC at the prompt, or leaving a print option
// list).
bool RunSearch(Session& session, const std::string& key_name, int selection, SearchMode mode);

}  // namespace qb
