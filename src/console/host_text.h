// Host text (file names as the host has them, UTF-8) laid out in screen
// cells: each character the code page has as its code page 437 byte, any
// other as a glyph cell the terminal draws as the character itself, wide
// characters in two cells, combining marks left out. A text wider than its
// cells is cut from the left, behind a mark, so that its end (the file's
// own name) stays in view.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace qb {

// The mark before a text cut from the left.
inline constexpr std::uint8_t kCutLeftMark = 0xAE;  // «
// What a glyph cell holds for the readers of bytes.
inline constexpr std::uint8_t kGlyphStandIn = '?';

// Exactly width cells (blank-padded) of the text, in the attribute.
std::vector<Cell> HostTextCells(std::u32string_view text, int width, Attr attr);

// The same for UTF-8 text (bytes that are not UTF-8 show as U+FFFD).
std::vector<Cell> HostTextCells(std::string_view utf8, int width, Attr attr);

// Writes the cells from (row, col) on; cells past column 80 are dropped.
void PutCells(Screen& screen, int row, int col, std::span<const Cell> cells);

}  // namespace qb
