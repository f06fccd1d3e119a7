// The Sort/Selection menu: its items in both modes, the sorts around the
// search and the way back to the menu or the main menu.
#include "screens/selection_menu.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "report/print_channel.h"
#include "screens/browse_fixture.h"
#include "screens/printing.h"
#include "screens/search.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using testing::ControlRecord;
using testing::FileRecord;
using testing::LoadTable;
using testing::ProgramHarness;
using testing::SomeScreenShows;

// The standing order: READ.DOC of VOL_B sorts after the files of VOL_A.
std::vector<Record> Standing() {
  // By name these would run ALPHA, READ, README, ZETA, and by extension README would come last.
  // Neither is the order here, so a sort that is not undone shows up when the table is compared
  // with its copy. It also makes the top line telling: READ before README proves the sort by name.
  return {FileRecord("VOL_A", "README", "TXT"),
          FileRecord("VOL_A", "ZETA", "DOC"),
          FileRecord("VOL_B", "ALPHA", "EXE"),
          FileRecord("VOL_B", "READ", "DOC"),
          ControlRecord("VOL_A"),
          ControlRecord("VOL_B")};
}

// Counts recorded screens, not sorts: a notice still standing on a second recorded screen would
// count twice. The terminal must have RecordScreens on before the run, or there is nothing to
// count.
int SortingNotices(const testing::ScriptedTerminal& t) {
  int notices = 0;
  for (const Screen& s : t.Screens()) {
    if (s.Text(20, 33, 13) == "Sorting......") ++notices;
  }
  return notices;
}

void Script(testing::ScriptedTerminal& t, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) t.Keys({k});
}

// The items stand one to a row from row 9. Print mode puts Volume List Summary fourth and so moves
// the return item from row 12 to row 13.
TEST(SelectionMenu, ShowsItsItemsInViewAndPrintMode) {
  struct Case {
    bool print_mode;
    std::vector<std::string> items;
  } cases[] = {
      {false,
       {"        File Name           ", "        Extension           ",
        "          Volume            ", "    Return to Main Menu     "}},
      {true,
       {"        File Name           ", "        Extension           ",
        "          Volume            ", "    Volume List Summary     ",
        "    Return to Main Menu     "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.print_mode ? "print mode" : "view mode");
    ProgramHarness h;
    Session& p = h.Build();
    LoadTable(p, Standing());
    const RecordVector before = p.index.RecordTable;
    h.terminal.Keys({KeyEsc});  // ESC is the last item
    RunSelectionMenu(p, c.print_mode ? SearchMode::kPrint : SearchMode::kView);

    EXPECT_EQ(0u, h.terminal.KeysLeft());
    // Leaving by ESC must not sort: the table is still equal to the copy taken before the menu
    // ran.
    EXPECT_EQ(before, p.index.RecordTable);
    const Screen& s = h.terminal.Shown();
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(c.items[i], s.Text(9 + static_cast<int>(i), 27, 28));
    }
    if (!c.print_mode) {
      // Row 13 is where print mode has its fifth item, so in view mode it has to be blank.
      EXPECT_EQ(std::string(28, ' '), s.Text(13, 27, 28));  // inside the box
    }
    // The pick begins on the first item, so that one has the selection colour and the second the
    // plain item colour.
    EXPECT_EQ(p.console.colours.selection, s.At(9, 27).attr);
    EXPECT_EQ(p.console.colours.item, s.At(10, 27).attr);
    EXPECT_EQ("Sort/Selection Options:", s.Text(7, 24, 23));
    EXPECT_EQ("Note: Selecting Volume will sequence by Directory also.", s.Text(16, 10, 55));
    EXPECT_EQ("Point to selection with ", s.Text(6, 20, 24));
    EXPECT_EQ("[  File Status  ]", s.Text(23, 34, 17));
    // Six records are the four files and the two control records, one for each volume.
    EXPECT_EQ("    2 Volumes       4 Files        6 Records", s.Text(24, 11, 44));
  }
}

TEST(SelectionMenu, SortsAroundTheSearchAndRestoresTheStandingOrder) {
  // clang-format off
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // from the menu to the end of the search
    // One notice is for the sort before the search and one for the sort back to the standing
    // order. Volume searches the standing order itself, so it shows none.
    int notices;                // sorting notices shown
    std::string prompt;         // the search prompt shown
    // With the standing order READ* would begin at README, and READ.DOC comes on top only after
    // the sort by name. VOL_B begins at its first file, ALPHA.EXE.
    std::string top_line;       // the browse's first line, bytes 51 to 62
  } cases[] = {
      {"File Name sorts twice", {KeyEnter, 'r', 'e', 'a', 'd', KeyEnter, KeyEsc}, 2,
       "Search/Select on File = ", "READ     DOC"},
      {"Extension sorts twice", {KeyDown, KeyEnter, 'T', 'X', 'T', KeyEsc}, 2,
       "Search/Select on Ext = ", "README   TXT"},
      {"Volume does not sort",
       {KeyDown, KeyDown, KeyEnter, 'V', 'O', 'L', '_', 'B', KeyEnter, KeyEsc}, 0,
       "Search/Select on Volume = ", "ALPHA    EXE"},
      {"other keys start the pick again on the first item",
       {KeyDown, 'x', KeyDown, KeyF1, KeyEnter, 'r', 'e', 'a', 'd', KeyEnter, KeyEsc}, 2,
       "Search/Select on File = ", "READ     DOC"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    Session& p = h.Build();
    LoadTable(p, Standing());
    const RecordVector before = p.index.RecordTable;
    // TXT fills the extension field and needs no ENTER, while "read" and VOL_B leave room and do.
    // In the last case x and F1 each put the pick back on File Name, so the ENTER after them takes
    // it.
    Script(h.terminal, c.keys);
    RunSelectionMenu(p, SearchMode::kView);  // the browse ended: back to the main menu

    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_EQ(c.notices, SortingNotices(h.terminal));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 16, 10, c.prompt));
    EXPECT_EQ(c.top_line, p.console.screen.Text(9, 52, 12));
    EXPECT_EQ(before, p.index.RecordTable);
  }
}

TEST(SelectionMenu, BackingOutOfTheSearchShowsTheMenuAgain) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  Session& p = h.Build();
  LoadTable(p, Standing());
  const RecordVector before = p.index.RecordTable;
  // File Name, ESC at the prompt; the menu again: Volume, ESC; then ESC.
  h.terminal.Keys({KeyEnter, KeyEsc, KeyDown, KeyDown, KeyEnter, KeyEsc, KeyEsc});
  RunSelectionMenu(p, SearchMode::kView);
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  // Both notices belong to the File Name visit: backing out at the prompt still sorts the table
  // back. The Volume visit adds none.
  EXPECT_EQ(2, SortingNotices(h.terminal));
  EXPECT_EQ(before, p.index.RecordTable);
  EXPECT_EQ("        File Name           ", h.terminal.Shown().Text(9, 27, 28));
}

// The first ENTER ends the entry and the second answers the message. No key is scripted for
// another menu, because a search without a match ends the visit, unlike ESC at the prompt, which
// shows the menu again.
TEST(SelectionMenu, NoMatchGoesBackToTheMainMenu) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadTable(p, Standing());
  h.terminal.Keys({KeyEnter}).Type("QQ").Keys({KeyEnter, KeyEnter});
  RunSelectionMenu(p, SearchMode::kView);
  EXPECT_EQ(0u, h.terminal.KeysLeft());
}

TEST(SelectionMenu, VolumeListSummaryPrintsAndReturns) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadTable(p, Standing());
  OpenPrintFile(p.dos, p.print);
  const RecordVector before = p.index.RecordTable;
  // The summary's own destination list: the print file.
  h.terminal.Keys({KeyDown, KeyDown, KeyDown, KeyEnter, KeyEnter});
  RunSelectionMenu(p, SearchMode::kPrint);
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  EXPECT_EQ(before, p.index.RecordTable);
  EXPECT_FALSE(p.index.IndexChanged);
  // The print file is closed before it is read back, so that the whole summary is in it.
  ClosePrintFile(p);
  const std::string printed = testing::ReadFile(h.Work() / "QUILLBOX.PRN");
  EXPECT_NE(std::string::npos, printed.find("VOL_B"));
}

}  // namespace
}  // namespace qb
