// The browse over small hand-built tables: the window and its keys, panning,
// the description editor and what it stores, and the records it must not
// show or touch.
#include "screens/browse_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "screens/browse_fixture.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using testing::FileRecord;
using testing::LoadTable;
using testing::NameAtPanOne;
using testing::ProgramHarness;

// Tests compare this with the whole text of a row, so one leftover character in any of its 80
// columns fails the check.
const std::string kBlankRow(80, ' ');

// The name field of record i of NumberedVolume, as the list shows it.
std::string Numbered(int i) {
  // The number is padded with zeros to three digits and the result with blanks to the eight
  // characters that NameAtPanOne reads: 7 becomes "007", then "F007    ". The min keeps the
  // unsigned subtraction from wrapping should the number have more than three digits.
  std::string digits = std::to_string(i);
  digits.insert(0, 3 - std::min<std::size_t>(3, digits.size()), '0');
  return "F" + digits + "    ";
}

// Queues a case's keys in order, one call each, because a vector is not a braced list. Callers add
// the final ESC themselves, since RunBrowse returns only when the browse is left.
void Script(testing::ScriptedTerminal& t, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) t.Keys({k});
}

// Fills the list rows with junk so that a test can see which rows the browse
// cleared.
void Scribble(Session& p) {
  // Rows 1 to 4 stay untouched, and the bottom row is filled too. The checks for cleared rows stop
  // one row above the bottom.
  for (int row = 5; row <= p.console.ScreenRows; ++row) {
    PrintAt(p.console.screen, std::string(80, 'X'), row, 1, p.console.colours.normal);
  }
}

// The list has 16 lines, rows 9 to 24. NumberedVolume adds a control record after the files, and
// only /D brings it into the list: five files give five lines without the option and six with it.
TEST(Browse, WindowShowsTheRecordsUpToTheLastAndClearsTheRows) {
  struct Case {
    const char* name;
    int files;
    bool d_option;
    int lines;  // list lines expected
  } cases[] = {
      {"five file records", 5, false, 5},
      {"five file records and the control record with /D", 5, true, 6},
      {"forty file records fill the window", 40, false, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    Session& p = h.Build();
    LoadTable(p, testing::NumberedVolume(c.files));
    p.app.DOption = c.d_option;
    Scribble(p);
    h.terminal.Keys({KeyEsc});
    RunBrowse(p, 1);

    const Screen& s = p.console.screen;
    // The four control bytes are the up, down, left and right arrows of code page 437. With the
    // blanks around them they fill columns 4 to 9, so "[END]" starts at column 10.
    EXPECT_EQ(std::string("\x20\x18\x19\x1b\x1a\x20[END]=Pan right [HOME]=Pan left"),
              s.Text(3, 4, 37));
    EXPECT_EQ(" [ENTER] to Edit description of top item ", s.Text(4, 21, 41));
    EXPECT_EQ("Volume", s.Text(8, 2, 6));
    EXPECT_EQ("Directory", s.Text(8, 14, 9));
    EXPECT_EQ("File", s.Text(8, 52, 4));
    EXPECT_EQ(p.console.colours.highlight, s.At(8, 2).attr);
    for (int i = 0; i < c.lines; ++i) {
      const int record = i + 1;
      if (record <= c.files) {
        EXPECT_EQ(Numbered(record), NameAtPanOne(s, 9 + i)) << "row " << 9 + i;
      } else {
        // A control record has "~" as its mark, so the mark and the volume stand together from
        // column 1.
        EXPECT_EQ("~DISK01", s.Text(9 + i, 1, 7)) << "row " << 9 + i;
      }
      EXPECT_EQ(p.console.colours.normal, s.At(9 + i, 1).attr);
    }
    // Every list row below the last record must have lost the junk from Scribble; a short list may
    // not leave old rows standing.
    for (int row = 9 + c.lines; row < p.console.ScreenRows; ++row) {
      EXPECT_EQ(kBlankRow, s.RowText(row)) << "row " << row;
    }
    if (c.lines < 16) {
      EXPECT_EQ(kBlankRow, s.RowText(7));
    }
  }
}

// With 40 files and no /D the last record to reach is 40, and the record passed to RunBrowse is
// the lowest top line. Both ends clamp: from 1, PgDn gives 16, 31 and then 40 instead of 46, while
// Up from 30 stays at 30. A page moves by 15 in a window of 16, so one line carries over. Ctrl-End
// gives 40 - 16 + 1 = 25.
TEST(Browse, MovementKeysStayBetweenTheFirstAndTheLastRecord) {
  struct Case {
    const char* name;
    int first;
    std::vector<KeyCode> keys;
    int top;    // record on row 9
    int lines;  // lines shown
  } cases[] = {
      {"start", 1, {}, 1, 16},
      {"PgDn moves by 15", 1, {KeyPgDn}, 16, 16},
      {"PgDn stops with the last record on top", 1, {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn}, 40, 1},
      {"PgUp moves back by 15", 1, {KeyPgDn, KeyPgDn, KeyPgUp}, 16, 16},
      {"PgUp stops at the first record", 1, {KeyPgDn, KeyPgUp, KeyPgUp}, 1, 16},
      {"Ctrl-End puts the last record on the bottom line", 1, {KeyCtrlEnd}, 25, 16},
      {"Ctrl-Home goes back to the top", 1, {KeyCtrlEnd, KeyCtrlHome}, 1, 16},
      {"Down runs on past the matches", 30, {KeyDown, KeyDown, KeyDown}, 33, 8},
      {"Down stops at the last record", 39, {KeyDown, KeyDown, KeyDown}, 40, 1},
      {"Up stops at the first match", 30, {KeyUp, KeyUp}, 30, 11},
      {"Ctrl-Home goes to the first match", 30, {KeyPgDn, KeyCtrlHome}, 30, 11},
      {"other keys change nothing", 1, {'x', KeyTab, KeyF1, KeyIns}, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    Session& p = h.Build();
    LoadTable(p, testing::NumberedVolume(40));
    Script(h.terminal, c.keys);
    h.terminal.Keys({KeyEsc});
    RunBrowse(p, c.first);

    const Screen& s = p.console.screen;
    EXPECT_EQ(Numbered(c.top), NameAtPanOne(s, 9));
    // The last line is checked as well as the first, which ties the length of the list to its top:
    // top 33 with 8 lines must end at record 40 on row 16.
    EXPECT_EQ(Numbered(c.top + c.lines - 1), NameAtPanOne(s, 9 + c.lines - 1));
    // The control record after the 40th file never shows.
    if (c.lines < 16) {
      EXPECT_EQ(kBlankRow, s.RowText(9 + c.lines));
    }
    // An empty queue shows that the browse took every key and ended on the final ESC, not earlier.
    EXPECT_EQ(0u, h.terminal.KeysLeft());
  }
}

// A record has 128 bytes and a row shows 80 of them, so the pan runs from 1 to 128 - 80 + 1 = 49.
TEST(Browse, PanningShowsTheRecordFromThePanPosition) {
  const std::string description = "A description that fills all forty-eight places!";
  // The text has to fill the field exactly, because the check at pan 49 compares all 48 places
  // with it.
  ASSERT_EQ(48u, description.size());
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    int pan;
  } cases[] = {
      {"pan 1", {}, 1},
      {"End pans to 49", {KeyEnd}, 49},
      {"Right stops at 49", {KeyEnd, KeyRight}, 49},
      {"Right pans by one", {KeyRight, KeyRight, KeyRight}, 4},
      {"Left from 49", {KeyEnd, KeyLeft}, 48},
      {"Home pans back to 1", {KeyEnd, KeyHome}, 1},
      {"Left stops at 1", {KeyLeft}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    Session& p = h.Build();
    LoadTable(
        p, {FileRecord("DISK01", "README", "TXT", description), testing::ControlRecord("DISK01")});
    Script(h.terminal, c.keys);
    h.terminal.Keys({KeyEsc});
    RunBrowse(p, 1);

    const Screen& s = p.console.screen;
    const Record& record = p.index.At(1);
    const Record heading = MakeHeadingRecord();
    for (int col = 1; col <= 80; ++col) {
      // Pan and column both count from 1, the bytes from 0. At pan 49, column 80 shows byte 48 +
      // 79 = 127, the last of the record. The heading is indexed the same way, so it must move
      // together with the list.
      const std::size_t byte = static_cast<std::size_t>(c.pan - 1 + col - 1);
      ASSERT_EQ(record[byte], s.At(9, col).ch) << "column " << col;
      ASSERT_EQ(heading[byte], s.At(8, col).ch) << "column " << col;
    }
    if (c.pan == 1) {
      EXPECT_EQ(" DISK01      ", s.Text(9, 1, 13));
      // The description starts at byte 64, which is column 65 at pan 1, so only its first 16
      // characters fit on the row.
      EXPECT_EQ(description.substr(0, 16), s.Text(9, 65, 16));
    }
    if (c.pan == 49) {
      // At pan 49 byte 64 moves to column 17. The description then takes columns 17 to 64, with
      // the date and the size in the 16 columns left.
      EXPECT_EQ(description, s.Text(9, 17, 48));
      EXPECT_EQ(" 1-05-94", s.Text(9, 65, 8));
      EXPECT_EQ("    1440", s.Text(9, 73, 8));
      EXPECT_EQ("Description", s.Text(8, 17, 11));
    }
  }
}

// Typing replaces characters in place: "NEW" over "OLD TEXT" gives "NEW TEXT". ENTER stores and
// marks the index changed even if the text is the same. ESC and Down drop the edit of a short
// text, but when the 48th place is filled ESC stores as well.
TEST(Browse, DescriptionEditorStoresOnEnterOrAFullField) {
  const std::string full(48, 'd');
  struct Case {
    const char* name;
    std::string before;
    std::string typed;
    // KeyNone must add no key to the script: the editor has already ended at the 48th character,
    // and a further key would go to the browse.
    KeyCode ending;  // KeyNone: the editor ends by itself
    bool stored;
    std::string after;
  } cases[] = {
      {"ENTER stores", "OLD TEXT", "NEW", KeyEnter, true, "NEW TEXT"},
      {"ENTER stores an unchanged text", "OLD TEXT", "", KeyEnter, true, "OLD TEXT"},
      {"a 48th character stores without ENTER", "", std::string(48, 'N'), KeyNone, true,
       std::string(48, 'N')},
      {"ESC keeps the record", "OLD TEXT", "NEW", KeyEsc, false, "OLD TEXT"},
      {"Down keeps the record", "OLD TEXT", "NEW", KeyDown, false, "OLD TEXT"},
      {"ESC with the 48th place filled stores", full, "XY", KeyEsc, true, "XY" + full.substr(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    Session& p = h.Build();
    LoadTable(p, {FileRecord("DISK01", "README", "TXT", c.before),
                  FileRecord("DISK01", "SETUP", "EXE", "OTHER"), testing::ControlRecord("DISK01")});
    // These are copies, not references, so that the comparisons after the browse can notice a
    // write to the header or to the neighbouring record.
    const Record header = p.index.At(0);
    const Record second = p.index.At(2);
    h.terminal.Keys({KeyEnter}).Type(c.typed);
    if (c.ending != KeyNone) h.terminal.Keys({c.ending});
    h.terminal.Keys({KeyEsc});
    RunBrowse(p, 1);

    // The field is stored padded with blanks to its full 48 places, so the expected text is padded
    // in the same way.
    std::string want = c.after;
    want.resize(48, ' ');
    EXPECT_EQ(want, ReadField(p.index.At(1), fields::Description));
    EXPECT_EQ(c.stored, p.index.IndexChanged);
    EXPECT_EQ(second, p.index.At(2));
    EXPECT_EQ(header, p.index.At(0));
    EXPECT_EQ(0u, h.terminal.KeysLeft());

    // While editing: the record between two rules, the field over its
    // description.
    bool editing_seen = false;
    for (const Screen& s : h.terminal.Screens()) {
      if (s.RowText(5) == std::string(80, '_') && s.RowText(7) == std::string(80, '_')) {
        editing_seen = true;
        // Column 17 is where the description starts at pan 49. The input colour must begin exactly
        // there and leave column 16 in the normal colour.
        EXPECT_EQ(p.console.colours.input, s.At(6, 17).attr);
        EXPECT_EQ(p.console.colours.normal, s.At(6, 16).attr);
        EXPECT_EQ("README", s.Text(6, 4, 6));  // file name at pan 49
        break;
      }
    }
    EXPECT_TRUE(editing_seen);
    // Afterwards the rules are gone and the list stands at pan 49.
    const Screen& s = p.console.screen;
    EXPECT_EQ(kBlankRow, s.RowText(5));
    EXPECT_EQ(kBlankRow, s.RowText(6));
    EXPECT_EQ(kBlankRow, s.RowText(7));
    // Row 9 still shows the first record, also in the case that ends with Down: that key closes
    // the editor without moving the list on to "OTHER".
    EXPECT_EQ(want, s.Text(9, 17, 48));
  }
}

TEST(Browse, NeverEditsAControlRecordOrARecordAfterTheLast) {
  // After a file-name sort: a name beginning with a byte above "~" sorts
  // after the control records, so a control record takes its place inside
  // the range of the file records.
  const std::vector<Record> by_name = {
      FileRecord("DISK01", "ALPHA", "TXT"), FileRecord("DISK01", "BETA", "TXT"),
      testing::ControlRecord("DISK01"), FileRecord("DISK01", "\x80T", "TXT")};
  // Standing order has the control record behind its files. Here /D is what makes record 3
  // reachable, either as the starting record or with two Downs.
  const std::vector<Record> standing = {FileRecord("DISK01", "ALPHA", "TXT"),
                                        FileRecord("DISK01", "BETA", "TXT"),
                                        testing::ControlRecord("DISK01")};
  // clang-format off
  struct Case {
    // Without /D the last record to show is the number of file records. In the name-sorted table
    // that is 3, and element 3 is the control record, while the file named with byte 0x80 is
    // element 4. Starting at 4 is therefore already past the end: the list stays empty and no
    // movement key may bring a record into it.
    const char* name;
    const std::vector<Record>* table;
    bool d_option;
    int first;
    std::vector<KeyCode> keys;
    int lines;  // list lines at the end
  } cases[] = {
      {"control record on top with /D", &standing, true, 3, {KeyEnter}, 1},
      {"control record reached with Down with /D", &standing, true, 1,
       {KeyDown, KeyDown, KeyEnter}, 1},
      {"control record inside the range after a name sort", &by_name, false, 1,
       {KeyDown, KeyDown, KeyDown, KeyEnter}, 1},
      {"first record after the last shows an empty list", &by_name, false, 4,
       {KeyDown, KeyPgDn, KeyCtrlEnd, KeyPgUp, KeyUp, KeyEnter}, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    Session& p = h.Build();
    LoadTable(p, *c.table);
    p.app.DOption = c.d_option;
    Scribble(p);
    // A copy of the whole table, header included, so that a change to any element shows up.
    const RecordVector before = p.index.RecordTable;
    Script(h.terminal, c.keys);
    h.terminal.Keys({KeyEsc});
    RunBrowse(p, c.first);

    EXPECT_EQ(before, p.index.RecordTable);
    EXPECT_FALSE(p.index.IndexChanged);
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    for (const Screen& s : h.terminal.Screens()) {
      // The row of underscores on row 5 appears only while a description is edited. Searching
      // every recorded screen proves that ENTER never opened the editor, not merely that nothing
      // was stored.
      ASSERT_NE(std::string(80, '_'), s.RowText(5));
    }
    const Screen& s = p.console.screen;
    if (c.lines == 1) {
      EXPECT_EQ("~DISK01", s.Text(9, 1, 7));
    }
    for (int row = 9 + c.lines; row < p.console.ScreenRows; ++row) {
      EXPECT_EQ(kBlankRow, s.RowText(row)) << "row " << row;
    }
  }
}

TEST(Browse, ShellReturnsToACleanBrowse) {
  ProgramHarness h;
  // The command exits at once with success and reads no input, so the scripted keys are left for
  // the program itself.
  h.options.environment["COMSPEC"] = "/bin/true";
  Session& p = h.Build();
  LoadTable(p, testing::NumberedVolume(3));
  // Down, then F7 and ENTER at the shell's notice, then ESC.
  h.terminal.Keys({KeyDown, KeyF7, KeyEnter, KeyEsc});
  RunBrowse(p, 1);

  EXPECT_EQ(1, h.terminal.suspends());
  const Screen& s = p.console.screen;
  EXPECT_EQ("[END]=Pan right", s.Text(3, 10, 15));
  EXPECT_EQ(kBlankRow, s.RowText(5));  // the shell's texts are gone
  // The Down before the shell put record 2 on top, and the browse must come back to that position
  // instead of starting again at record 1.
  EXPECT_EQ(Numbered(2), NameAtPanOne(s, 9));
}

// Runs the whole program on an index file: open, search, edit, leave, save. It covers what the
// tests calling RunBrowse cannot, namely that the stored description reaches the file.
TEST(Browse, ADescriptionEditedFromTheMainMenuIsSavedWithTheIndex) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  // An index file of two files and their volume, in standing order.
  Catalogue index;
  LoadTable(index, {FileRecord("DISK01", "README", "TXT", "OLD"),
                    FileRecord("DISK01", "SETUP", "EXE"), testing::ControlRecord("DISK01")});
  // LoadTable sets the counters in memory, but the program has only the file to read, so the count
  // goes into the header text too. It is 2, as the control record is not counted.
  StoreField(index.At(0), fields::FileCountText, FormatCount(2, 5));
  std::string file;
  // The file is the header and three records end to end with no separators, 4 * 128 = 512 bytes.
  for (int i = 0; i <= 3; ++i) file.append(reinterpret_cast<const char*>(index.At(i).data()), 128);
  testing::WriteFile(h.Work() / "T.!21", file);

  // clang-format off
  h.terminal.Keys({KeyEnter})               // the index T.!21
      .Keys({KeyEnter, KeyEnter})           // Search/View/Edit, File Name
      .Type("setup").Keys({KeyEnter})       // the search
      .Keys({KeyEnter}).Type("Installer")   // edit the top line's description
      .Keys({KeyEnter, KeyEsc})             // store it, leave the browse
      .Keys({KeyEsc, KeyEsc});              // quit the index (saved), quit
  // clang-format on
  EXPECT_EQ(0, h.Run());
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  // The name is padded to eight places and followed by one blank column, hence four blanks between
  // "SETUP" and "EXE".
  EXPECT_TRUE(testing::SomeScreenShows(h.terminal, 9, 52, "SETUP    EXE"));

  const std::string saved = testing::ReadFile(h.Work() / "T.!21");
  // Stops the test if the size is wrong, since the substr calls below would throw on a file that
  // is too short.
  ASSERT_EQ(4u * 128u, saved.size());
  std::string want = "Installer";
  want.resize(48, ' ');
  // The table went back into its standing order before the save.
  EXPECT_EQ("README", saved.substr(128 + 51, 6));
  // Record i starts at byte i * 128, with the name at offset 51 and the description at 64. SETUP
  // is record 2, so its description is read from byte 256 + 64 = 320.
  EXPECT_EQ("SETUP ", saved.substr(2 * 128 + 51, 6));
  EXPECT_EQ(want, saved.substr(2 * 128 + 64, 48));
  EXPECT_EQ("OLD", saved.substr(128 + 64, 3));
  // From byte 384 on stands the control record, which must come through the sort, the edit and the
  // save byte for byte.
  EXPECT_EQ(file.substr(3 * 128), saved.substr(3 * 128));
}

}  // namespace
}  // namespace qb
