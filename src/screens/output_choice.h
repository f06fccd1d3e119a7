// The "Output to:" choice a print starts with: the printer or the print
// file.
#pragma once

#include "screens/session.h"

namespace qb {

// Shows "Output to:" on the row at column 17 and picks from the usual
// destination of the setup, the other one and RETURN beside it at column
// 30. Sets OutputToPrinter from the item chosen and returns true; false when
// the user chose RETURN or pressed ESC (OutputToPrinter then stays), or
// chose the printer where there is none: "No printer: set QUILLBOX_PRINTER
// (see --help)" is shown on the message line and acknowledged first.
bool ChooseOutput(Session& session, int row);

}  // namespace qb
