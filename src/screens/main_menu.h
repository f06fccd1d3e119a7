#pragma once

#include "screens/session.h"

namespace qb {

// The main menu of the active index; returns when the user quits the index
// (or when adding volumes asked for the end of the run).
void RunMainMenu(Session& session);

}  // namespace qb
