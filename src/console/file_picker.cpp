/*
 * Draws a fixed page of names and lets the cursor keys move a highlight over it until another key
 * ends the pick. PickFile paints the surroundings once, then loops: ShowPage repaints the cells
 * from the grid position, ReadKeyNoFlush shows the screen and waits, and MoveInGrid changes the
 * position. Entries count from 1, and the position lives only for one call.
 */
#include "console/file_picker.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/grid_moves.h"
#include "console/key_codes.h"
#include "console/keys.h"

namespace qb {

namespace {

constexpr std::string_view kFilesFound = " file(s) found";
constexpr std::string_view kFilenameLabel = "Filename : ";
constexpr std::string_view kInstruction = "Use cursor keys to select file then press <ENTER>";

constexpr int kNameWidth = 12;
constexpr int kRowsPerColumn = 7;
constexpr int kColumnsPerPage = 5;
constexpr int kPageSize = kRowsPerColumn * kColumnsPerPage;
constexpr int kFirstNameRow = 10;
constexpr int kFirstNameColumn = 8;
constexpr int kColumnStep = 14;  // 12 characters and 2 blanks
constexpr int kCountRow = 7, kCountColumn = 7;
constexpr int kLabelRow = 19, kLabelColumn = 7, kEchoColumn = 18;
constexpr int kInstructionRow = 24, kInstructionColumn = 5;
constexpr int kFrameTop = 9, kFrameBottom = 17, kFrameLeft = 6, kFrameRight = 77;

// An entry as shown: exactly 12 characters.
std::string Shown(std::span<const std::string> names, int entry) {
  std::string cell(kNameWidth, ' ');
  const std::string& name = names[static_cast<std::size_t>(entry - 1)];
  // Longer names are cut at 12 characters and shorter ones keep the blanks, so printing a cell
  // wipes the name it held before.
  cell.replace(0, std::min(name.size(), cell.size()), name, 0, cell.size());
  return cell;
}

void DrawFrame(Screen& screen, Attr attr) {
  const std::string line(kFrameRight - kFrameLeft - 1, '\xC4');
  PrintAt(screen, "\xDA" + line + "\xBF", kFrameTop, kFrameLeft, attr);
  PrintAt(screen, "\xC0" + line + "\xD9", kFrameBottom, kFrameLeft, attr);
  for (int row = kFrameTop + 1; row < kFrameBottom; ++row) {
    PrintAt(screen, "\xB3", row, kFrameLeft, attr);
    PrintAt(screen, "\xB3", row, kFrameRight, attr);
  }
}

void ShowPage(Screen& screen, std::span<const std::string> names, int count,
              const GridPosition& pos, Attr text_attr, Attr name_attr, Attr select_attr) {
  for (int k = 0; k < kPageSize; ++k) {
    // Entries run down the columns: with top 1, k = 9 is entry 10, at row 12 (10 + 9 % 7), column
    // 22 (8 + 1 * 14).
    const int entry = pos.top + k;
    const int row = kFirstNameRow + k % kRowsPerColumn;
    const int col = kFirstNameColumn + (k / kRowsPerColumn) * kColumnStep;
    // Blanks wipe names left from before a scroll: with 37 names and top 8, entries 38 to 42 are
    // painted empty.
    if (entry > count) {
      PrintAt(screen, std::string(kNameWidth, ' '), row, col, name_attr);
    } else if (entry == pos.current) {
      PrintAt(screen, Shown(names, entry), row, col, select_attr);
      PrintAt(screen, Shown(names, entry), kLabelRow, kEchoColumn, text_attr);
    } else {
      PrintAt(screen, Shown(names, entry), row, col, name_attr);
    }
  }
}

}  // namespace

void PickFile(Console& console, std::span<const std::string> names, int& count, int& key,
              Attr text_attr, Attr name_attr, Attr select_attr, Attr frame_attr) {
  Screen& screen = console.screen;
  // Never read past the names given.
  const int total = std::clamp(count, 0, static_cast<int>(names.size()));

  PrintAt(screen, std::to_string(total) + std::string(kFilesFound), kCountRow, kCountColumn,
          text_attr);
  PrintAt(screen, kFilenameLabel, kLabelRow, kLabelColumn, text_attr);
  PrintAt(screen, kInstruction, kInstructionRow, kInstructionColumn, text_attr);
  DrawFrame(screen, frame_attr);
  ClearBlock(screen, kFrameTop + 1, kFrameLeft + 1, kFrameBottom - 1, kFrameRight - 1, name_attr);

  GridPosition pos;  // every pick starts at entry 1
  for (;;) {
    ShowPage(screen, names, total, pos, text_attr, name_attr, select_attr);
    const KeyCode k = ReadKeyNoFlush(console);
    if (k == KeyNone) continue;
    const bool move = k == KeyUp || k == KeyDown || k == KeyLeft || k == KeyRight;
    if (move) {
      // An empty list has nothing to move to; the position stays at 1 and the page blank.
      if (total > 0) MoveInGrid(k, pos, total, kRowsPerColumn, kPageSize);
      continue;
    }
    // Esc ends the pick like Enter and still leaves the highlighted entry in count, so the caller
    // must look at key; count is 0 only for an empty list.
    key = k;
    count = total > 0 ? pos.current : 0;
    return;
  }
}

}  // namespace qb
