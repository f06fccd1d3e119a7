#pragma once

#include <string_view>

#include "app/program.h"

namespace qb {

// Marks every record of the volume (12-character label) removed.
void MarkVolumeRemoved(Catalogue& index, std::string_view label);
// Sorts the table back into its standing order, cuts off the removed
// records and recounts.
void MopUp(Program& program);
// The remove screen of the main menu.
void RemoveVolumes(Program& program);

}  // namespace qb
