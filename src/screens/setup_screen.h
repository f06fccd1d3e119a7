// The setup screen of the active index.
#pragma once

#include <string>

#include "console/console.h"
#include "console/key_codes.h"
#include "screens/session.h"

namespace qb {

// Shows and edits the setup values until Esc.
void RunSetup(Session& session);
// The one-letter input at column 53 of the row; returns the deciding key.
KeyCode AskSetupLetter(Console& console, int row, char& value);

}  // namespace qb
