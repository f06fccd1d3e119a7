#pragma once

#include "app/program.h"

namespace qb {

// Catalogues diskettes one after another from the setup drives.
void AddVolumes(Program& program);

}  // namespace qb
