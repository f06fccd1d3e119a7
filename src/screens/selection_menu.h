#pragma once

#include <string>

#include "screens/search.h"
#include "screens/session.h"

namespace qb {

// The Sort/Selection Options menu, in view or print mode (AppState): the
// field to search on is picked, the table is sorted by it, the search runs,
// and the table goes back into its standing order. Returns when the user
// goes back to the main menu or a search ended with a browse or a print.
void RunSelectionMenu(Session& session, SearchMode mode);

// The menu item of selection 1 (File Name), 2 (Extension) or 3 (Volume),
// 28 characters; the print headings show it. Blanks for any other number.
std::string SelectionItemText(int selection);

}  // namespace qb
