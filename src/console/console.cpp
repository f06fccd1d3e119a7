#include "console/console.h"

#include <algorithm>

namespace qb {

namespace {

// The program's screen has 25 to 50 rows: a taller terminal shows 50 rows
// at its top.
int ScreenRowsFor(const Terminal& terminal) { return std::clamp(terminal.Rows(), 25, 50); }

}  // namespace

Console::Console(Terminal& t)
    : terminal(t),
      screen(ScreenRowsFor(t)),
      ScreenRows(ScreenRowsFor(t)),
      AdapterType(t.IsColour() ? kAdapterColour : kAdapterMonochrome) {
  // The BIOS start-up cursor: an underline in the bottom scan lines.
  screen.cursor_shape = AdapterType == kAdapterMonochrome ? CursorShape{12, 13} : CursorShape{6, 7};
}

VideoState GetVideoState(const Console& console) {
  VideoState state;
  state.rows = console.ScreenRows;
  state.columns = kScreenColumns;
  state.mode = console.AdapterType == kAdapterMonochrome ? 7 : 3;
  return state;
}

void Beep(Console& console) { console.terminal.Beep(); }

void PrintHighlight(Console& console, std::string_view text, int row, int col) {
  PrintAt(console.screen, text, row, col, console.colours.highlight);
}

void PrintNormal(Console& console, std::string_view text, int row, int col) {
  PrintAt(console.screen, text, row, col, console.colours.normal);
}

}  // namespace qb
