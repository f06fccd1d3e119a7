/*
 * Draws on a 25 by 80 text screen held in memory and reads cells back to check the drawing and
 * cursor functions. The drawing tests start from Filled(), so a cell that still holds 'x' in 0x21
 * proves that a call left it alone. Rows and columns count from 1. ShowLines and ShowRecords take
 * their place from the cursor, so SetCursorPos has to come before them; the other drawing calls
 * are given their coordinates.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qb {
namespace {

// A screen whose every cell holds 'x' in attribute 0x21, so that what a
// primitive leaves alone is visible.
Screen Filled() {
  Screen s(25);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.Put(r, c, 'x', 0x21);
  return s;
}

TEST(PrintAt, WritesWrapsAndClips) {
  Screen s = Filled();
  PrintAt(s, "", 3, 5, 0x4F);
  EXPECT_EQ(Filled().RowText(3), s.RowText(3));
  EXPECT_EQ(0x21, s.At(3, 5).attr);

  // Columns 78 to 80 take "ABC" and the rest goes on at column 1 of row 5; the 'x' after "DEF"
  // shows that the write ends there.
  PrintAt(s, "ABCDEF", 4, 78, 0x1E);
  EXPECT_EQ("ABC", s.Text(4, 78, 3));
  EXPECT_EQ("DEFx", s.Text(5, 1, 4));
  EXPECT_EQ(0x1E, s.At(5, 3).attr);

  PrintAt(s, "Q", 6, 1, KeepAttribute);
  EXPECT_EQ(255, s.At(6, 1).attr);  // 255 is written as an attribute here

  PrintAt(s, "tail", 25, 79, 0x07);  // past the last cell: dropped
  EXPECT_EQ("ta", s.Text(25, 79, 2));
}

TEST(ClearBlock, BlanksTheRectangleCornersIncluded) {
  struct Case {
    Attr attr;
    std::uint8_t want_attr;
  } cases[] = {{0x17, 0x17}, {KeepAttribute, 0x21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    Screen s = Filled();
    // The corners are row 2, column 3 and row 4, column 6, so four blanks stand between the
    // untouched columns 2 and 7.
    ClearBlock(s, 2, 3, 4, 6, c.attr);
    EXPECT_EQ("x    x", s.Text(2, 2, 6));
    EXPECT_EQ("x    x", s.Text(4, 2, 6));
    EXPECT_EQ("xxxxxx", s.Text(5, 2, 6));
    EXPECT_EQ(c.want_attr, s.At(4, 6).attr);
  }
  Screen s = Filled();
  ClearBlock(s, 24, 79, 30, 90, 0x17);  // clipped at the screen's edges
  EXPECT_EQ("  ", s.Text(25, 79, 2));
}

TEST(DrawBox, StylesAndSmallBoxes) {
  // Style 219 is 0xDB, the very byte expected all round the border, while 1 to 4 choose among sets
  // of line characters.
  struct Case {
    int style;
    std::string top, middle, bottom;
  } cases[] = {
      {1, "\xDA\xC4\xC4\xBF", "\xB3xx\xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xBB", "\xBAxx\xBA", "\xC8\xCD\xCD\xBC"},
      {3, "\xD5\xCD\xCD\xB8", "\xB3xx\xB3", "\xD4\xCD\xCD\xBE"},
      {4, "\xD6\xC4\xC4\xB7", "\xBAxx\xBA", "\xD3\xC4\xC4\xBD"},
      {219, "\xDB\xDB\xDB\xDB", "\xDBxx\xDB", "\xDB\xDB\xDB\xDB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Screen s = Filled();
    DrawBox(s, 3, 10, 6, 13, c.style, 0x1F);
    EXPECT_EQ(c.top, s.Text(3, 10, 4));
    EXPECT_EQ(c.middle, s.Text(4, 10, 4));
    EXPECT_EQ(c.middle, s.Text(5, 10, 4));
    EXPECT_EQ(c.bottom, s.Text(6, 10, 4));
    EXPECT_EQ(0x1F, s.At(6, 13).attr);
    EXPECT_EQ(0x21, s.At(4, 11).attr);  // the inside is untouched
  }

  Screen s = Filled();
  DrawBox(s, 3, 10, 6, 13, 1, KeepAttribute);
  EXPECT_EQ(0x21, s.At(3, 10).attr);
  DrawBox(s, 10, 10, 11, 20, 1, 0x1F);  // two rows high: nothing
  DrawBox(s, 10, 10, 20, 11, 1, 0x1F);  // two columns wide: nothing
  EXPECT_EQ(std::string(11, 'x'), s.Text(10, 10, 11));
  EXPECT_EQ(std::string(2, 'x'), s.Text(20, 10, 2));
}

TEST(ShowLines, PansEachLineFromTheCursor) {
  struct Case {
    int first_char, width;
    std::string want;
  } cases[] = {
      {10, 20, "JKLMNO" + std::string(14, ' ')},
      {1, 5, "ABCDE"},
      {16, 4, "    "},  // past the line's end: blanks
      {30, 3, "   "},
  };
  // first_char counts from 1: 10 leaves the six characters from 'J' on, and blanks fill the other
  // 14 of the 20 columns.
  const std::vector<std::string> lines = {"ABCDEFGHIJKLMNO", "abc"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_char);
    Screen s = Filled();
    SetCursorPos(s, 5, 3);
    ShowLines(s, lines, 2, c.first_char, c.width, 0x1E);
    // Reads one column more than the width: for width 5 the row must be "ABCDE" followed by the
    // old 'x'.
    EXPECT_EQ(c.want + "x", s.Text(5, 3, c.width + 1));
    EXPECT_EQ(0x1E, s.At(5, 3 + c.width - 1).attr);
    EXPECT_EQ('x', s.At(4, 3).ch);
  }
  Screen s = Filled();
  SetCursorPos(s, 5, 3);
  ShowLines(s, lines, 3, 2, 4, KeepAttribute);  // a third line the array lacks: blanks
  EXPECT_EQ("BCDE", s.Text(5, 3, 4));
  EXPECT_EQ("bc  ", s.Text(6, 3, 4));
  EXPECT_EQ("    ", s.Text(7, 3, 4));
  EXPECT_EQ(0x21, s.At(6, 3).attr);
}

TEST(ShowRecords, TakesFixedLengthRecordsInTurn) {
  const std::string bytes = "0123456789ABCDEFGHIJ";  // two records of 10
  Screen s = Filled();
  SetCursorPos(s, 2, 71);
  // Showing starts at position 8 of each 10-byte record, so the rows begin with '7' and 'H'; the
  // three characters left are padded to the width of 5.
  ShowRecords(s, reinterpret_cast<const std::uint8_t*>(bytes.data()), 10, 2, 8, 5, 0x07);
  EXPECT_EQ("789  ", s.Text(2, 71, 5));
  EXPECT_EQ("HIJ  ", s.Text(3, 71, 5));
}

TEST(Cursor, OnAndOffKeepTheShape) {
  Screen s;
  SetCursorShape(s, 3, 7);
  // Hiding must keep the end line, and CursorOn must bring the start line back, so a caller need
  // not save the shape itself.
  CursorOff(s);
  EXPECT_TRUE(s.cursor_shape.Hidden());
  EXPECT_EQ(7, s.cursor_shape.end);
  CursorOn(s);
  EXPECT_EQ(3, s.cursor_shape.start);
  EXPECT_FALSE(s.cursor_shape.Hidden());
  SetCursorPos(s, 12, 40);
  EXPECT_EQ(12, CursorRow(s));
  EXPECT_EQ(40, CursorColumn(s));
}

}  // namespace
}  // namespace qb
