// The setup screen of the active index.
#pragma once

#include <string>

#include "app/program.h"

namespace qb {

// Shows and edits the setup values until Esc.
void RunSetup(Program& program);
// The one-letter input at column 53 of the row; leaves the deciding key in
// LastKey.
void AskSetupLetter(Program& program, int row, char& value);

}  // namespace qb
