// The one picker of the program: items in a grid of R rows x C columns,
// the highlight moved with the cursor keys; any other key ends the pick.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen.h"

namespace qb {

// The two arrow strings of the pointing prompt.
// Two blanks, up, down, two blanks: for one-column menus.
inline constexpr std::string_view kUpDownArrows = "  \x18\x19  ";
// A blank, up, down, left, right, a blank: for grids and the file picker.
inline constexpr std::string_view kAllArrows = " \x18\x19\x1b\x1a ";

// items[0] is item 1; every item is shown with the width of item 1.
// first: the item to highlight first on a new pick. count: in, the number
// of items; out, the highlighted item. mode_key: in, 3 shows the previous
// pick again with its saved geometry and position, anything else starts a
// new pick; out, the key that ended the pick.
void MenuPick(Console& console, std::span<const std::string> items, int first, int& count,
              int& mode_key, Attr item_attr, Attr select_attr, int rows, int columns, int gap,
              int row, int col);

// A one-column pick of the items at row, col in the item and selection
// colours, made again as a new pick on item 1 after any key other than
// ENTER or ESC; after_pick, when given, runs each time a pick has ended,
// before its key is looked at. Sets LastKey to the ending key and returns
// the item chosen, ESC counting as the last item.
int PickListItem(Console& console, std::span<const std::string> items, int row, int col,
                 const std::function<void()>& after_pick = {});

// "Point to selection with " + arrows + " then [ENTER] " on the row; then,
// when status_box is given, it is called to draw the file status box.
void ShowPointPrompt(Console& console, std::string_view arrows, int row,
                     const std::function<void()>& status_box = {});

}  // namespace qb
