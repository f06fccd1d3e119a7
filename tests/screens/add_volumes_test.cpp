#include "screens/add_volumes.h"
#include "catalogue/catalogue.h"
#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "catalogue/volume_state.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "screens/setup_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dos/posix_host_fs.h"
#include "support/disk_images.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Answer N to the description question, take up the diskette in A:, Esc
// at the prompt for B:.
void AddOnce(ScriptedTerminal& t) { t.Keys({KeyEnter, KeyEnter, KeyEsc}); }

bool ScreenShowed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

TEST(AddVolumes, FirstReadingBuildsTheRecordsAndTheControlRecord) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DISK1");
  WriteFile(a / "README", "");
  WriteFile(a / "A.B", std::string(65536, 'x'));
  WriteFile(a / "AUTOEXEC.BAT", std::string(32768, 'x'));
  WriteFile(a / "DOCS" / "NOTES.TXT", "12345");
  WriteFile(a / "DOCS" / "SUB" / "X.DAT", "1");
  fs::create_directories(a / "EMPTY");
  SetDate(a / "README", 1993, 1, 5);
  SetDate(a / "A.B", 1993, 12, 25);
  SetDate(a / "AUTOEXEC.BAT", 2004, 3, 3);
  AddOnce(h.terminal);
  AddVolumes(p);

  struct Expect {
    const char* dir;
    const char* name;
    const char* ext;
    const char* date;  // "" when not checked
    const char* size;
  };
  // clang-format off
  const Expect expected[] = {
      {"", "A", "B", "12-25-93", "   65536"},
      {"", "AUTOEXEC", "BAT", " 3-03-04", "   32768"},
      {"", "README", "", " 1-05-93", "       0"},
      {"DOCS", "NOTES", "TXT", "", "       5"},
      {"DOCS\\SUB", "X", "DAT", "", "       1"},
  };
  // clang-format on
  ASSERT_EQ(p.index.RecordsInUse, 6);
  for (int i = 0; i < 5; ++i) {
    const Record& r = p.index.At(i + 1);
    const Expect& e = expected[i];
    EXPECT_EQ(r[fields::Mark.offset], MarkFile);
    EXPECT_EQ(ReadField(r, fields::Volume), "DISK1       ");
    EXPECT_EQ(Field(r, fields::Directory), e.dir) << e.name;
    EXPECT_EQ(Field(r, fields::FileName), e.name) << e.name;
    EXPECT_EQ(Field(r, fields::Ext), e.ext) << e.name;
    EXPECT_EQ(r[fields::PathCut.offset], ' ');
    EXPECT_EQ(Field(r, fields::Description), "");
    if (*e.date) {
      EXPECT_EQ(ReadField(r, fields::Date), e.date) << e.name;
    }
    EXPECT_EQ(ReadField(r, fields::Size), e.size) << e.name;
  }
  const Record& control = p.index.At(6);
  EXPECT_EQ(control[fields::Mark.offset], MarkControl);
  EXPECT_EQ(ReadField(control, fields::Directory),
            "~       5             3" + std::string(14, ' '));
  EXPECT_EQ(ReadField(control, fields::FileName), "~~~~~~~~ ");
  EXPECT_EQ(ReadField(control, fields::Ext), "~~~");
  EXPECT_EQ(Field(control, fields::Description), kControlDescription);
  EXPECT_EQ(ReadField(control, fields::UsedBytes), "   98310");
  EXPECT_EQ(p.index.FileRecordCount, 5);
  EXPECT_EQ(p.index.VolumeCount, 1);
  EXPECT_EQ(p.index.RecordsInFile, 6);
  EXPECT_TRUE(p.index.IndexChanged);
}

// A path of 37 characters after its backslash fits; one more is cut and
// marked, and is never matched on a re-read.
TEST(AddVolumes, CutsLongPathsAndMarksThem) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DEEP");
  const fs::path stem = a / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCCC" / "DDDDDDDD";
  WriteFile(stem / "E" / "FITS.TXT", "");
  WriteFile(stem / "EE" / "CUT.TXT", "");
  AddOnce(h.terminal);
  AddVolumes(p);

  const Record* fits = FindFile(p, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\E", "FITS", "TXT");
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ((*fits)[fields::PathCut.offset], ' ');
  const Record* cut = FindFile(p, "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\E", "CUT", "TXT");
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ((*cut)[fields::PathCut.offset], kPathCutMark);
}

TEST(AddVolumes, StopsAtTheNinthLevelAndReadsItsSiblings) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "LEVELS");
  fs::path dir = a;
  for (int level = 1; level <= 9; ++level) {
    dir /= "L" + std::to_string(level);
    WriteFile(dir / ("F" + std::to_string(level) + ".TXT"), "");
  }
  WriteFile(a / "L1" / "L2" / "L3" / "L4" / "L5" / "L6" / "L7" / "L8" / "M9" / "NOPE.TXT", "");
  WriteFile(a / "L1" / "ZZ" / "SIB.TXT", "");
  h.terminal.RecordScreens(true);
  AddOnce(h.terminal);
  AddVolumes(p);

  EXPECT_NE(FindFile(p, "L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8", "F8", "TXT"), nullptr);
  EXPECT_EQ(FindFile(p, "L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9", "F9", "TXT"), nullptr);
  EXPECT_NE(FindFile(p, "L1\\ZZ", "SIB", "TXT"), nullptr);
  EXPECT_EQ(p.index.FileRecordCount, 9);
  EXPECT_TRUE(ScreenShowed(h.terminal, 22, 15, "Ninth directory level not indexed.."));
  // Both ninth-level directories count among the directories.
  EXPECT_EQ(Field(p.index.At(10), fields::Directory), "~       9            11");
}

// Eight levels of full 8.3 directory names make a path of 104 characters,
// longer than a DOS path; the scan still reaches the bottom.
TEST(AddVolumes, ReadsEightLevelsOfFullLengthNames) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DEEP");
  fs::path dir = a;
  std::string dos_path;
  for (int level = 1; level <= 8; ++level) {
    const std::string name = "LEVEL00" + std::to_string(level) + ".DIR";
    dir /= name;
    dos_path += (dos_path.empty() ? "" : "\\") + name;
  }
  WriteFile(dir / "BOTTOM.TXT", "");
  AddOnce(h.terminal);
  AddVolumes(p);

  EXPECT_EQ(p.index.FileRecordCount, 1);
  const Record* bottom = FindFile(p, dos_path.substr(0, 37), "BOTTOM", "TXT");
  ASSERT_NE(bottom, nullptr);
  EXPECT_EQ((*bottom)[fields::PathCut.offset], kPathCutMark);
}

// The volume DISK1 is in the index with descriptions; the diskette now
// holds KEEP.TXT (grown), NEW.TXT, and a file under a cut path; OLD.TXT
// has gone.
TEST(AddVolumes, ReReadingKeepsDescriptionsAndDropsVanishedFiles) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DISK1");
  WriteFile(a / "KEEP.TXT", "grown");
  WriteFile(a / "NEW.TXT", "");
  const std::string long_dir = "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\E";
  WriteFile(a / "AAAAAAAA" / "BBBBBBBB" / "CCCCCCCC" / "DDDDDDDD" / "EE" / "CUT.TXT", "");
  Record cut_old = FileRecord("DISK1", long_dir, "CUT", "TXT", "lost on every reading");
  cut_old[fields::PathCut.offset] = kPathCutMark;
  LoadTable(p, 100,
            {FileRecord("DISK1", "", "KEEP", "TXT", "kept description"),
             FileRecord("DISK1", "", "OLD", "TXT", "vanished"), cut_old,
             FileRecord("OTHER", "", "KEEP", "TXT", "other volume"), ControlRecord("DISK1", 3),
             ControlRecord("OTHER", 1)});
  // Prompting on: only the new files are asked for.
  h.terminal.Keys({'y', KeyEnter, KeyEnter});
  h.terminal.Type("new one").Keys({KeyEnter});
  h.terminal.Type("cut again").Keys({KeyEnter});
  // Two described files are not read again (OLD.TXT and the cut path's
  // old record): the question, and ESC takes the new reading.
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEsc, KeyEsc});
  AddVolumes(p);
  EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "2 not read: [ENTER]-Keep old [ESC]-Take new"));

  EXPECT_EQ(Identities(p), (std::vector<std::string>{"DISK1||KEEP.TXT", "DISK1||NEW.TXT",
                                                     "DISK1|" + long_dir + "|CUT.TXT",
                                                     "OTHER||KEEP.TXT", "DISK1|~", "OTHER|~"}));
  const Record* keep = FindFile(p, "", "KEEP", "TXT");
  EXPECT_EQ(Field(*keep, fields::Description), "kept description");
  EXPECT_EQ(ReadField(*keep, fields::Size), "       5");
  EXPECT_EQ(Field(*FindFile(p, "", "NEW", "TXT"), fields::Description), "new one");
  EXPECT_EQ(Field(p.index.At(3), fields::Description), "cut again");
  EXPECT_EQ(Field(p.index.At(4), fields::Description), "other volume");
  EXPECT_EQ(ReadField(p.index.At(5), fields::Directory).substr(0, 9), "~       3");
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
}

// ESC at the first description prompt of a volume ends the prompts for
// the rest of it, subdirectories included; the next diskette of the same
// command is asked for again.
TEST(AddVolumes, EscAtADescriptionPromptEndsThePromptsForThatVolumeOnly) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "FIRST");
  WriteFile(h.DriveA() / "ONE.TXT", "");
  WriteFile(h.DriveA() / "TWO.TXT", "");
  WriteFile(h.DriveA() / "SUB" / "THREE.TXT", "");
  SetLabel(h.DriveB(), "SECOND");
  WriteFile(h.DriveB() / "B.TXT", "");
  h.terminal.Keys({'y', KeyEnter, KeyEnter, KeyEsc});        // ... drive A, ESC at ONE.TXT
  h.terminal.Keys({KeyEnter}).Type("bee").Keys({KeyEnter});  // drive B, B.TXT
  h.terminal.Keys({KeyEsc});                                 // drive A again
  AddVolumes(p);
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  for (const char* name : {"ONE", "TWO"}) {
    EXPECT_EQ(Field(*FindFile(p, "", name, "TXT"), fields::Description), "") << name;
  }
  EXPECT_EQ(Field(*FindFile(p, "SUB", "THREE", "TXT"), fields::Description), "");
  EXPECT_EQ(Field(*FindFile(p, "", "B", "TXT"), fields::Description), "bee");
}

// The same diskette twice in one command (both setup drives are A:): the
// second reading updates the first in place; one control record remains.
// The prompts alternate between rows 10 and 18.
TEST(AddVolumes, ReadingTheSameDisketteTwiceLeavesOneVolume) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  p.index.setup.Drive2 = 'A';
  SetLabel(h.DriveA(), "TWICE");
  WriteFile(h.DriveA() / "ONE.TXT", "");
  WriteFile(h.DriveA() / "DIR" / "TWO.TXT", "");
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);

  EXPECT_EQ(Identities(p),
            (std::vector<std::string>{"TWICE||ONE.TXT", "TWICE|DIR|TWO.TXT", "TWICE|~"}));
  EXPECT_EQ(p.index.VolumeCount, 1);
  std::vector<int> prompt_rows;
  for (const Screen& s : h.terminal.Screens()) {
    for (int row : {10, 18}) {
      if (s.Text(row, 5, 21) == " Place disk in drive " && s.Text(row, 30, 1) == "A") {
        if (prompt_rows.empty() || prompt_rows.back() != row) prompt_rows.push_back(row);
      }
    }
  }
  EXPECT_EQ(prompt_rows, (std::vector<int>{10, 18, 10}));
}

TEST(AddVolumes, AnEmptyDisketteGetsAControlRecordOnly) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "EMPTY");
  LoadTable(p, 100, {FileRecord("ZED", "", "F", ""), ControlRecord("ZED", 1)});
  AddOnce(h.terminal);
  AddVolumes(p);
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"ZED||F.", "EMPTY|~", "ZED|~"}));
  EXPECT_EQ(Field(p.index.At(2), fields::Directory), "~       0             0");
}

// Esc at the first prompt reads nothing and does not even tidy the table.
TEST(AddVolumes, EscAtTheFirstPromptChangesNothing) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "DISK1");
  WriteFile(h.DriveA() / "F.TXT", "");
  LoadTable(p, 100, {ControlRecord("ZED"), FileRecord("ZED", "", "F", "")});  // not in order
  const auto before = p.index.RecordTable;
  h.terminal.Keys({KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(p.index.RecordTable, before);
  EXPECT_FALSE(p.index.IndexChanged);
}

TEST(AddVolumes, F7ShellsOutAndThenAsksForTheOtherDrive) {
  ProgramHarness h;
  h.options.environment["COMSPEC"] = "/bin/true";
  Session& p = BuildForAdding(h);
  h.terminal.Keys({KeyEnter, KeyF7, KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(h.terminal.suspends(), 1);
  EXPECT_EQ(h.terminal.Text(18, 27, 7), "\xB3  B  \xB3");
  EXPECT_EQ(h.terminal.Text(24, 17, 7), "Volumes");  // the status box is back
  EXPECT_FALSE(p.index.IndexChanged);
}

// A fixed drive is read once per command, root files marked as such,
// under whatever label it has (none here).
TEST(AddVolumes, HardDiskModeReadsOneDriveOnce) {
  ProgramHarness h;
  TempDir disk;
  h.options.drives.push_back({'E', disk.path().string()});
  Session& p = BuildForAdding(h);
  p.index.setup.Drive1 = 'E';
  p.index.setup.HardDiskMode = true;
  WriteFile(disk.path() / "ROOT.TXT", "");
  WriteFile(disk.path() / "SRC" / "MAIN.C", "");
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter, KeyEnter});
  AddVolumes(p);
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"|.. (root)|ROOT.TXT", "|SRC|MAIN.C", "|~"}));
  EXPECT_TRUE(ScreenShowed(h.terminal, 10, 5, "Hit [ENTER] for ...."));
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
}

// A slow disk: the screen is shown while the scan runs, with the drive
// being read and each directory's path as it is reached, though no key is
// read until the volume is done.
TEST(AddVolumes, ShowsTheProgressWhileASlowDiskIsRead) {
  PosixHostFs real;
  FaultFs host{real};
  ProgramHarness h(&host);
  Session& p = BuildForAdding(h);
  p.index.setup.HardDiskMode = true;
  const fs::path a = h.DriveA();
  SetLabel(a, "SLOW");
  for (const char* dir : {"ONE", "TWO", "THREE"}) WriteFile(a / dir / "F.TXT", "");
  // Each listing takes a good deal longer than the screen is kept back.
  host.on_list = [](const std::string&) {
    const auto until = std::chrono::steady_clock::now() + 3 * Console::kProgressInterval;
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter, KeyEnter});  // no descriptions, drive A (the only one)
  AddVolumes(p);
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  for (const char* path : {"\\ONE ", "\\THREE ", "\\TWO "}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(ScreenShowed(h.terminal, 21, 11, path));
  }
  EXPECT_TRUE(ScreenShowed(h.terminal, 15, 35, "Reading Drive A:"));
}

TEST(AddVolumes, EndsAtTheVolumeLimit) {
  struct Case {
    const char* what;
    int volumes_before;
    bool reread;     // the diskette is one of the volumes already there
    bool hard_disk;  // a fixed drive, read once without the limit test
    std::vector<KeyCode> keys;
    int volumes_after;
    bool message;
  };
  // clang-format off
  const Case cases[] = {
      {"99: one more is added, then the limit ends the command", 99, false, false,
       {KeyEnter, KeyEnter, KeyEnter}, 100, true},
      {"100: no diskette is taken up at all", 100, false, false, {KeyEnter}, 100, true},
      // A volume read again is not one more: the command goes on.
      {"99 and one of them read again", 99, true, false, {KeyEnter, KeyEnter, KeyEsc},
       99, false},
      {"99 and a fixed drive", 99, false, true, {KeyEnter, KeyEnter}, 100, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    ProgramHarness h;
    TempDir disk;
    if (c.hard_disk) h.options.drives.push_back({'E', disk.path().string()});
    Session& p = BuildForAdding(h);
    std::vector<Record> records;
    for (int v = 0; v < c.volumes_before; ++v) {
      const bool known = c.reread && v == 0;
      records.push_back(ControlRecord(known ? "NEWONE" : "V" + std::to_string(1000 + v)));
    }
    LoadTable(p, 300, records);
    if (c.hard_disk) {
      p.index.setup.Drive1 = 'E';
      p.index.setup.HardDiskMode = true;
    }
    SetLabel(c.hard_disk ? disk.path() : h.DriveA(), "NEWONE");
    h.terminal.RecordScreens(true);
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    AddVolumes(p);
    EXPECT_EQ(p.index.VolumeCount, c.volumes_after) << c.what;
    EXPECT_EQ(ScreenShowed(h.terminal, 25, 10, "Ending adds: Volume Limit Reached"), c.message)
        << c.what;
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.what;
  }
}

// A table that cannot take a directory's files: nothing of the reading
// stays. A new volume is not indexed; a volume read again keeps what it
// had, descriptions included. A directory whose files leave just room for
// the control record is read.
TEST(AddVolumes, AFullTableLeavesNoPartOfTheVolume) {
  struct Case {
    bool known;
    int capacity;
    bool fits;
  };
  // A new volume: DIR's 8 files come when 3 records are in use, and need
  // 8 + 3 + 2 spare = 13 places.
  const Case cases[] = {{false, 12, false}, {true, 12, false}, {false, 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "known " << c.known << ", capacity " << c.capacity);
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    SetLabel(h.DriveA(), "BIG");
    WriteFile(h.DriveA() / "ROOT.TXT", "");
    for (int i = 0; i < 8; ++i) WriteFile(h.DriveA() / "DIR" / ("F" + std::to_string(i)), "");
    std::vector<Record> records = {FileRecord("A", "", "X", ""), ControlRecord("A")};
    if (c.known) {
      records.insert(records.begin() + 1, FileRecord("BIG", "", "ROOT", "TXT", "precious"));
      records.push_back(ControlRecord("BIG", 1));
    }
    LoadTable(p, c.capacity, records);
    const std::vector<std::string> before = Identities(p);
    h.terminal.RecordScreens(true);
    // Question, drive A, then "File is full." or the prompt for B.
    h.terminal.Keys({KeyEnter, KeyEnter, c.fits ? KeyEsc : KeyEnter});
    AddVolumes(p);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u);
    EXPECT_EQ(ScreenShowed(h.terminal, 25, 10, "File is full."), !c.fits);
    if (c.fits) {
      EXPECT_EQ(p.index.RecordsInUse, c.capacity - 1);
      EXPECT_EQ(p.index.VolumeCount, 2);
      EXPECT_EQ(Field(p.index.At(p.index.RecordsInUse), fields::Directory).substr(0, 9),
                "~       9");
      continue;
    }
    EXPECT_EQ(Identities(p), before);
    if (c.known) {
      EXPECT_EQ(Field(p.index.At(2), fields::Description), "precious");
    }
    EXPECT_EQ(h.terminal.Text(23, 10, 31), "Current diskette is NOT indexed");
  }
}

// Disk images stacked in one drive: each key at "Place disk in drive A:"
// puts the next one in and its file name shows below "Reading Drive"; one
// that cannot be read goes at "Remove this disk and try another"; once all
// were used the drive is not ready, and ESC there ends the adding.
TEST(AddVolumes, StackOfImagesInOneDrive) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mlabel", "fsck.fat");
  ProgramHarness h;
  const fs::path folder = h.Work().parent_path() / "floppies";
  const fs::path tree = h.Work().parent_path() / "tree";
  MakeSampleTree(tree);
  MakeFatImage(folder / "disk1.img", 12, "FIRST", tree);
  WriteFile(folder / "disk2.img", std::string(4096, 'x'));
  MakeFatImage(folder / "disk3.img", 12, "", tree);
  h.options.drives[0] = {'A', (folder / "*.img").string()};
  Session& p = BuildForAdding(h);
  p.index.setup.Drive2 = 'A';
  p.index.setup.LabelStarter = "STACK";
  h.terminal.RecordScreens(true);
  // No descriptions; disk1 read; disk2 fails, its two messages, and disk3
  // is read in its place; the fourth disk asked for is not there.
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);

  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  EXPECT_EQ(p.index.VolumeCount, 2);
  for (const char* shown :
       {"Image in A: disk1.img", "Image in A: disk2.img", "Image in A: disk3.img"}) {
    EXPECT_TRUE(ScreenShowed(h.terminal, 16, 35, shown)) << shown;
  }
  auto message_shown = [&](std::string_view text) {
    for (const Screen& s : h.terminal.Screens()) {
      if (s.Text(25, 1, kScreenColumns).find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(message_shown("Device I/O error - probably not formatted"));
  EXPECT_TRUE(message_shown("Remove this disk and try another"));
  EXPECT_TRUE(message_shown("Drive not ready"));
  // The unlabelled image got its label written into it, as DOS writes one.
  const ToolRun label = RunTool("mlabel -s -i " + Quoted(folder / "disk3.img") + " ::");
  EXPECT_NE(label.output.find("STACK001"), std::string::npos) << label.output;
  EXPECT_EQ(RunTool("fsck.fat -n " + Quoted(folder / "disk3.img")).status, 0);
  EXPECT_EQ(ReadFile(folder / "disk2.img"), std::string(4096, 'x'));
  // Each volume's files are in the index under its label.
  int first = 0;
  int third = 0;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    const std::string volume = ReadField(p.index.At(i), fields::Volume);
    first += volume.starts_with("FIRST");
    third += volume.starts_with("STACK001");
  }
  EXPECT_EQ(first, 4);  // three files and the control record
  EXPECT_EQ(third, 4);
}

// A stack on a letter after B is a drive of removable disks: the setup
// asks for drive 2 and the labelling as for diskettes, and the add screen
// asks for each disk in turn with the diskette prompt.
TEST(AddVolumes, StackOnALetterAfterBIsADisketteDrive) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  ProgramHarness h;
  const fs::path folder = h.Work().parent_path() / "images";
  const fs::path tree = h.Work().parent_path() / "tree";
  MakeSampleTree(tree);
  MakeFatImage(folder / "disk1.img", 12, "FIRST", tree);
  MakeFatImage(folder / "disk2.img", 12, "SECOND", tree);
  h.options.drives.push_back({'E', (folder / "*.img").string()});
  Session& p = BuildForAdding(h);
  p.index.setup.AutoLabel = false;
  p.index.setup.LabelMode = 'M';
  // Setup: drive 1 E, drive 2 E, print to the file, manual labels.
  h.terminal.Keys({'e', 'e', 'f', 'm', KeyEsc});
  RunSetup(p);
  EXPECT_EQ('E', p.index.setup.Drive2);
  EXPECT_FALSE(p.index.setup.HardDiskMode);

  h.terminal.RecordScreens(true);
  // No descriptions; each disk taken up and its label kept; ESC at the
  // third prompt.
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  EXPECT_EQ(p.index.VolumeCount, 2);
  for (int row : {10, 18}) {
    EXPECT_TRUE(ScreenShowed(h.terminal, row, 5, " Place disk in drive ")) << row;
    EXPECT_TRUE(ScreenShowed(h.terminal, row, 28, "  E  ")) << row;
  }
  EXPECT_FALSE(ScreenShowed(h.terminal, 10, 5, "Hit [ENTER] for"));
  for (const char* shown : {"Image in E: disk1.img", "Image in E: disk2.img"}) {
    EXPECT_TRUE(ScreenShowed(h.terminal, 16, 35, shown)) << shown;
  }
}

// An image that may not be written is a write-protected diskette: its new
// label is refused with the labelling screen's options, and SPACE reads it
// without one.
TEST(AddVolumes, ReadOnlyImageGivesTheWriteProtectedOptions) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  PosixHostFs real;
  FaultFs host{real};
  ProgramHarness h(&host);
  const fs::path tree = h.Work().parent_path() / "tree";
  const fs::path image = h.Work().parent_path() / "locked.img";
  MakeSampleTree(tree);
  MakeFatImage(image, 12, "", tree);
  const std::string before = ReadFile(image);
  // The image is opened twice for reading (to tell what it holds), then
  // for writing the label: that open is refused.
  host.Add({HostCall::kOpen, 3, EACCES, false, image.string()});
  h.options.drives[0] = {'A', image.string()};
  Session& p = BuildForAdding(h);
  p.index.setup.LabelStarter = "LOCKED";
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, ' ', KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  bool options = false;
  bool message = false;
  for (const Screen& s : h.terminal.Screens()) {
    options |= s.Text(22, 10, 47) == "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ";
    message |= s.Text(25, 1, kScreenColumns).find("Write protect violation  -  Options follow") !=
               std::string::npos;
  }
  EXPECT_TRUE(options);
  EXPECT_TRUE(message);
  EXPECT_EQ(p.index.VolumeCount, 1);
  EXPECT_EQ(ReadFile(image), before);
}

// A reading again that would drop a described file asks first: ENTER
// keeps the old records of the files not read, ESC takes the new reading.
// Either way the adding goes on to the next disk.
TEST(AddVolumes, ReadingFewerFilesAsksBeforeDroppingDescriptions) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "taken");
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    SetLabel(h.DriveA(), "DISK1");
    WriteFile(h.DriveA() / "KEEP.TXT", "k");
    LoadTable(p, 100,
              {FileRecord("DISK1", "", "KEEP", "TXT", "still there"),
               FileRecord("DISK1", "", "GONE", "TXT", "not read now"), ControlRecord("DISK1", 2)});
    h.terminal.RecordScreens(true);
    // The question's answer, then ESC at the prompt for drive B.
    h.terminal.Keys({KeyEnter, KeyEnter, keep ? KeyEnter : KeyEsc, KeyEsc});
    AddVolumes(p);
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "1 not read: [ENTER]-Keep old [ESC]-Take new"));
    EXPECT_TRUE(ScreenShowed(h.terminal, 18, 5, " Place disk in drive "));
    const Record* gone = FindFile(p, "", "GONE", "TXT");
    ASSERT_EQ(keep, gone != nullptr);
    if (keep) {
      EXPECT_EQ("not read now", Field(*gone, fields::Description));
    }
    EXPECT_EQ(keep ? 2 : 1, p.index.FileRecordCount);
    EXPECT_EQ(1, p.index.VolumeCount);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  }
}

// ESC while a disk is read stops the reading with the volume as it was;
// a disk image whose directories make a web is read once per directory,
// never once per path, and stops at ESC as any other. After the stop, the
// next disk's reading starts on a screen without the last "Finish" line.
TEST(AddVolumes, EscStopsTheReadingAndAWebOfDirectoriesIsReadOnce) {
  if (RunTool("command -v mkfs.fat mmd mcopy >/dev/null").status != 0) {
    GTEST_SKIP() << "mkfs.fat, mmd or mcopy is not installed";
  }
  TempDir images;
  const fs::path web = images.path() / "web.img";
  MakeFatWebImage(web, 4, 16);
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "ESC" : "read whole");
    ProgramHarness h;
    h.options.drives.push_back({'E', web.string()});
    Session& p = BuildForAdding(h);
    p.index.setup.Drive1 = 'E';
    p.index.setup.Drive2 = 'E';
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter});
    if (escape) {
      h.terminal.TypeAhead({KeyEsc}).Keys({KeyEnter});
    } else {
      h.terminal.Keys({KeyEsc});
    }
    AddVolumes(p);
    if (escape) {
      EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Reading stopped: the volume is as it was"));
      EXPECT_EQ(0, p.index.VolumeCount);
      EXPECT_EQ(0, p.index.RecordsInUse);
    } else {
      ASSERT_EQ(1, p.index.VolumeCount);
      EXPECT_EQ(1, p.index.FileRecordCount);
      // Each level's 16 entries count as directories; only one of each is read.
      EXPECT_EQ("~       1            64",
                ReadField(p.index.At(p.index.RecordsInUse), fields::Directory).substr(0, 23));
    }
    EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  }
}

// ESC pressed while the free space of an image is counted, after its
// files are read, stops the count and the reading with the volume as it
// was; without it the volume is kept with its free space.
TEST(AddVolumes, EscDuringTheFreeSpaceCountLeavesTheVolumeAsItWas) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "ESC" : "counted");
    PosixHostFs host;
    ProgramHarness h(&host);
    const fs::path tree = h.Work().parent_path() / "tree";
    const fs::path image = h.Work().parent_path() / "big.img";
    MakeSampleTree(tree);
    MakeFatImage(image, 32, "BIG", tree);
    h.options.drives[0] = {'A', image.string()};
    Session& p = BuildForAdding(h);
    p.index.setup.Drive2 = 'A';
    // Asked only by the count inside the image: ESC arrives once the
    // files are read, and then the key for the message.
    int asked = 0;
    host.stop_check = [&] {
      if (escape && asked++ == 0) h.terminal.TypeAhead({KeyEsc}).Keys({KeyEnter});
      return false;
    };
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter});
    if (!escape) h.terminal.Keys({KeyEsc});
    AddVolumes(p);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u);
    if (escape) {
      EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Reading stopped: the volume is as it was"));
      EXPECT_EQ(0, p.index.VolumeCount);
      EXPECT_EQ(0, p.index.RecordsInUse);
    } else {
      ASSERT_EQ(1, p.index.VolumeCount);
      const std::string free = ReadField(p.index.At(p.index.RecordsInUse), fields::FreeBytes);
      EXPECT_NE(std::string::npos, free.find_first_of("123456789")) << free;
    }
  }
}

// The "Finish" line of a volume goes when the next disk is taken up, so it
// never stands above a disk that cannot be read.
TEST(AddVolumes, TheLastFinishLineGoesWithItsDisk) {
  TempDir images;
  WriteFile(images.path() / "broken.img", std::string(5000, 'x'));
  ProgramHarness h;
  // A stack in drive A: the harness's directory, then an image that
  // cannot be read.
  h.options.drives.push_back({'A', (images.path() / "broken.img").string()});
  Session& p = BuildForAdding(h);
  p.index.setup.Drive2 = 'A';
  SetLabel(h.DriveA(), "DISK1");
  WriteFile(h.DriveA() / "ONE.TXT", "1");
  h.terminal.RecordScreens(true);
  // The second disk cannot be read: its two messages, then ESC at "Drive
  // not ready" when no disk is left.
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  ASSERT_TRUE(ScreenShowed(h.terminal, 15, 35, " Finish "));
  bool asked = false;
  for (const Screen& screen : h.terminal.Screens()) {
    if (screen.Text(25, 10, 32) != "Remove this disk and try another") continue;
    asked = true;
    EXPECT_EQ(std::string(46, ' '), screen.Text(15, 35, 46)) << screen.Dump();
  }
  EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace qb::testing

namespace qb::testing {
namespace {

// --archives and --descriptions on the add screen: a damaged archive is
// named on the message line while the reading goes on, members are files
// under the archive's path, and a found description stands in the
// prompt's field, taken with ENTER.
TEST(AddVolumes, ArchivesAndFoundDescriptions) {
  ProgramHarness h;
  h.options.archives = true;
  h.options.descriptions = true;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DISK1");
  const fs::path work = h.DriveB() / ".." / "work";
  WriteFile(work / "FILE_ID.DIZ", "Good game\r\n");
  WriteFile(work / "GAME.EXE", std::string(4000, 'g'));
  ASSERT_EQ(0, std::system(("cd '" + work.string() +
                            "' && zip -q -0 GOOD.ZIP FILE_ID.DIZ GAME.EXE >/dev/null 2>&1")
                               .c_str()));
  const std::string zip = ReadFile(work / "GOOD.ZIP");
  WriteFile(a / "GOOD.ZIP", zip);
  WriteFile(a / "BAD.ZIP", zip.substr(0, 2000));
  WriteFile(a / "DESCRIPT.ION", "one.txt First one\r\n");
  WriteFile(a / "ONE.TXT", "1");
  h.terminal.RecordScreens(true);
  // Y to the question, drive A, ENTER at BAD.ZIP, DESCRIPT.ION, GOOD.ZIP and
  // ONE.TXT, ESC at the first member; ESC at drive B.
  h.terminal.Keys(
      {'y', KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);

  EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Damaged archive, read in part: \\BAD.ZIP"));
  EXPECT_TRUE(ScreenShowed(h.terminal, 20, 10, "First one"));
  EXPECT_EQ(Field(*FindFile(p, "", "ONE", "TXT"), fields::Description), "First one");
  EXPECT_EQ(Field(*FindFile(p, "", "GOOD", "ZIP"), fields::Description), "Good game");
  ASSERT_NE(FindFile(p, "GOOD.ZIP", "GAME", "EXE"), nullptr);
  EXPECT_EQ(Field(*FindFile(p, "GOOD.ZIP", "GAME", "EXE"), fields::Size), "    4000");
  EXPECT_NE(FindFile(p, "BAD.ZIP", "FILE_ID", "DIZ"), nullptr);
}

// The status box counts a volume read again once, with its files once,
// while the adding goes on.
TEST(AddVolumes, TheStatusBoxCountsAVolumeReadAgainOnce) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  p.index.setup.Drive2 = 'A';
  SetLabel(h.DriveA(), "DISK1");
  WriteFile(h.DriveA() / "ONE.TXT", "1");
  WriteFile(h.DriveA() / "TWO.TXT", "2");
  h.terminal.RecordScreens(true);
  // The same disk three times, then ESC.
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  ASSERT_GE(h.terminal.Screens().size(), 3u);
  for (const Screen& screen : h.terminal.Screens()) {
    const std::string box = screen.RowText(24);
    if (box.find("Volumes") == std::string::npos || box.find(" 0 Volumes") != std::string::npos) {
      continue;
    }
    EXPECT_NE(std::string::npos, box.find(" 1 Volumes ")) << box;
    EXPECT_NE(std::string::npos, box.find(" 2 Files ")) << box;
  }
  EXPECT_EQ(1, p.index.VolumeCount);
  EXPECT_EQ(2, p.index.FileRecordCount);
}

// CDs of one label in a stack: the same label on another disk is asked
// about and answered each way; a disk read before is read again as
// itself without a question.
TEST(AddVolumes, AnotherDiskOfALabelInTheIndexIsAskedAbout) {
  QB_NEEDS_TOOLS("xorriso");
  ProgramHarness h;
  const fs::path folder = h.Work().parent_path() / "cds";
  const char* dates[] = {"2001010112000000", "2002020212000000", "2003030312000000",
                         "2004040412000000"};
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "cd" + std::to_string(n);
    WriteFile(folder / name / (name + ".TXT"), name);
    const ToolRun made = RunTool(
        "xorriso -as mkisofs -quiet -V ISOIMAGE --modification-date=" + std::string(dates[n - 1]) +
        " -o " + Quoted(folder / (name + ".iso")) + " " + Quoted(folder / name) + " 2>&1");
    ASSERT_EQ(0, made.status) << made.output;
  }
  h.options.drives.clear();
  for (const char* name : {"cd1", "cd2", "cd3", "cd4", "cd2", "cd3"}) {
    h.options.drives.push_back({'A', (folder / (std::string(name) + ".iso")).string()});
  }
  Session& p = BuildForAdding(h);
  p.index.setup.Drive2 = 'A';
  p.index.setup.LabelStarter = "CD";
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter,                 // no descriptions
                   KeyEnter,                 // cd1: ISOIMAGE
                   KeyEnter, KeyEnter, 'r',  // cd2: read in place of cd1
                   KeyEnter, KeyEnter, 'l',  // cd3: the next automatic label,
                   KeyEnter, KeySpace,       // which a CD cannot take
                   KeyEnter, KeyEnter, 's',  // cd4: skipped
                   KeyEnter,                 // cd2 again: a reading again
                   KeyEnter,                 // cd3 again: CD001 without a word
                   KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  const bool asked =
      std::any_of(h.terminal.Screens().begin(), h.terminal.Screens().end(), [](const Screen& s) {
        return s.Text(25, 1, kScreenColumns).find("Another disk has this label in the index") !=
               std::string::npos;
      });
  EXPECT_TRUE(asked);
  EXPECT_TRUE(ScreenShowed(h.terminal, 22, 10,
                           "[R]-Read in its place   [L]-Other label   [S]-skip   [ESC]-Quit"));
  std::vector<std::string> files;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    const Record& r = p.index.At(i);
    if (r[fields::Mark.offset] != MarkFile) continue;
    files.push_back(Field(r, fields::Volume) + " " + Field(r, fields::FileName));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"CD001 CD3", "ISOIMAGE CD2"}), files);
  EXPECT_EQ(p.index.VolumeCount, 2);
  EXPECT_EQ(p.index.LabelCounter, 1);

  // ESC at the question stops adding; nothing of that disk is read.
  ProgramHarness again;
  again.options.drives = {{'A', (folder / "cd1.iso").string()},
                          {'A', (folder / "cd4.iso").string()}};
  Session& q = BuildForAdding(again);
  q.index.setup.Drive2 = 'A';
  again.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(q);
  EXPECT_EQ(again.terminal.KeysLeft(), 0u);
  EXPECT_EQ(q.index.VolumeCount, 1);
}

}  // namespace
}  // namespace qb::testing

namespace qb::testing {
namespace {

// --hash on the screen: the volume's files hashed at its reading, the
// progress line on row 22, the hashes kept in the store for the save.
TEST(AddVolumesWithHashes, HashesTheFilesAndShowsTheProgress) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  p.volumes.HashFiles = true;
  const fs::path a = h.DriveA();
  SetLabel(a, "DISK1");
  WriteFile(a / "HELLO.TXT", "hello\n");
  WriteFile(a / "DOCS" / "EMPTY.TXT", "");
  h.terminal.RecordScreens(true);
  AddOnce(h.terminal);
  AddVolumes(p);

  EXPECT_TRUE(ScreenShowed(h.terminal, 22, 10, "Hashing: 0.0 of 0.0 MB hashed, 100%"));
  ASSERT_EQ(2u, p.index.Hashes.Size());
  for (int i = 1; i <= 2; ++i) {
    const FileHashes* kept = p.index.Hashes.Find(HashKey(p.index.At(i), p.index.HostNames.At(i)));
    ASSERT_NE(nullptr, kept);
    // md5sum and sha1sum of the two files.
    EXPECT_EQ(i == 1 ? "b1946ac92492d2347c6235b4d2611184" : "d41d8cd98f00b204e9800998ecf8427e",
              HexText(kept->md5));
    EXPECT_EQ(i == 1 ? "f572d396fae9206628714fb2ce00f72e94f2258f"
                     : "da39a3ee5e6b4b0d3255bfef95601890afd80709",
              HexText(kept->sha1));
  }
}

}  // namespace
}  // namespace qb::testing
