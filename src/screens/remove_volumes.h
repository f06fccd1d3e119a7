#pragma once

#include <string_view>

#include "screens/session.h"
#include "catalogue/removal.h"

namespace qb {

// Shows "Mopping Up ....." and tidies the table (MopUpRecords).
void MopUp(Session& session);
// The remove screen of the main menu.
void RemoveVolumes(Session& session);

}  // namespace qb
