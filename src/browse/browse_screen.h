#pragma once

#include "app/program.h"

namespace qb {

// Browses the table from the first record, editing descriptions on ENTER.
void RunBrowse(Program& program, int first_record);

}  // namespace qb
