#pragma once

#include "app/program.h"

namespace qb {

// Leaves the program for the command interpreter and comes back.
void ShellToDos(Program& program);

}  // namespace qb
