/*
 * Paints a page of items, reads a key and moves the highlight, over and over until a key that is
 * not a move ends the pick. Geometry, colours and position are kept in console.picker, which
 * outlasts the call: a new pick overwrites them, and one with mode_key 3 carries on from them.
 * PickListItem repeats such picks until ENTER or ESC, while ShowPointPrompt just paints the
 * instructions.
 */
#include "console/menu_picker.h"

#include <algorithm>
#include <cstddef>

#include "console/grid_moves.h"
#include "console/key_codes.h"
#include "console/keys.h"

namespace qb {

namespace {

constexpr std::string_view kPointText = "Point to selection with ";
constexpr std::string_view kThenEnter = " then [ENTER] ";
// The three parts join without a gap: 20 plus 24 characters of text is 44, plus six of arrows is
// 50, so arrow strings must be six wide.
constexpr int kPointColumn = 20;
constexpr int kArrowsColumn = 44;
constexpr int kThenColumn = 50;

// Paints the page of the saved pick: items from the top item down each
// column, the current one highlighted, blanks after the last item.
void ShowPage(Screen& screen, std::span<const std::string> items, const PickerState& s) {
  const int page_size = s.rows * s.columns;
  for (int k = 0; k < page_size; ++k) {
    const int item = s.top + k;
    // Filled column by column: with 5 rows, width 12 and gap 2, k = 7 lands 2 rows down and 14
    // columns right.
    const int row = s.row + k % s.rows;
    const int col = s.col + (k / s.rows) * (s.width + s.gap);
    std::string cell(static_cast<std::size_t>(s.width), ' ');
    Attr attr = s.item_attr;
    if (item <= s.count) {
      // Items shorter than item 1 are shown blank-padded to its width.
      const std::string& text = items[static_cast<std::size_t>(item - 1)];
      // An item longer than item 1 is cut to the cell.
      cell.replace(0, std::min(text.size(), cell.size()), text, 0, cell.size());
      if (item == s.current) attr = s.select_attr;
    }
    PrintAt(screen, cell, row, col, attr);
  }
}

}  // namespace

void MenuPick(Console& console, std::span<const std::string> items, int first, int& count,
              int& mode_key, Attr item_attr, Attr select_attr, int rows, int columns, int gap,
              int row, int col) {
  PickerState& s = console.picker;
  if (mode_key != 3) {
    s.rows = std::max(rows, 1);
    s.columns = std::max(columns, 1);
    s.gap = std::max(gap, 0);
    s.row = row;
    s.col = col;
    s.item_attr = item_attr;
    s.select_attr = select_attr;
    s.width = items.empty() ? 0 : static_cast<int>(items[0].size());
    s.count = count;
    s.current = first;
  }
  // The pick never reads past the items it was given, in either mode.
  s.count = std::clamp(s.count, 0, static_cast<int>(items.size()));
  // Stays at 1 even for an empty list, so that top is never below 1.
  s.current = std::clamp(s.current, 1, std::max(s.count, 1));
  const int page_size = s.rows * s.columns;
  if (mode_key != 3 || s.current < s.top || s.current - s.top >= page_size) {
    // Pages start at fixed items: with 6 to a page, item 14 gives 14 - 13 % 6 = 13.
    s.top = s.current - (s.current - 1) % page_size;
  }

  GridPosition pos{s.current, s.top};
  for (;;) {
    s.current = pos.current;
    s.top = pos.top;
    ShowPage(console.screen, items, s);
    const KeyCode key = ReadKeyNoFlush(console);
    if (key == KeyNone) continue;
    if (s.count > 0 && MoveInGrid(key, pos, s.count, s.rows, page_size)) continue;
    // With no items there is nothing to move to, yet cursor keys still must not end the pick.
    if (s.count == 0 && (key == KeyUp || key == KeyDown || key == KeyLeft || key == KeyRight)) {
      continue;
    }
    mode_key = key;
    count = s.count > 0 ? s.current : 0;
    return;
  }
}

int PickListItem(Console& console, std::span<const std::string> items, int row, int col,
                 const std::function<void()>& after_pick) {
  const int item_count = static_cast<int>(items.size());
  for (;;) {
    // MenuPick overwrites both arguments, so each pass sets them afresh.
    int current = item_count;
    int key = 0;  // a new pick, starting on item 1
    MenuPick(console, items, 1, current, key, console.colours.item, console.colours.selection,
             item_count, 1, 0, row, col);
    // Set before the callback runs, so that it can already read the ending key there.
    console.LastKey = key;
    if (after_pick) after_pick();
    if (key == KeyEsc) return item_count;
    if (key == KeyEnter) return current;
  }
}

void ShowPointPrompt(Console& console, std::string_view arrows, int row,
                     const std::function<void()>& status_box) {
  PrintAt(console.screen, kPointText, row, kPointColumn, console.colours.normal);
  PrintAt(console.screen, arrows, row, kArrowsColumn, console.colours.highlight);
  PrintAt(console.screen, kThenEnter, row, kThenColumn, console.colours.normal);
  if (status_box) status_box();
}

}  // namespace qb
