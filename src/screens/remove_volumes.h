#pragma once

#include <string_view>

#include "app/program.h"
#include "catalogue/removal.h"

namespace qb {

// Shows "Mopping Up ....." and tidies the table (MopUpRecords).
void MopUp(Program& program);
// The remove screen of the main menu.
void RemoveVolumes(Program& program);

}  // namespace qb
