#pragma once

#include "screens/session.h"

namespace qb {

// Catalogues diskettes one after another from the setup drives.
void AddVolumes(Session& session);

}  // namespace qb
