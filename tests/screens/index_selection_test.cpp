// Whole runs through the index selection: the list of index files, new
// names, refused files, and what is (and is not) written when an index is
// left.
#include "screens/index_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "support/index_files.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::FileState;
using testing::IndexBytes;
using testing::ProgramHarness;
using testing::StateOf;
using testing::WriteOldFile;

// Only the width of the text is compared, so trailing blanks in it count and whatever follows on
// the row does not. With no screens recorded the answer is false, so the tests that call this
// switch recording on before the run; otherwise an EXPECT_FALSE would prove nothing.
bool SomeScreenShows(const testing::ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

// The first screen presented that shows the text there, or nullptr.
const Screen* FirstScreenShowing(const testing::ScriptedTerminal& t, int row, int col,
                                 std::string_view text) {
  // The pointer is to an element of t.Screens(), so it may be used only while the terminal lives
  // and its list of screens is left alone.
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return &s;
  }
  return nullptr;
}

bool ScreenHas(const Screen& s, std::string_view text) {
  for (int row = 1; row <= s.Rows(); ++row) {
    if (s.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Entry i of the file picker: seven rows per column, five columns.
std::string PickerEntry(const Screen& s, int i) {
  // Entries count from 1 and run down the columns: entry 1 is at row 10, column 8, entry 7 at row
  // 16, entry 8 at row 10, column 22. Entry 33 gives 32 % 7 = 4 and 32 / 7 = 4, so row 14, column
  // 64.
  return s.Text(10 + (i - 1) % 7, 8 + 14 * ((i - 1) / 7), 12);
}

// Every index file anywhere under the harness's temporary tree.
std::vector<fs::path> IndexFilesUnder(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().extension() == ".!21") found.push_back(entry.path());
  }
  return found;
}

TEST(IndexSelection, ListsTheIndexFilesSortedThenTheChoiceEntries) {
  struct Case {
    const char* name;
    std::vector<std::string> host_files;
    std::vector<std::string> want;  // the entries shown, in order
  };
  std::vector<std::string> thirty_two_files;
  std::vector<std::string> thirty_two_entries;
  for (int i = 0; i < 32; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "IX%02d.!21", i);
    thirty_two_files.push_back(name);
    // A name such as "IX00.!21" has 8 characters; four blanks bring it to the 12 that PickerEntry
    // reads.
    thirty_two_entries.push_back(std::string(name) + "    ");
  }
  thirty_two_entries.push_back("..Quit Pgm..");
  const std::vector<Case> cases = {
      {"an empty directory", {}, {" New Index. ", "..Quit Pgm.."}},
      // The host lists B, C, a in byte order; the list is sorted by DOS name.
      {"three files",
       {"a.!21", "B.!21", "C.!21", "OTHER.TXT"},
       {"A.!21       ", "B.!21       ", "C.!21       ", " New Index. ", "..Quit Pgm.."}},
      {"thirty-two files: no new index", thirty_two_files, thirty_two_entries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    // OTHER.TXT gets the bytes of an index as well, so its name alone can keep it off the list.
    for (const std::string& f : c.host_files) testing::WriteFile(h.Work() / f, IndexBytes(0));
    h.terminal.Keys({KeyEsc});
    EXPECT_EQ(0, h.Run());
    const Screen* list = FirstScreenShowing(h.terminal, 5, 25, "Select Index File to Activate...");
    ASSERT_NE(nullptr, list);
    const Screen& s = *list;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(c.want[i], PickerEntry(s, static_cast<int>(i) + 1)) << "entry " << i + 1;
    }
    // The place after the last entry must be blank, which catches an entry too many. With three
    // files that is entry 6 at row 15, column 8; with 32 files it is entry 34 at row 15, column
    // 64.
    EXPECT_EQ(std::string(12, ' '), PickerEntry(s, static_cast<int>(c.want.size()) + 1));
    EXPECT_TRUE(ScreenHas(s, "Point to selection with "));
    // The picker's own count line is kept out of sight.
    const Session& p = h.Build();
    EXPECT_EQ(p.console.colours.hidden, s.At(7, 7).attr);
    EXPECT_EQ(p.console.colours.selection, s.At(10, 8).attr);
  }
}

// From entry 1 the first four Rights reach 8, 15, 22 and 29. A fifth would give 36, past the 33
// entries, so it stops on 33, the quit entry, and Enter there ends the run.
TEST(IndexSelection, TheLastEntryOfThirtyTwoFilesQuits) {
  ProgramHarness h;
  for (int i = 0; i < 32; ++i) {
    testing::WriteFile(h.Work() / ("IX" + std::to_string(10 + i) + ".!21"), IndexBytes(0));
  }
  // Right moves a column at a time and stops on the last entry.
  h.terminal.Keys({KeyRight, KeyRight, KeyRight, KeyRight, KeyRight, KeyEnter});
  EXPECT_EQ(0, h.Run());
  // Still 32 files, so the Enter opened no new index. That no key is left over shows that the run
  // lasted until the Enter and did not end early.
  EXPECT_EQ(32u, IndexFilesUnder(h.Work()).size());
  EXPECT_EQ(0u, h.terminal.KeysLeft());
}

TEST(IndexSelection, ThirtyThreeFilesEndTheRunBeforeTheList) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  for (int i = 0; i < 33; ++i) {
    testing::WriteFile(h.Work() / ("IX" + std::to_string(10 + i) + ".!21"), IndexBytes(0));
  }
  h.terminal.Keys({KeyEnter});
  EXPECT_EQ(0, h.Run());
  EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, "Too many \"*.!21\" files in this directory."));
  EXPECT_FALSE(SomeScreenShows(h.terminal, 5, 25, "Select Index File to Activate..."));
}

// In an empty directory the list is " New Index. " and then "..Quit Pgm..", so Enter alone opens
// the name prompt and a Down is needed first to quit. In the third case the first ESC drops the
// half-typed name and the second leaves the list.
TEST(IndexSelection, EscAndQuitEndTheRunWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
  } cases[] = {
      {"Esc at the list", {KeyEsc}},
      {"Enter on ..Quit Pgm..", {KeyDown, KeyEnter}},
      {"Esc at the new name goes back to the list", {KeyEnter, 'x', KeyEsc, KeyEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    EXPECT_EQ(0, h.Run());
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_TRUE(fs::is_empty(h.Work()));
  }
}

TEST(IndexSelection, ANewNameCreatesTheIndexShowsTheSetupAndWritesTheHeader) {
  ProgramHarness h;
  h.options.environment["PCNAME"] = "MYPC";
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter}).Type("mydisks").Keys({KeyEnter});
  h.terminal.Keys({KeyEsc, KeyEsc, KeyEsc});  // setup, main menu, list
  EXPECT_EQ(0, h.Run());
  EXPECT_EQ(0u, h.terminal.KeysLeft());

  EXPECT_TRUE(SomeScreenShows(h.terminal, 7, 5, "Enter File Name (NO Ext)"));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 2, 27, "Active File ==> MYDISKS.!21 "));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 3, 22, "        [  S E T   U P  ]"));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 19, 40, "MYDISKS.!21 "));
  EXPECT_FALSE(SomeScreenShows(h.terminal, 10, 20, "Reading File"));

  ASSERT_TRUE(fs::exists(h.Work() / "MYDISKS.!21"));
  const std::string file = testing::ReadFile(h.Work() / "MYDISKS.!21");
  // The header alone takes 128 bytes. The checks below cut it into fields at offsets counted from
  // 0, so a file of another size has to stop the test first.
  ASSERT_EQ(128u, file.size());
  const DosDate today = h.Build().dos.Today();
  char saved[16];
  std::snprintf(saved, sizeof saved, "%02d-%02d-%02d ", today.month, today.day, today.year % 100);
  EXPECT_EQ("Config v.!21", file.substr(1, 12));
  // 8 + 1 + 8 + 20 + 1 = 38 characters, offsets 13 to 50. The four letters of PCNAME are padded to
  // 8.
  EXPECT_EQ(std::string(8, ' ') + "M" + "MYPC    " + std::string(20, ' ') + "1",
            file.substr(13, 38));
  EXPECT_EQ(saved, file.substr(51, 9));
  EXPECT_EQ("AAF", file.substr(60, 3));
  EXPECT_EQ("    0" + std::string(43, ' '), file.substr(64, 48));
  EXPECT_EQ("       0       0", file.substr(112, 16));
}

TEST(IndexSelection, RefusesNamesThatDoNotMakeOneFileHere) {
  // The names fail in different ways: an extension of their own, blanks only, a path with either
  // slash, a drive, a wildcard, a blank inside.
  for (const char* name : {"my.dsk", "   ", "a/b", "up\\x", "c:x", "a*", "x?", "my disk"}) {
    SCOPED_TRACE(name);
    ProgramHarness h;
    // Drive C inside the temporary tree, so that a name reaching it would
    // be seen there (and never touch the host's root).
    h.options.drives.push_back({'C', (h.Work().parent_path() / "c").string()});
    fs::create_directories(h.Work().parent_path() / "c");
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter}).Type(name).Keys({KeyEnter});
    h.terminal.Keys({KeyEnter, KeyEsc, KeyEsc});  // message, name prompt, list
    EXPECT_NO_THROW(EXPECT_EQ(0, h.Run()));
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, "Bad File Name entered"));
    // The search starts one level above the working directory, so it also covers the directory
    // that stands for drive C.
    EXPECT_TRUE(IndexFilesUnder(h.Work().parent_path()).empty());
  }
}

TEST(IndexSelection, AFileWithoutTheSignatureIsRefusedAndLeftUnchanged) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  // 300 bytes are more than the 128 of a header, so the file is refused for its contents and not
  // for its length.
  WriteOldFile(h.Work() / "JUNK.!21", std::string(300, 'x'));
  const FileState before = StateOf(h.Work() / "JUNK.!21");
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEsc});  // pick, message, list again
  EXPECT_EQ(0, h.Run());
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, "This is NOT an index input file"));
  EXPECT_TRUE(before == StateOf(h.Work() / "JUNK.!21"));
}

// In the second case VALID.!21 is the first entry and the new index the second; typing "valid"
// there opens the existing file instead of creating one. In the third the 50 stray bytes are not
// counted as a record, yet they must still be in the file afterwards.
TEST(IndexSelection, LeavingAnUnchangedIndexWritesNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyCode> keys;
    const char* status;  // the status box line of the main menu
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"picked from the list", IndexBytes(3), {KeyEnter},
       "    0 Volumes       3 Files        3 Records"},
      {"typed as a new name", IndexBytes(3), {KeyDown, KeyEnter, 'v', 'a', 'l', 'i', 'd', KeyEnter},
       "    0 Volumes       3 Files        3 Records"},
      {"a trailing partial record is ignored", IndexBytes(2, std::string(50, 'z')), {KeyEnter},
       "    0 Volumes       2 Files        2 Records"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    WriteOldFile(h.Work() / "VALID.!21", c.bytes);
    const FileState before = StateOf(h.Work() / "VALID.!21");
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    h.terminal.Keys({KeyEsc, KeyEsc});  // main menu, list
    EXPECT_EQ(0, h.Run());
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_TRUE(SomeScreenShows(h.terminal, 10, 20, "Reading File .. . . .  .  ."));
    // The setup screen is shown for a new index; an existing one goes straight to the main menu,
    // so two ESC are enough to end the run.
    EXPECT_FALSE(SomeScreenShows(h.terminal, 3, 22, "        [  S E T   U P  ]"));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 24, 11, c.status));
    EXPECT_TRUE(before == StateOf(h.Work() / "VALID.!21"));
    EXPECT_EQ(1u, IndexFilesUnder(h.Work()).size());
  }
}

TEST(IndexSelection, AFileShorterThanItsHeaderEndsTheRunAtPlaceOne) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  // 100 of the 128 header bytes remain. The signature, at offsets 1 to 12, is among them, so the
  // file passes that check and fails when the rest is read.
  WriteOldFile(h.Work() / "SHORT.!21", IndexBytes(0).substr(0, 100));
  const FileState before = StateOf(h.Work() / "SHORT.!21");
  h.terminal.Keys({KeyEnter, KeyEnter});  // pick, "Program ending"
  EXPECT_EQ(0, h.Run());
  EXPECT_TRUE(
      SomeScreenShows(h.terminal, 24, 10, " [Program Loc  1]    DOS error: Input past end  "));
  EXPECT_TRUE(before == StateOf(h.Work() / "SHORT.!21"));
}

// The file has 60 records for a table of 50. In the second case three Downs lead to the fourth
// menu item, the setup, where '2' changes the printer type. The change is needed: an unchanged
// index is not written anyway, so without it the test would say nothing about the partial load.
TEST(IndexSelection, AnIndexTooLargeForTheTableIsNeverWrittenBack) {
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
    const char* message;  // seen on the bottom row
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Esc at the warning ends the run", {KeyEnter, KeyEsc},
       "File won't fit in memory  -- [ESC] to Quit"},
      // Load the first 50 records, change the printer type in the setup,
      // leave the index.
      {"a changed part is not saved",
       {KeyEnter, KeyEnter, KeyDown, KeyDown, KeyDown, KeyEnter, KeyUp, '2', KeyEsc, KeyEsc,
        KeyEnter, KeyEsc},
       "Index loaded in part -- changes NOT saved"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    h.options.free_memory = 2000 + 384 * 25;  // a table of 50 records
    h.terminal.RecordScreens(true);
    WriteOldFile(h.Work() / "BIG.!21", IndexBytes(60));
    const FileState before = StateOf(h.Work() / "BIG.!21");
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    EXPECT_EQ(0, h.Run());
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, c.message));
    EXPECT_TRUE(before == StateOf(h.Work() / "BIG.!21"));
  }
}

}  // namespace
}  // namespace qb
