#pragma once

#include "screens/session.h"

namespace qb {

// Leaves the program for the command interpreter and comes back.
void ShellToDos(Session& session);

}  // namespace qb
