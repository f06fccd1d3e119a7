#pragma once

#include "screens/session.h"

namespace qb {

// Browses the table in its current order from the first record, one record
// per line under a column heading, panned across the 128 bytes; ENTER edits
// the description of the top record, F2 switches between the columns and
// the files' long names, F7 shells to DOS, ESC ends. The list
// never goes past the last file record (the last record of all with the D
// start-up option). A stored description sets IndexChanged. The header
// record is not touched.
void RunBrowse(Session& session, int first_record);

}  // namespace qb
