// The video buffer: ScreenRows x 80 cells of (code page 437 byte, attribute
// byte), plus the cursor. Every drawing primitive of the program writes here;
// a Terminal shows it. The screen keeps no history: what is drawn stays until
// something overwrites it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page.h"

namespace qb {

using Attr = int;  // 0-255; foreground + 16 * background

// With this attribute ClearBlock, DrawBox, ShowLines and ShowRecords write
// the characters only and leave the cell attributes as they are.
inline constexpr Attr KeepAttribute = 255;

inline constexpr int kScreenColumns = 80;

// A cell shows its code page 437 byte, unless it holds a glyph: a
// character of host text (a long file name) that the code page may lack,
// shown as itself; ch then keeps a code page 437 stand-in for the readers
// of bytes. A character two columns wide takes its cell and the next one,
// which holds kGlyphTail.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  char32_t glyph = 0;
  bool operator==(const Cell&) const = default;
};
inline constexpr char32_t kGlyphTail = 0xFFFFFFFF;

// The cursor's shape as start and end scan lines, as the PC BIOS keeps it.
// Bit 5 of the start line hides the cursor.
struct CursorShape {
  int start = 6;
  int end = 7;
  bool Hidden() const { return (start & 0x20) != 0; }
  // Insert-style (tall) shape: spans four or more scan lines.
  bool Tall() const { return (end - (start & 0x1f)) >= 4; }
  bool operator==(const CursorShape&) const = default;
};

class Screen {
 public:
  // rows is ScreenRows (25 to 50); columns are always 80.
  explicit Screen(int rows = 25);
  Screen(const Screen&) = default;
  Screen(Screen&&) = default;
  // An assigned screen counts as changed, whatever it held before.
  Screen& operator=(const Screen& other);
  Screen& operator=(Screen&& other) noexcept;

  int Rows() const { return rows_; }

  // Grows with every write to the cells (also one that leaves them as they
  // were) and every assignment: a screen whose count and cursor are as
  // they were when it was shown is still the one shown. The cursor is
  // not counted: it is a public field.
  std::uint64_t CellWrites() const { return cell_writes_; }

  // Same cells, cursor position and cursor shape.
  bool operator==(const Screen& other) const;

  // Cells are addressed 1-based. Out-of-range cells are ignored when written
  // and read as a blank in attribute 0.
  Cell At(int row, int col) const;
  void Put(int row, int col, std::uint8_t ch, Attr attr);
  void PutChar(int row, int col, std::uint8_t ch);  // keeps the attribute
  void PutAttr(int row, int col, Attr attr);        // keeps the character
  // Writes a glyph cell (see Cell) with its stand-in byte.
  void PutGlyph(int row, int col, char32_t glyph, std::uint8_t stand_in, Attr attr);

  // The characters of len cells from (row, col), for tests and dumps.
  std::string Text(int row, int col, int len) const;
  // The whole row's 80 characters.
  std::string RowText(int row) const;
  // Every row as UTF-8 text (code page 437 glyphs, and the glyph cells'
  // own characters), one line per row.
  std::string Dump() const;

  int cursor_row = 1;
  int cursor_col = 1;
  CursorShape cursor_shape;

 private:
  int rows_;
  std::vector<Cell> cells_;
  std::uint64_t cell_writes_ = 0;
};

// ---- The screen primitives. Rows and columns are 1-based. ----

// Writes the text's bytes with the attribute into consecutive cells from
// (row, col); a text running past column 80 continues on the next row.
// The cursor does not move. An attribute of 255 is written as it is.
void PrintAt(Screen& screen, std::string_view text, int row, int col, Attr attr);

// Fills the rectangle, corners included, with blanks in the attribute
// (KeepAttribute: blanks only).
void ClearBlock(Screen& screen, int top, int left, int bottom, int right, Attr attr);

// Draws the border of the rectangle in a box style: 1 single line, 2 double,
// 3 double horizontal with single vertical, 4 the reverse; any other value
// uses that character for all six pieces. The inside is not touched.
void DrawBox(Screen& screen, int top, int left, int bottom, int right, int style, Attr attr);

// Shows count lines of the array from lines[0] on, one per screen row,
// starting at the cursor position: from each line the characters from
// position first_char (1-based) on, at most width of them, then blanks up
// to width cells. A first position past a line's end gives blanks.
void ShowLines(Screen& screen, const std::vector<std::string>& lines, int count, int first_char,
               int width, Attr attr);

// The same for fixed-length records laid out one after another in memory.
void ShowRecords(Screen& screen, const std::uint8_t* records, int record_length, int count,
                 int first_char, int width, Attr attr);

// The cursor position (1-based row and column) where the next ShowLines
// or ShowRecords starts and the terminal shows the cursor.
void SetCursorPos(Screen& screen, int row, int col);
int CursorRow(const Screen& screen);
int CursorColumn(const Screen& screen);
void CursorOn(Screen& screen);   // shows the cursor, keeping its shape
void CursorOff(Screen& screen);  // hides the cursor, keeping its shape
// Sets the cursor's start and end scan lines; a start with bit 0x20 set
// hides it.
void SetCursorShape(Screen& screen, int start, int end);

}  // namespace qb
