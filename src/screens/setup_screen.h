// The setup screen of the active index.
#pragma once

#include <string>

#include "screens/session.h"

namespace qb {

// Shows and edits the setup values until Esc.
void RunSetup(Session& session);
// The one-letter input at column 53 of the row; leaves the deciding key in
// LastKey.
void AskSetupLetter(Session& session, int row, char& value);

}  // namespace qb
