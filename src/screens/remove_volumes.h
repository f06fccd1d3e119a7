#pragma once

#include "catalogue/catalogue.h"
#include "console/console.h"

namespace qb {

// Shows "Mopping Up ....." and tidies the table (MopUpRecords).
void MopUp(Console& console, Catalogue& index);
// The remove screen of the main menu.
void RemoveVolumes(Console& console, Catalogue& index);

}  // namespace qb
