/*
 * Implements the screen buffer and the primitives that draw on it. Each drawing primitive ends in
 * one of the Screen write methods, which check the position, drop what falls outside and raise the
 * write count, so callers may pass shapes that are partly off screen. Position and shape of the
 * cursor are plain fields beside the cells. ShowLines and ShowRecords take their starting point
 * from them, so SetCursorPos has to come first.
 */
#include "console/screen.h"

#include <cstring>

#include <algorithm>
#include <utility>

#include "console/code_page.h"

namespace qb {

namespace {

constexpr std::uint8_t kBlank = ' ';

// The six border pieces of a box.
struct BoxPieces {
  std::uint8_t horizontal, vertical, top_left, top_right, bottom_left, bottom_right;
};

// Only the low byte of style counts, so 258 (0x102) draws the same double box as 2. Past the four
// known styles the byte itself becomes the border: 42 gives a box of asterisks.
BoxPieces PiecesFor(int style) {
  const int code = style & 0xff;
  switch (code) {
    case 1: return {196, 179, 218, 191, 192, 217};
    case 2: return {205, 186, 201, 187, 200, 188};
    case 3: return {205, 179, 213, 184, 212, 190};
    case 4: return {196, 186, 214, 183, 211, 189};
    default: {
      const auto ch = static_cast<std::uint8_t>(code);
      return {ch, ch, ch, ch, ch, ch};
    }
  }
}

// Writes one cell, or only its character when attr is KeepAttribute.
void PutKeeping(Screen& screen, int row, int col, std::uint8_t ch, Attr attr) {
  if (attr == KeepAttribute) {
    screen.PutChar(row, col, ch);
  } else {
    screen.Put(row, col, ch, attr);
  }
}

// Writes one panned line: the bytes of text from first_char (1-based) on,
// at most width of them, then blanks up to width cells.
void ShowOneLine(Screen& screen, std::string_view text, int row, int col, int first_char, int width,
                 Attr attr) {
  // A first_char of 0 or less is taken as 1; without the clamp the cast to an unsigned type would
  // turn it into a huge offset.
  const std::size_t from = static_cast<std::size_t>(std::max(first_char, 1) - 1);
  // The test comes before substr because substr throws when the offset lies beyond the end of the
  // text.
  std::string_view shown = from < text.size() ? text.substr(from) : std::string_view{};
  for (int i = 0; i < width; ++i) {
    const std::uint8_t ch =
        static_cast<std::size_t>(i) < shown.size() ? static_cast<std::uint8_t>(shown[i]) : kBlank;
    PutKeeping(screen, row, col + i, ch, attr);
  }
}

}  // namespace

// cells_ is sized from the already clamped rows_, which works because rows_ is declared first in
// the class. 25 rows give 2000 cells.
Screen::Screen(int rows) : rows_(std::max(rows, 1)), cells_(rows_ * kScreenColumns) {}

// Continues this screen's own count instead of copying the other's. A copied count could equal the
// one noted when this screen was last shown, and the new contents would pass for the old.
Screen& Screen::operator=(const Screen& other) {
  const std::uint64_t writes = cell_writes_;
  rows_ = other.rows_;
  cells_ = other.cells_;
  cursor_row = other.cursor_row;
  cursor_col = other.cursor_col;
  cursor_shape = other.cursor_shape;
  cell_writes_ = writes + 1;
  return *this;
}

Screen& Screen::operator=(Screen&& other) noexcept {
  const std::uint64_t writes = cell_writes_;
  rows_ = other.rows_;
  cells_ = std::move(other.cells_);
  cursor_row = other.cursor_row;
  cursor_col = other.cursor_col;
  cursor_shape = other.cursor_shape;
  cell_writes_ = writes + 1;
  return *this;
}

// The write count is left out, so two screens drawn by different routes are equal when they end up
// looking the same.
bool Screen::operator==(const Screen& other) const {
  return rows_ == other.rows_ && cursor_row == other.cursor_row && cursor_col == other.cursor_col &&
         cursor_shape == other.cursor_shape && cells_ == other.cells_;
}

Cell Screen::At(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > kScreenColumns) return Cell{kBlank, 0};
  // Rows lie one after another, 80 cells each: row 2, column 1 is index 80.
  return cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))];
}

void Screen::Put(int row, int col, std::uint8_t ch, Attr attr) {
  if (row < 1 || row > rows_ || col < 1 || col > kScreenColumns) return;
  ++cell_writes_;
  // The new Cell has glyph 0, so an earlier glyph in this place goes away with the old byte.
  cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))] =
      Cell{ch, static_cast<std::uint8_t>(attr)};
}

void Screen::PutChar(int row, int col, std::uint8_t ch) {
  if (row < 1 || row > rows_ || col < 1 || col > kScreenColumns) return;
  ++cell_writes_;
  Cell& cell = cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))];
  cell.ch = ch;
  // A glyph left here would still be shown in place of the new byte.
  cell.glyph = 0;
}

// Writes one cell only. For a character two columns wide the caller must also put kGlyphTail in
// the next cell.
void Screen::PutGlyph(int row, int col, char32_t glyph, std::uint8_t stand_in, Attr attr) {
  if (row < 1 || row > rows_ || col < 1 || col > kScreenColumns) return;
  ++cell_writes_;
  cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))] =
      Cell{stand_in, static_cast<std::uint8_t>(attr), glyph};
}

void Screen::PutAttr(int row, int col, Attr attr) {
  if (row < 1 || row > rows_ || col < 1 || col > kScreenColumns) return;
  ++cell_writes_;
  cells_[static_cast<std::size_t>((row - 1) * kScreenColumns + (col - 1))].attr =
      static_cast<std::uint8_t>(attr);
}

std::string Screen::Text(int row, int col, int len) const {
  // The buffer is read as video memory is: a run past column 80 goes on at
  // the start of the next row.
  std::string text;
  // Zero-based offset into the buffer. From row 1, column 79 with len 4 it starts at 78: offsets
  // 78 and 79 end row 1, 80 and 81 are columns 1 and 2 of row 2. Past the last row At supplies
  // blanks.
  const int start = (row - 1) * kScreenColumns + (col - 1);
  for (int i = 0; i < len; ++i) {
    const int offset = start + i;
    text.push_back(
        static_cast<char>(At(offset / kScreenColumns + 1, offset % kScreenColumns + 1).ch));
  }
  return text;
}

std::string Screen::RowText(int row) const { return Text(row, 1, kScreenColumns); }

std::string Screen::Dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    std::u32string text;
    for (int col = 1; col <= kScreenColumns; ++col) {
      const Cell cell = At(row, col);
      // The wide character before it already fills both columns, and the tail marker is no real
      // character to encode.
      if (cell.glyph == kGlyphTail) continue;
      text.push_back(cell.glyph != 0 ? cell.glyph : Cp437ToUnicode(cell.ch));
    }
    dump += EncodeUtf8(text);
    dump += '\n';
  }
  return dump;
}

void PrintAt(Screen& screen, std::string_view text, int row, int col, Attr attr) {
  // Consecutive cells of the buffer: past column 80 the text goes on at the
  // start of the next row; cells outside the screen are dropped.
  const int start = (row - 1) * kScreenColumns + (col - 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int offset = start + static_cast<int>(i);
    // Text may start above the screen: from row 0, column 79 start is -2, so two bytes are skipped
    // and the third lands at row 1, column 1.
    if (offset < 0) continue;
    screen.Put(offset / kScreenColumns + 1, offset % kScreenColumns + 1,
               static_cast<std::uint8_t>(text[i]), attr);
  }
}

void ClearBlock(Screen& screen, int top, int left, int bottom, int right, Attr attr) {
  // Clamping the limits keeps the loops within the screen however large the rectangle is; one with
  // bottom above top clears nothing.
  for (int row = std::max(top, 1); row <= std::min(bottom, screen.Rows()); ++row) {
    for (int col = std::max(left, 1); col <= std::min(right, kScreenColumns); ++col) {
      PutKeeping(screen, row, col, kBlank, attr);
    }
  }
}

void DrawBox(Screen& screen, int top, int left, int bottom, int right, int style, Attr attr) {
  // A box needs one inner row and column; anything smaller is not drawn.
  if (bottom - top < 2 || right - left < 2) return;
  const BoxPieces p = PiecesFor(style);
  PutKeeping(screen, top, left, p.top_left, attr);
  PutKeeping(screen, top, right, p.top_right, attr);
  PutKeeping(screen, bottom, left, p.bottom_left, attr);
  PutKeeping(screen, bottom, right, p.bottom_right, attr);
  // The edges run strictly between the corners, so they do not overwrite the corner pieces.
  for (int col = left + 1; col < right; ++col) {
    PutKeeping(screen, top, col, p.horizontal, attr);
    PutKeeping(screen, bottom, col, p.horizontal, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    PutKeeping(screen, row, left, p.vertical, attr);
    PutKeeping(screen, row, right, p.vertical, attr);
  }
}

void ShowLines(Screen& screen, const std::vector<std::string>& lines, int count, int first_char,
               int width, Attr attr) {
  // The cursor is read but not moved, so a second call without SetCursorPos draws over the same
  // place.
  const int row = screen.cursor_row;
  const int col = screen.cursor_col;
  for (int i = 0; i < count; ++i) {
    // Lines the array does not have show as blanks rather than reading past it.
    std::string_view text = static_cast<std::size_t>(i) < lines.size() ? std::string_view(lines[i])
                                                                       : std::string_view{};
    ShowOneLine(screen, text, row + i, col, first_char, width, attr);
  }
}

void ShowRecords(Screen& screen, const std::uint8_t* records, int record_length, int count,
                 int first_char, int width, Attr attr) {
  const int row = screen.cursor_row;
  const int col = screen.cursor_col;
  // A negative length counts as 0, which shows blank lines. Otherwise records must hold at least
  // count * record_length bytes, as no terminator is looked for.
  const std::size_t length = static_cast<std::size_t>(std::max(record_length, 0));
  for (int i = 0; i < count; ++i) {
    std::string_view text(
        reinterpret_cast<const char*>(records) + static_cast<std::size_t>(i) * length, length);
    ShowOneLine(screen, text, row + i, col, first_char, width, attr);
  }
}

void SetCursorPos(Screen& screen, int row, int col) {
  screen.cursor_row = row;
  screen.cursor_col = col;
}

int CursorRow(const Screen& screen) { return screen.cursor_row; }

int CursorColumn(const Screen& screen) { return screen.cursor_col; }

void CursorOn(Screen& screen) { screen.cursor_shape.start &= 0x1f; }

// Sets only the hiding bit: a start line of 6 becomes 0x26, and the mask in CursorOn brings back
// 6.
void CursorOff(Screen& screen) { screen.cursor_shape.start |= 0x20; }

void SetCursorShape(Screen& screen, int start, int end) {
  screen.cursor_shape = CursorShape{start, end};
}

}  // namespace qb
