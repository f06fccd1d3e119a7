/*
 * Runs the file picker on scripted keys and checks the entry and key it returns together with the
 * screen it leaves. The tests go through Pick, which makes the names, queues the keys and keeps
 * names, key and screen in the fixture for the checks that follow. A page holds 35 names, in five
 * columns of seven filled from the top down.
 */
#include "console/file_picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::ScriptedTerminal;

// Four different values, so a cell's attribute tells which part of the picker coloured it.
constexpr Attr kText = 0x1E, kName = 0x17, kSelect = 0x70, kFrame = 0x1F;

// Each name is exactly 12 characters for n up to 99, the width that Cell reads back.
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  char text[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(text, sizeof text, "FILE%02d.!21  ", i);
    names.push_back(text);
  }
  return names;
}

class FilePicker : public ::testing::Test {
 protected:
  // Picks from n names with the keys; returns the chosen entry.
  int Pick(int n, std::vector<KeyCode> keys) {
    names = Names(n);
    for (KeyCode k : keys) t.Keys({k});
    // Goes in as the number of names and comes back as the chosen entry, counted from 1.
    int count = n;
    // Cleared so that the key of an earlier pick cannot satisfy a check.
    key = 0;
    PickFile(console, names, count, key, kText, kName, kSelect, kFrame);
    return count;
  }
  // The 12 characters of page cell (row 0-6, column 0-4) as last shown.
  std::string Cell(int r, int c) { return t.Text(10 + r, 8 + 14 * c, 12); }
  std::vector<std::string> names;
  int key = 0;
  ScriptedTerminal t;
  // Built from t, so it has to be declared after it.
  Console console{t};
};

TEST_F(FilePicker, DrawsTheFixedLayout) {
  EXPECT_EQ(1, Pick(12, {KeyEsc}));
  EXPECT_EQ(KeyEsc, key);
  EXPECT_EQ("12 file(s) found", t.Text(7, 7, 16));
  EXPECT_EQ("Filename : FILE01.!21  ", t.Text(19, 7, 23));
  EXPECT_EQ("Use cursor keys to select file then press <ENTER>", t.Text(24, 5, 49));
  // Columns 6 to 77; with the bottom edge on row 17 the frame encloses the seven name rows, 10 to
  // 16.
  EXPECT_EQ("\xDA" + std::string(70, '\xC4') + "\xBF", t.Text(9, 6, 72));
  EXPECT_EQ("\xC0" + std::string(70, '\xC4') + "\xD9", t.Text(17, 6, 72));
  EXPECT_EQ("\xB3", t.Text(13, 6, 1));
  EXPECT_EQ("\xB3", t.Text(16, 77, 1));
  const Screen& s = t.Shown();
  EXPECT_EQ(kText, s.At(7, 7).attr);
  EXPECT_EQ(kText, s.At(19, 18).attr);
  EXPECT_EQ(kFrame, s.At(9, 6).attr);
  EXPECT_EQ(kSelect, s.At(10, 8).attr);
  EXPECT_EQ(kName, s.At(11, 8).attr);
  EXPECT_EQ(kName, s.At(12, 7).attr);  // the inside is blanked in the name colour
  // Entry 8 follows the seven of the first column, so it tops the second.
  EXPECT_EQ("FILE08.!21  ", Cell(0, 1));
  EXPECT_EQ("FILE12.!21  ", Cell(4, 1));
  EXPECT_EQ(std::string(12, ' '), Cell(5, 1));
}

TEST_F(FilePicker, ThreeNamesFillTheFirstColumnOnly) {
  // The third Down finds no entry below 3 and leaves the selection there.
  EXPECT_EQ(3, Pick(3, {KeyDown, KeyDown, KeyDown, KeyEnter}));
  EXPECT_EQ(KeyEnter, key);
  EXPECT_EQ("FILE03.!21  ", Cell(2, 0));
  EXPECT_EQ(kSelect, t.Shown().At(12, 8).attr);
  EXPECT_EQ("FILE03.!21  ", t.Text(19, 18, 12));
  for (int c = 0; c < 5; ++c)
    for (int r = (c == 0 ? 3 : 0); r < 7; ++r) EXPECT_EQ(std::string(12, ' '), Cell(r, c));
}

TEST_F(FilePicker, MovesAndPages) {
  // clang-format off
  struct Case {
    int count;
    std::vector<KeyCode> keys;
    // With 40 names, four Rights go from 1 to 29 and six Downs to 35. A seventh Down reaches 36
    // and moves the page on by one column, so it begins at FILE08 and its last cell, which would
    // be entry 42, is blank. With 34 names, Right from 30 stops at the last entry.
    int want;
    // Keys that do not move the selection end the pick and are handed back, here PgDn, Esc, Enter
    // and 'x'.
    KeyCode want_key;
    std::string first_cell, last_cell;  // page cells (0,0) and (6,4)
  } cases[] = {
      {40, {KeyRight, KeyRight, KeyRight, KeyRight, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
            KeyDown, KeyPgDn},
       35, KeyPgDn, "FILE01.!21  ", "FILE35.!21  "},
      {40, {KeyRight, KeyRight, KeyRight, KeyRight, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
            KeyDown, KeyDown, KeyEsc},
       36, KeyEsc, "FILE08.!21  ", std::string(12, ' ')},
      {40, {KeyRight, KeyRight, KeyRight, KeyRight, KeyRight, KeyLeft, KeyLeft, KeyLeft, KeyLeft,
            KeyLeft, KeyEnter},
       1, KeyEnter, "FILE01.!21  ", "FILE35.!21  "},
      {34, {KeyRight, KeyRight, KeyRight, KeyRight, KeyDown, KeyRight, KeyRight, KeyEnter}, 34,
       KeyEnter, "FILE01.!21  ", std::string(12, ' ')},
      {34, {KeyUp, KeyLeft, 'x'}, 1, 'x', "FILE01.!21  ", std::string(12, ' ')},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, Pick(c.count, c.keys));
    EXPECT_EQ(c.want_key, key);
    EXPECT_EQ(c.first_cell, Cell(0, 0));
    EXPECT_EQ(c.last_cell, Cell(6, 4));
    EXPECT_EQ(names[static_cast<std::size_t>(c.want - 1)], t.Text(19, 18, 12));
  }
}

TEST_F(FilePicker, LaterPageShowsTheRestAndBlanks) {
  // Five Rights lead from 1 to 36; the page then begins at entry 8, which puts 36 at the top of
  // the last column.
  EXPECT_EQ(36, Pick(40, {KeyRight, KeyRight, KeyRight, KeyRight, KeyRight, KeyEnter}));
  EXPECT_EQ("FILE36.!21  ", Cell(0, 4));
  EXPECT_EQ("FILE40.!21  ", Cell(4, 4));
  EXPECT_EQ(std::string(12, ' '), Cell(5, 4));
  // Column 64 is 8 + 14 * 4, the start of the fifth column.
  EXPECT_EQ(kSelect, t.Shown().At(10, 64).attr);
  // Every pick starts again at entry 1 on the first page.
  EXPECT_EQ(1, Pick(40, {KeyEnter}));
  EXPECT_EQ("FILE01.!21  ", Cell(0, 0));
}

}  // namespace
}  // namespace qb
