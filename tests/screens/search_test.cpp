// The prefix search: the run it finds in each sorted order, the entry and
// its texts, and in print mode the option lists and the hand-over to the
// listing print.
#include "screens/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "catalogue/search_run.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "screens/browse_fixture.h"
#include "screens/printing.h"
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

// Sorted by file name and extension, as the File Name search gets it.
std::vector<Record> ByName() {
  // Positions count from 1 in the cases below: READ of VOL_B is 1, XREAD is 4, the control records
  // are 5 and 6, and the name that starts with byte 0x80 is 7, behind them. The T after \x80 is no
  // hex digit, so the escape ends there; a letter from A to F in its place would be taken into the
  // number.
  return {FileRecord("VOL_B", "READ", "DOC"),
          FileRecord("VOL_A", "READ", "ME"),
          FileRecord("VOL_A", "README", "TXT"),
          FileRecord("VOL_A", "XREAD", "BAT"),
          ControlRecord("VOL_A"),
          ControlRecord("VOL_B"),
          FileRecord("VOL_A", "\x80T", "TXT")};
}

// The standing order: file records by volume, then the control records;
// VOL_C has no files.
std::vector<Record> ByVolume() {
  // The volume cases rest on these positions: files of VOL_A at 1 and 2, files of VOL_B at 3 and
  // 4, control records at 5 to 7. For VOL_A the run stops at 2, before the greater label VOL_B.
  // For VOL_B the control record of VOL_A at 5 is no greater label, so the run goes on over it and
  // ends at 6, before VOL_C.
  return {FileRecord("VOL_A", "ONE", "TXT"),
          FileRecord("VOL_A", "TWO", "TXT"),
          FileRecord("VOL_B", "ONE", "TXT"),
          FileRecord("VOL_B", "TWO", "TXT"),
          ControlRecord("VOL_A"),
          ControlRecord("VOL_B"),
          ControlRecord("VOL_C")};
}

// The names run B, A, C, so this table is in order by extension but not by name; "T" has to find
// position 3 through the extension.
std::vector<Record> ByExtension() {
  return {FileRecord("VOL_A", "B", "DOC"), FileRecord("VOL_A", "A", "EXE"),
          FileRecord("VOL_A", "C", "TXT"), ControlRecord("VOL_A")};
}

TEST(FindRun, FindsThePrefixRunInTheSortedTable) {
  struct Case {
    const char* name;
    std::vector<Record> (*table)();
    // The field compared with the entry: 1 is the file name, 2 the extension, 3 the volume. With 4
    // the entry does not count: "X" matches record 4 alone by name, yet the run expected is 1 to
    // 7.
    int selection;
    std::string entry;
    bool found;
    // First and last record of the run, both included. The 0, 0 of the cases without a match are
    // fillers and are not compared.
    int first, last;
  } cases[] = {
      {"a prefix takes the whole run of one name", ByName, 1, "READ", true, 1, 3},
      {"the whole name", ByName, 1, "README", true, 3, 3},
      {"the start of the field only", ByName, 1, "XREAD", true, 4, 4},
      {"no name begins so", ByName, 1, "ZZ", false, 0, 0},
      {"leading blanks match no name", ByName, 1, " READ", false, 0, 0},
      {"control records only", ByName, 1, "~", true, 5, 6},
      {"the last record of the table", ByName, 1, "\x80", true, 7, 7},
      {"an empty entry takes all", ByName, 1, "", true, 1, 7},
      {"selection 4 takes all", ByName, 4, "X", true, 1, 7},
      {"a volume followed by a greater label", ByVolume, 3, "VOL_A", true, 1, 2},
      {"the last label runs into the control records", ByVolume, 3, "VOL_B", true, 3, 6},
      {"a label prefix of every volume", ByVolume, 3, "VOL_", true, 1, 7},
      {"a volume with no files matches its control record only", ByVolume, 3, "VOL_C", true, 7, 7},
      {"no such volume", ByVolume, 3, "VOL_D", false, 0, 0},
      {"an extension", ByExtension, 2, "T", true, 3, 3},
      {"an extension before the first", ByExtension, 2, "ARC", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh catalogue for each case keeps one table's records and counters out of the next
    // search.
    Catalogue index;
    LoadTable(index, c.table());
    const SearchRun run = FindRun(index, c.selection, c.entry);
    EXPECT_EQ(c.found, run.found);
    if (c.found) {
      EXPECT_EQ(c.first, run.first);
      EXPECT_EQ(c.last, run.last);
    }
  }
}

TEST(FindRun, NeverReadsPastTheTable) {
  Catalogue index;
  LoadTable(index, ByName());
  index.RecordsInUse = 1000;  // a counter the table does not back
  // Byte 0x80 matches record 7, the last one loaded, so no later name ends the run. The scan has
  // to stop by the size of the table, because the counter would let it go on to 1000.
  const SearchRun run = FindRun(index, 1, "\x80");
  EXPECT_TRUE(run.found);
  EXPECT_LE(run.last, static_cast<int>(index.RecordTable.size()) - 1);
}

// Each case scripts the whole visit beforehand: the entry, ENTER where the entry leaves room, and
// the one key that ends the browse or the message. RunSearch then runs to its return. The recorded
// screens tell what was shown on the way, the live screen what was left behind.
TEST(Search, EntryCriterionAndOutcomeInViewMode) {
  // clang-format off
  struct Case {
    const char* name;
    const char* key_name;
    int selection;
    std::vector<Record> (*table)();
    std::string typed;  // ends with ENTER unless it fills the field
    // False where the last character typed ends the entry by itself: the eighth of a file name,
    // the eleventh of a label, the third of an extension. An ENTER added there would be one key
    // more than the visit takes.
    bool enter;
    bool backed_out;
    std::string shown_entry;  // the entry field as typed
    // The text is cut at 20 characters: "Volume = " takes 9 and a full label 11, which leaves no
    // room for the star.
    std::string criterion;    // the 20 characters at 3, 59 (covered once the browse runs)
    std::string message;      // "" when the browse runs
    // The name padded to 8, a blank and the extension make the 12 characters compared.
    std::string first_name;   // the browse's top line at pan 1, bytes 51 to 62
  } cases[] = {
      {"small letters become capitals", "File", 1, ByName, "read", true, false,
       "READ    ", "File = READ*        ", "", "READ     DOC"},
      {"blanks only take every record", "File", 1, ByName, "   ", true, false,
       "        ", "File = *            ", "", "READ     DOC"},
      {"leading blanks match nothing", "File", 1, ByName, " READ", true, false,
       " READ   ", "File =  READ*       ", "No Matches to  READ", ""},
      {"the eighth character starts the search", "File", 1, ByName, "READMEXY", false, false,
       "READMEX", "File = READMEXY*    ", "No Matches to READMEXY", ""},
      {"an eleven-character label shows without its star", "Volume", 3, ByVolume, "VOL_Bxxxxxx",
       false, false, "VOL_BXXXXX", "Volume = VOL_BXXXXXX", "No Matches to VOL_BXXXXXX", ""},
      {"a third extension character starts the search", "Ext", 2, ByExtension, "txt", false,
       false, "TX", "Ext = TXT*          ", "", "C        TXT"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    Session& p = h.Build();
    LoadTable(p, c.table());
    h.terminal.Type(c.typed);
    if (c.enter) h.terminal.Keys({KeyEnter});
    h.terminal.Keys({c.message.empty() ? KeyEsc : KeyEnter});  // leave the browse or the message

    EXPECT_EQ(c.backed_out, RunSearch(p, c.key_name, c.selection, SearchMode::kView));
    // A key left over means that a prompt, browse or message the script counted on did not read
    // it.
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    // The length of the prompt also gives the column of the entry field: "Search/Select on File =
    // " has 24 characters, so from column 10 the entry starts at column 34.
    const std::string prompt = std::string("Search/Select on ") + c.key_name + " = ";
    EXPECT_TRUE(SomeScreenShows(h.terminal, 16, 10, prompt));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 17, 10, "[ENTER] with no input will get ALL"));
    // Screens are shown before each key is read: the last character typed
    // into the field is not on them yet.
    EXPECT_TRUE(
        SomeScreenShows(h.terminal, 16, 10 + static_cast<int>(prompt.size()), c.shown_entry));
    const Screen& s = p.console.screen;
    EXPECT_TRUE(s.cursor_shape.Hidden());
    if (c.message.empty()) {
      EXPECT_EQ(c.first_name, s.Text(9, 52, 12));
    } else {
      EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, c.message));
      EXPECT_EQ(c.criterion, s.Text(3, 59, 20));
    }
  }
}

// RE would match records 1 to 3, so a search that ran in spite of ESC would leave its criterion at
// row 3, column 59, where 20 blanks are expected.
TEST(Search, EscAtThePromptBacksOutWithoutSearching) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadTable(p, ByName());
  const RecordVector before = p.index.RecordTable;
  h.terminal.Type("RE").Keys({KeyEsc});
  EXPECT_TRUE(RunSearch(p, "File", 1, SearchMode::kView));
  EXPECT_EQ(std::string(20, ' '), p.console.screen.Text(3, 59, 20));
  EXPECT_EQ(before, p.index.RecordTable);
  EXPECT_FALSE(p.index.IndexChanged);
}

// Print mode over the name-sorted table, the print file open and the
// printer a file of the work directory.
Session& BuildForPrint(ProgramHarness& h, bool usual_printer = false) {
  // The printer is a plain file so that a test can read back what was sent to it, or find that
  // nothing was. It is set before Build, while the options are still being put together.
  h.options.environment["QUILLBOX_PRINTER"] = (h.Work() / "printer.out").string();
  h.terminal.RecordScreens(true);
  Session& p = h.Build();
  // The usual destination decides which item heads the output list, and so what a bare ENTER picks
  // there.
  p.index.setup.PrintToPrinter = usual_printer;
  LoadTable(p, ByName());
  // The print file stays open when this returns. A test that reads it calls ClosePrintFile first.
  OpenPrintFile(p.dos, p.print);
  return p;
}

// A missing file reads as empty, so a check that nothing was printed holds whether the file was
// never made or was made and left empty.
std::string ReadIfThere(const std::filesystem::path& path) {
  return std::filesystem::exists(path) ? testing::ReadFile(path) : std::string();
}

TEST(PrintSearch, OptionListsSetTheLayoutAndTheDestination) {
  // clang-format off
  struct Case {
    const char* name;
    bool usual_printer;
    std::vector<KeyCode> layout_keys;  // before ENTER
    std::vector<KeyCode> output_keys;  // before ENTER
    // The usual destination comes first and the other second. One Down therefore picks the printer
    // when the file is usual, and the file when the printer is usual.
    std::string first_output_item;
    // The layout is the number of the item picked: two Downs from item 1 give 3. In the last case
    // x puts the pick back on item 1, so the single Down after it gives 2, although three were
    // pressed in all.
    int layout;
    bool to_printer;
  } cases[] = {
      {"usual file, first item", false, {KeyDown, KeyDown}, {}, " File    ", 3, false},
      {"usual file, the other item", false, {}, {KeyDown}, " File    ", 1, true},
      {"usual printer, first item", true, {KeyDown}, {}, " Printer ", 2, true},
      {"usual printer, the other item", true, {KeyDown, KeyDown, KeyDown}, {KeyDown}, " Printer ",
       4, false},
      {"a stray key starts each list again on its first item", false,
       {KeyDown, KeyDown, 'x', KeyDown}, {KeyDown, KeyF1}, " File    ", 2, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    Session& p = BuildForPrint(h, c.usual_printer);
    h.terminal.Type("READ").Keys({KeyEnter});
    for (KeyCode k : c.layout_keys) h.terminal.Keys({k});
    h.terminal.Keys({KeyEnter});
    for (KeyCode k : c.output_keys) h.terminal.Keys({k});
    h.terminal.Keys({KeyEnter});

    // False says that the search was not backed out of; the same value comes back when the entry
    // has no match.
    EXPECT_FALSE(RunSearch(p, "File", 1, SearchMode::kPrint));
    EXPECT_EQ(c.layout, p.print.PrintLayout);
    EXPECT_EQ(c.to_printer, p.print.OutputToPrinter);
    EXPECT_TRUE(SomeScreenShows(h.terminal, 7, 30, " Printer Detail Options"));
    EXPECT_TRUE(
        SomeScreenShows(h.terminal, 9, 15, " Print one line with description, no directory "));
    EXPECT_TRUE(
        SomeScreenShows(h.terminal, 13, 15, " RETURN to Previous Menu                       "));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 15, 17, "Output to:"));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 15, 30, c.first_output_item));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 17, 30, " RETURN  "));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 10, 23, "Printing ....  - [ESC] to Interrupt"));
    // The frame of the layouts comes once the first pick has ended.
    const auto& screens = h.terminal.Screens();
    const auto first_pick = std::find_if(screens.begin(), screens.end(), [](const Screen& s) {
      return s.Text(7, 30, 23) == " Printer Detail Options";
    });
    // This must end the test when the heading was never shown, because the next line reads through
    // the iterator.
    ASSERT_NE(screens.end(), first_pick);
    EXPECT_EQ(' ', first_pick->At(8, 13).ch);
    // The search starts at the first pick, where the corner is still a blank, so a match has to
    // come from a later screen.
    EXPECT_TRUE(std::any_of(first_pick, screens.end(),
                            [](const Screen& s) { return s.At(8, 13).ch == 0xDA; }));
  }
}

TEST(PrintSearch, TheListingHoldsTheRunFound) {
  ProgramHarness h;
  Session& p = BuildForPrint(h);
  // Layout 1 to the print file.
  h.terminal.Type("READ").Keys({KeyEnter, KeyEnter, KeyEnter});
  // Of the three ENTERs the first ends the entry, the second takes layout 1 and the third takes
  // the print file, which is first because it is the usual destination here.
  EXPECT_FALSE(RunSearch(p, "File", 1, SearchMode::kPrint));
  ClosePrintFile(p);
  const std::string printed = ReadIfThere(h.Work() / "QUILLBOX.PRN");
  EXPECT_NE(std::string::npos, printed.find("README"));
  EXPECT_NE(std::string::npos, printed.find("        File Name           "));
  // The run is records 1 to 3. XREAD holds the entry but does not begin with it, so it stays out
  // of the listing.
  EXPECT_EQ(std::string::npos, printed.find("XREAD"));
}

// RETURN is the fifth layout item, four Downs away, and the third output item, two Downs away. In
// the last case x and F1 start the layout list again, ENTER takes layout 1, Tab starts the output
// list again and ESC leaves it.
TEST(PrintSearch, LeavingAnOptionListBacksOutAndPrintsNothing) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;  // after the entry
  } cases[] = {
      {"ESC in the layout list", {KeyEsc}},
      {"RETURN in the layout list", {KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter}},
      {"ESC in the output list", {KeyEnter, KeyEsc}},
      {"RETURN in the output list", {KeyEnter, KeyDown, KeyDown, KeyEnter}},
      {"other keys show the list again", {'x', KeyF1, KeyEnter, KeyTab, KeyEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    Session& p = BuildForPrint(h);
    h.terminal.Type("READ").Keys({KeyEnter});
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    EXPECT_TRUE(RunSearch(p, "File", 1, SearchMode::kPrint));
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    ClosePrintFile(p);
    // Both destinations are checked, because the layout may already have been picked when the
    // visit is left at the output list.
    EXPECT_EQ("", ReadIfThere(h.Work() / "printer.out"));
    EXPECT_EQ("", ReadIfThere(h.Work() / "QUILLBOX.PRN"));
  }
}

// The ESC goes in by TypeAhead because it has to be waiting while the listing prints; the ENTER
// behind it is an ordinary key for the notice.
TEST(PrintSearch, AnInterruptedPrintIsReportedAndCleared) {
  ProgramHarness h;
  Session& p = BuildForPrint(h);
  // To the printer (the second item), then ESC while it prints, then ENTER
  // at the notice.
  h.terminal.Type("READ")
      .Keys({KeyEnter, KeyEnter, KeyDown, KeyEnter})
      .TypeAhead({KeyEsc})
      .Keys({KeyEnter});
  EXPECT_FALSE(RunSearch(p, "File", 1, SearchMode::kPrint));
  EXPECT_TRUE(p.print.OutputToPrinter);
  // The flag is down again on return, so the interruption does not carry over to a later print,
  // while the destination picked stays set.
  EXPECT_FALSE(p.print.Interrupted);
  EXPECT_TRUE(SomeScreenShows(h.terminal, 12, 23, "Printer stopped...."));
  EXPECT_EQ(0u, h.terminal.KeysLeft());
}

}  // namespace
}  // namespace qb
