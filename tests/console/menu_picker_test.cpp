#include "console/menu_picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::ScriptedTerminal;

constexpr Attr kItem = 0x1F;
constexpr Attr kSelect = 0x70;

std::vector<std::string> Numbered(int n, const char* format) {
  std::vector<std::string> items;
  char text[64];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(text, sizeof text, format, i);
    items.push_back(text);
  }
  return items;
}

struct PickResult {
  int item;
  int key;
};

// The main menu's shape: eight items of 28 characters, one column, at 8,27.
class MainMenuPick : public ::testing::Test {
 protected:
  PickResult Pick(int first) {
    int count = 8;
    int key = 0;
    MenuPick(console, items, first, count, key, kItem, kSelect, 8, 1, 0, 8, 27);
    return {count, key};
  }
  std::vector<std::string> items = Numbered(8, "   Entry number %d of eight  ");
  ScriptedTerminal t;
  Console console{t};
};

TEST_F(MainMenuPick, MovesWithinTheItemsAndEndsOnOtherKeys) {
  struct Case {
    std::vector<KeyCode> keys;
    int first, want_item;
    KeyCode want_key;
  } cases[] = {
      {{KeyUp, KeyEnter}, 1, 1, KeyEnter},
      {{KeyDown, KeyDown, KeyEnter}, 1, 3, KeyEnter},
      {{KeyDown, KeyEsc}, 8, 8, KeyEsc},  // Down on the last item does nothing
      {{KeyLeft, 'q'}, 5, 1, 'q'},
      {{KeyRight, KeyPgDn}, 3, 8, KeyPgDn},  // one column: Right goes to the last
      {{KeyF1}, 2, 2, KeyF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (KeyCode k : c.keys) t.Keys({k});
    PickResult r = Pick(c.first);
    EXPECT_EQ(c.want_item, r.item);
    EXPECT_EQ(c.want_key, r.key);
    EXPECT_EQ(0u, t.KeysLeft());
  }
}

TEST_F(MainMenuPick, HighlightsTheCurrentItemAndKeepsTypeAhead) {
  t.TypeAhead({KeyDown}).Keys({KeyEnter});
  PickResult r = Pick(1);
  EXPECT_EQ(2, r.item);
  EXPECT_EQ(items[0], t.Text(8, 27, 28));
  EXPECT_EQ(items[7], t.Text(15, 27, 28));
  EXPECT_EQ(kItem, t.Shown().At(8, 27).attr);
  EXPECT_EQ(kSelect, t.Shown().At(9, 27).attr);
  EXPECT_EQ(kSelect, t.Shown().At(9, 54).attr);
  EXPECT_EQ(0x07, t.Shown().At(9, 55).attr);  // nothing past the width
}

// The volume-list shape: 11 rows by 5 columns of 3-character items, gap 2.
class GridPick : public ::testing::Test {
 protected:
  PickResult Pick(std::vector<KeyCode> keys, int first = 1, int mode = 0) {
    for (KeyCode k : keys) t.Keys({k});
    int count = 60;
    int key = mode;
    MenuPick(console, items, first, count, key, kItem, kSelect, 11, 5, 2, 5, 3);
    return {count, key};
  }
  // The item shown in grid cell (grid row, grid column), 0-based.
  std::string Cell(int r, int c) { return t.Text(5 + r, 3 + 5 * c, 3); }
  std::vector<std::string> items = Numbered(60, "V%02d");
  ScriptedTerminal t;
  Console console{t};
};

TEST_F(GridPick, FirstPageHoldsFiftyFiveItemsColumnMajor) {
  PickResult r = Pick({KeyEsc});
  EXPECT_EQ(1, r.item);
  EXPECT_EQ("V01", Cell(0, 0));
  EXPECT_EQ("V11", Cell(10, 0));
  EXPECT_EQ("V12", Cell(0, 1));
  EXPECT_EQ("V55", Cell(10, 4));
  EXPECT_EQ(kSelect, t.Shown().At(5, 3).attr);
}

TEST_F(GridPick, PageMovesByOneColumnAndBlanksAfterTheLast) {
  PickResult r = Pick({KeyDown, KeyPgDn}, 55);
  EXPECT_EQ(56, r.item);
  EXPECT_EQ(KeyPgDn, r.key);
  EXPECT_EQ("V12", Cell(0, 0));
  EXPECT_EQ("V56", Cell(0, 4));
  EXPECT_EQ("V60", Cell(4, 4));
  EXPECT_EQ("   ", Cell(5, 4));
  EXPECT_EQ("   ", Cell(10, 4));
  EXPECT_EQ(kItem, t.Shown().At(15, 23).attr);
  EXPECT_EQ(kSelect, t.Shown().At(5, 23).attr);

  // Up from the top item moves the page back by a column.
  r = Pick({KeyUp, KeyUp, KeyEnter}, 57);
  EXPECT_EQ(55, r.item);
  EXPECT_EQ("V45", Cell(0, 0));
}

TEST_F(GridPick, LeftAndRightJumpByAColumnWithinTheItems) {
  struct Case {
    int first;
    KeyCode move;
    int want;
    const char* first_cell;
  } cases[] = {
      {5, KeyLeft, 1, "V01"},                                // first column: to item 1
      {13, KeyLeft, 2, "V01"},   {60, KeyLeft, 49, "V45"},   // item 60 starts on the page from 56
      {23, KeyRight, 34, "V01"}, {50, KeyRight, 60, "V12"},  // not past the last item
      {60, KeyRight, 60, "V56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    PickResult r = Pick({c.move, KeyEnter}, c.first);
    EXPECT_EQ(c.want, r.item);
    EXPECT_EQ(c.first_cell, Cell(0, 0));
  }
  // Repeated Left walks back a column at a time, and from the first column
  // to item 1 on the first page.
  PickResult r = Pick({KeyLeft, KeyLeft, KeyEnter}, 60);
  EXPECT_EQ(38, r.item);
  r = Pick({KeyDown, KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyLeft, KeyEnter}, 55);
  EXPECT_EQ(1, r.item);
  EXPECT_EQ("V01", Cell(0, 0));
}

TEST_F(GridPick, ModeThreeShowsThePreviousPickAgain) {
  Pick({KeyDown, KeyDown, KeyEnter}, 55);  // ends on 57, page from 12
  ClearBlock(console.screen, 1, 1, 25, 80, 0x07);
  int count = 3;  // a mode-3 call keeps the saved count and geometry
  int key = 3;
  t.Keys({KeyDown, KeyEnter});
  MenuPick(console, items, 1, count, key, 0x01, 0x02, 2, 2, 0, 1, 1);
  EXPECT_EQ(58, count);
  EXPECT_EQ(KeyEnter, key);
  EXPECT_EQ("V12", Cell(0, 0));
  EXPECT_EQ(kSelect, t.Shown().At(7, 23).attr);
}

TEST(MenuPickCount, NeverReadsPastTheItems) {
  ScriptedTerminal t;
  Console console(t);
  std::vector<std::string> items = {"one", "two"};
  int count = 5;
  int key = 0;
  t.Keys({KeyDown, KeyDown, KeyDown, KeyEnter});
  MenuPick(console, items, 1, count, key, kItem, kSelect, 3, 1, 0, 2, 2);
  EXPECT_EQ(2, count);
  EXPECT_EQ("   ", t.Text(4, 2, 3));
}

TEST(ShowPointPrompt, PrintsThePromptAndTheStatusBox) {
  ScriptedTerminal t;
  Console console(t);
  int boxes = 0;
  ShowPointPrompt(console, kAllArrows, 6, [&] { ++boxes; });
  const Screen& s = console.screen;
  EXPECT_EQ("Point to selection with ", s.Text(6, 20, 24));
  EXPECT_EQ(std::string(kAllArrows), s.Text(6, 44, 6));
  EXPECT_EQ(" then [ENTER] ", s.Text(6, 50, 14));
  EXPECT_EQ(console.colours.normal, s.At(6, 20).attr);
  EXPECT_EQ(console.colours.highlight, s.At(6, 44).attr);
  EXPECT_EQ(console.colours.normal, s.At(6, 63).attr);
  EXPECT_EQ(1, boxes);
  ShowPointPrompt(console, kUpDownArrows, 7);  // no box: nothing else drawn
}

}  // namespace
}  // namespace qb
