/*
 * Centres the title by its own length: 24 characters give column 40 - 12 = 28, ending at 51.
 */
#include "screens/title_line.h"

#include "console/screen.h"

namespace qb {

void ShowTitleLine(Console& console) {
  ClearBlock(console.screen, 1, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  const int col = 40 - static_cast<int>(kTitleText.size()) / 2;
  PrintAt(console.screen, kTitleText, 1, col, console.colours.title);
}

}  // namespace qb
