#pragma once

#include "screens/session.h"

namespace qb {

// The volume list on screen (print false) or as the printed summary.
void ShowVolumeList(Session& session, bool print);

}  // namespace qb
