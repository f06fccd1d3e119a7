// Host text in screen cells: code page 437 bytes where the code page has
// the character, glyph cells (two for a wide character) where it has not,
// combining marks left out, and a text too wide cut from the left behind
// its mark; what a terminal finally shows is read back through Dump.
#include "console/host_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qb {
namespace {

// The cells as the screen's dump shows them.
std::string Shown(const std::vector<Cell>& cells) {
  Screen screen(25);
  PutCells(screen, 1, 1, cells);
  std::string row = screen.Dump().substr(0, screen.Dump().find('\n'));
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

TEST(HostTextCells, LaysOutHostNamesInExactlyTheirWidth) {
  // clang-format off
  struct Case {
    const char* name;
    const char* text;
    int width;
    const char* shown;
  } cases[] = {
      {"ASCII as it is", "/docs/a.txt", 20, "/docs/a.txt"},
      {"a character of the code page", "/café.txt", 20, "/café.txt"},
      {"one the code page lacks", "/5€.txt", 20, "/5€.txt"},
      {"wide characters", "/日本.txt", 20, "/日本.txt"},
      {"a combining mark is left out", "/cafe\xCC\x81.txt", 20, "/cafe.txt"},
      {"too long: the end stays behind the mark", "/photos/2024/IMG_0001.jpg", 13, "«IMG_0001.jpg"},
      {"a wide character that would straddle the mark goes", "/日本語.txt", 7, "«語.txt"},
      {"a control character as its glyph", "a\nb", 10, "a◙b"},
      {"bytes that are no UTF-8", "a\xFF" "b", 10, "a\xEF\xBF\xBD" "b"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Cell> cells = HostTextCells(std::string_view(c.text), c.width, 0x17);
    ASSERT_EQ(static_cast<std::size_t>(c.width), cells.size());
    EXPECT_EQ(c.shown, Shown(cells));
    for (const Cell& cell : cells) EXPECT_EQ(0x17, cell.attr);
  }
}

TEST(HostTextCells, KeepsCodePageBytesForTheReadersOfBytes) {
  const std::vector<Cell> cells = HostTextCells(std::string_view("é€日"), 5, 0x07);
  EXPECT_EQ(0x82, cells[0].ch);  // é is a byte of the code page
  EXPECT_EQ(0u, cells[0].glyph);
  EXPECT_EQ(U'€', cells[1].glyph);
  EXPECT_EQ(kGlyphStandIn, cells[1].ch);
  EXPECT_EQ(U'日', cells[2].glyph);
  EXPECT_EQ(kGlyphTail, cells[3].glyph);
  // A plain write over a glyph cell makes it a code page cell again.
  Screen screen(25);
  PutCells(screen, 1, 1, cells);
  screen.PutChar(1, 2, 'x');
  EXPECT_EQ(0u, screen.At(1, 2).glyph);
}

}  // namespace
}  // namespace qb
