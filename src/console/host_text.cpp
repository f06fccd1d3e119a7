#include "console/host_text.h"

#include <cstddef>
#include <string>

#include "console/code_page.h"

namespace qb {

namespace {

// One character of the text as the cells it takes (one or two; none for a
// combining mark).
struct Piece {
  char32_t ch;
  int width;
  int byte;  // its code page 437 byte, or -1 for a glyph cell
};

Piece PieceOf(char32_t ch) {
  // ASCII, control characters included, shows as its code page 437 glyph:
  // no byte of a name reaches the terminal as a control.
  if (ch < 0x80) return {ch, 1, static_cast<int>(ch)};
  const int byte = UnicodeToCp437(ch);
  if (byte >= 0x80) return {ch, 1, byte};
  return {ch, DisplayWidth(ch), -1};
}

}  // namespace

std::vector<Cell> HostTextCells(std::u32string_view text, int width, Attr attr) {
  const auto cell_attr = static_cast<std::uint8_t>(attr);
  std::vector<Piece> pieces;
  int total = 0;
  for (const char32_t ch : text) {
    const Piece piece = PieceOf(ch);
    if (piece.width == 0) continue;
    pieces.push_back(piece);
    total += piece.width;
  }
  std::size_t first = 0;
  std::vector<Cell> cells;
  if (width <= 0) return cells;
  if (total > width) {
    // Keep the last characters that fit behind the mark.
    int kept = 0;
    first = pieces.size();
    while (first > 0 && kept + pieces[first - 1].width <= width - 1) {
      --first;
      kept += pieces[first].width;
    }
    cells.push_back(Cell{kCutLeftMark, cell_attr});
  }
  for (std::size_t i = first; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.byte >= 0) {
      cells.push_back(Cell{static_cast<std::uint8_t>(piece.byte), cell_attr});
    } else {
      cells.push_back(Cell{kGlyphStandIn, cell_attr, piece.ch});
      if (piece.width == 2) cells.push_back(Cell{' ', cell_attr, kGlyphTail});
    }
  }
  cells.resize(static_cast<std::size_t>(width), Cell{' ', cell_attr});
  return cells;
}

std::vector<Cell> HostTextCells(std::string_view utf8, int width, Attr attr) {
  return HostTextCells(std::u32string_view(DecodeUtf8(utf8)), width, attr);
}

void PutCells(Screen& screen, int row, int col, std::span<const Cell> cells) {
  for (const Cell& cell : cells) {
    if (cell.glyph != 0) {
      screen.PutGlyph(row, col, cell.glyph, cell.ch, cell.attr);
    } else {
      screen.Put(row, col, cell.ch, cell.attr);
    }
    ++col;
  }
}

}  // namespace qb
