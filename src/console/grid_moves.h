// The cursor-key moves shared by the menu picker and the file picker: items
// run down the columns of a page of rows x columns, the page scrolls
// sideways one column at a time.
#pragma once

#include "console/key_codes.h"

namespace qb {

struct GridPosition {
  int current = 1;  // the highlighted item, 1-based
  int top = 1;      // the first item of the page
};

// Applies Up, Down, Left or Right to the position in a grid of count items
// with rows items per column and page_size items per page, and returns
// true; moves past the first or last item are ignored. Any other key
// returns false and leaves the position alone.
bool MoveInGrid(KeyCode key, GridPosition& pos, int count, int rows, int page_size);

}  // namespace qb
