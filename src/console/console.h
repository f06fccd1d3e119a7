// The console toolkit's share of the program state: the screen, the
// terminal it is shown on, the colour roles, LastKey, the message line and
// what the picker and the field editor keep between calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_codes.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qb {

// The eight colour roles every screen paints with.
struct Colours {
  Attr normal = 0x17;
  Attr highlight = 0x1F;
  Attr input = 0x70;
  Attr selection = 0x0F;
  Attr title = 0x0F;
  Attr message = 0x4F;
  Attr hidden = 0x11;
  Attr item = 0x1F;
};

// Adapter types as the field editor tells monochrome from colour cursor
// shapes: 1 is a monochrome adapter, 7 a colour (VGA-class) one.
inline constexpr int kAdapterMonochrome = 1;
inline constexpr int kAdapterColour = 7;

// What MenuPick keeps for a later call in mode 3.
struct PickerState {
  int top = 1;
  int current = 1;
  int count = 0;
  int width = 0;
  int rows = 1;
  int columns = 1;
  int gap = 0;
  int row = 1;
  int col = 1;
  Attr item_attr = 0;
  Attr select_attr = 0;
};

// What EditField keeps so that a later call can resume the edit.
struct EditState {
  int row = 1;
  int first_col = 1;
  int last_col = 1;
  int width = 0;
  bool upper = false;
  Attr edit_attr = 0;
  bool insert = false;
  int column = 1;  // the column at which the last edit ended
  CursorShape entry_shape;
};

// Video facts read once: rows of the text screen, adapter type.
struct VideoState {
  int mode = 3;
  int page = 0;
  int page_size = 4096;
  int rows = 25;
  int columns = 80;
};

class Console {
 public:
  // The screen gets ScreenRows rows: the terminal's, from 25 up to 50.
  explicit Console(Terminal& terminal);

  Terminal& terminal;
  Screen screen;
  int ScreenRows;
  int AdapterType;  // kAdapterColour or kAdapterMonochrome, from the terminal
  Colours colours;
  KeyCode LastKey = 0;
  std::string MessageLine = std::string(48, ' ');
  PickerState picker;
  EditState editor;
  // Set when the key readers have raised the end request (EndRequested).
  bool EndRequestRaised = false;

  // Shows the screen on the terminal now (the key readers do this before
  // every wait). A screen not written to since it was shown is neither
  // compared nor sent again: a long print looks at the keys after every
  // record.
  void Present() {
    if (shown_ && screen.CellWrites() == shown_writes_ && screen.cursor_row == shown_cursor_row_ &&
        screen.cursor_col == shown_cursor_col_ && screen.cursor_shape == shown_cursor_shape_) {
      return;
    }
    terminal.Present(screen);
    shown_ = true;
    shown_writes_ = screen.CellWrites();
    shown_cursor_row_ = screen.cursor_row;
    shown_cursor_col_ = screen.cursor_col;
    shown_cursor_shape_ = screen.cursor_shape;
    last_present_ = std::chrono::steady_clock::now();
  }
  // Shows the screen when it was last shown kProgressInterval ago or more:
  // long work without key reads calls it at every step, so that its
  // progress texts appear and change without the showing slowing it.
  void PresentProgress() {
    if (std::chrono::steady_clock::now() - last_present_ >= kProgressInterval) Present();
  }
  static constexpr std::chrono::milliseconds kProgressInterval{40};

 private:
  std::chrono::steady_clock::time_point last_present_{};
  // What Present last gave the terminal.
  bool shown_ = false;
  std::uint64_t shown_writes_ = 0;
  int shown_cursor_row_ = 0;
  int shown_cursor_col_ = 0;
  CursorShape shown_cursor_shape_;
};

// The video state as the program reads it at start-up: 80 columns and
// ScreenRows rows.
VideoState GetVideoState(const Console& console);

// Sounds the bell.
void Beep(Console& console);

// Writes the text at the row and column in the highlight colour.
void PrintHighlight(Console& console, std::string_view text, int row, int col);
// Writes the text at the row and column in the normal colour.
void PrintNormal(Console& console, std::string_view text, int row, int col);

}  // namespace qb
