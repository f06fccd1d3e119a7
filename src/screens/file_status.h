#pragma once

#include "screens/session.h"

namespace qb {

// The File Status box at the bottom of the screen.
void ShowFileStatus(Session& session);

}  // namespace qb
