#include "console/grid_moves.h"

#include <algorithm>

namespace qb {

bool MoveInGrid(KeyCode key, GridPosition& pos, int count, int rows, int page_size) {
  switch (key) {
    case KeyDown:
      if (pos.current >= count) break;
      ++pos.current;
      break;
    case KeyUp:
      if (pos.current <= 1) break;
      --pos.current;
      break;
    case KeyLeft:
      if (pos.current <= rows) {
        pos.current = 1;
        pos.top = 1;
        return true;
      }
      pos.current -= rows;
      break;
    case KeyRight:
      // Not past the last item; on the last item it stays.
      if (pos.current < count) pos.current = std::min(pos.current + rows, count);
      break;
    default: return false;
  }
  // One step never leaves the page by more than a column, so moving the
  // page by one column brings the item back into it.
  if (pos.current < pos.top) pos.top -= rows;
  if (pos.current - pos.top >= page_size) pos.top += rows;
  return true;
}

}  // namespace qb
