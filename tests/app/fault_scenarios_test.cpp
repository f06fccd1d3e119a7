// Whole runs of the program on a host that fails where a test says: a disk
// that fills while the index is saved, a diskette that breaks or vanishes
// while it is read, a label that cannot be written. In every case the index
// file that is left afterwards holds exactly what it should: nothing of a
// half-read volume, nothing lost of what was there before.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/name_index.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/host_fs.h"
#include "dos/posix_host_fs.h"
#include "screens/session.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexName = "DISKS.!21";

std::string Bytes(const Record& r) {
  return std::string(reinterpret_cast<const char*>(r.data()), kRecordLength);
}

bool Showed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

// A FaultFs whose drive root can vanish: listing a directory whose path
// ends with the given tail removes the whole drive first, as a diskette
// pulled out in the middle of a reading.
class VanishingFs : public FaultFs {
 public:
  using FaultFs::FaultFs;
  fs::path root;
  std::string vanish_at;
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override {
    if (!vanish_at.empty() && path.size() >= vanish_at.size() &&
        path.compare(path.size() - vanish_at.size(), vanish_at.size(), vanish_at) == 0) {
      std::error_code ec;
      fs::remove_all(root, ec);
    }
    return FaultFs::ListDirectory(path, out);
  }
};

// A run over an index DISKS.!21 of drives A and B with automatic labelling
// (starter ARCHIVE, counter 6), so that a labelled diskette is read without
// an entry and an unlabelled one gets ARCHIVE007.
struct Scenario {
  PosixHostFs real;
  VanishingFs host{real};
  ProgramHarness h{&host};

  Scenario() {
    h.terminal.RecordScreens(true);
    host.root = h.DriveA();
  }

  fs::path Index() const { return h.Work() / kIndexName; }

  // The index file: a header and the records, which must be in the
  // standing order (file records, then control records, by volume).
  void WriteIndex(const std::vector<Record>& records) {
    Record header{};
    BuildNewHeader(header, "TESTPC  ", DosDate{1994, 1, 5});
    StoreField(header, fields::LabelMode, "A");
    StoreField(header, fields::LabelStarter, "ARCHIVE");
    StoreField(header, fields::Drive2, "B");
    int files = 0;
    for (const Record& r : records) files += r[fields::Mark.offset] == MarkFile ? 1 : 0;
    StoreField(header, fields::FileCountText, FormatCount(files, 5));
    StoreField(header, fields::LabelCounterText, FormatNumber8(6));
    std::string bytes = Bytes(header);
    for (const Record& r : records) bytes += Bytes(r);
    WriteFile(Index(), bytes);
  }

  // Keys from the start to the reading of drive A: the index is the first
  // name of the list, Add Volume the second entry of the main menu,
  // descriptions are not prompted for, and the diskette is in drive A.
  void ReadDriveA() { h.terminal.Keys({KeyEnter, KeyDown, KeyEnter, KeyEnter, KeyEnter}); }
  // Keys that stop adding at the prompt for drive B, quit the index (which
  // saves it) and end the run at the index list.
  void StopAtDriveBAndQuit() { h.terminal.Keys({KeyEsc, KeyEsc, KeyEsc}); }

  int Run() { return h.Run(); }

  // The records of the index file after its header.
  std::string SavedRecords() const { return ReadFile(Index()).substr(kRecordLength); }
  std::string SavedHeaderField(FieldSpec field) const {
    return ReadFile(Index()).substr(static_cast<std::size_t>(field.offset),
                                    static_cast<std::size_t>(field.width));
  }
};

std::string Records(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes += Bytes(r);
  return bytes;
}

// The control record the add command appends: its PathCut keeps what the
// free table element held, a 0x00 byte.
Record AddedControlRecord(std::string_view label, int files) {
  Record r = ControlRecord(label, files);
  r[fields::PathCut.offset] = 0x00;
  return r;
}

// One volume, OLDVOL, already in the index.
std::vector<Record> OldIndex() {
  return {FileRecord("OLDVOL", "", "KEEP", "TXT", "precious words"), ControlRecord("OLDVOL", 1)};
}

TEST(FaultScenarios, DiskFullWhileSavingRetriesOrKeepsTheOldIndex) {
  struct Case {
    const char* what;
    bool persistent;  // every write fails, else the first only
    KeyCode answer;   // at "Disk is full [ENTER] to try again, [ESC] to Quit"
    bool saved;
  } cases[] = {
      {"Esc gives up", true, KeyEsc, false},
      {"Enter tries again", false, KeyEnter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.WriteIndex(OldIndex());
    const std::string before = ReadFile(s.Index());
    SetLabel(s.h.DriveA(), "NEWVOL");
    WriteFile(s.h.DriveA() / "NEW.TXT", "four");
    // Nothing but the save writes in the work directory during this run.
    s.host.Add({HostCall::kWrite, 1, ENOSPC, c.persistent, s.h.Work().string()});
    s.ReadDriveA();
    s.h.terminal.Keys({KeyEsc, KeyEsc, c.answer, KeyEsc});  // drive B, quit, the answer, end

    // Changes given up never end the run with status 0.
    EXPECT_EQ(c.saved ? 0 : 1, s.Run());
    EXPECT_EQ(0u, s.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(s.h.terminal, 25, 10, "Disk is full [ENTER] to try again, [ESC] to Quit"));
    // After the answer the index list comes back, whichever it was.
    EXPECT_TRUE(Showed(s.h.terminal, 5, 25, "Select Index File to Activate..."));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(s.h.Work())) left.push_back(e.path().filename());
    // The host names are written with the index, or not at all.
    std::vector<std::string> expected_files{std::string(kIndexName)};
    if (c.saved) {
      expected_files.push_back(CompanionFileName(kIndexName));
      expected_files.push_back(NameIndexFileName(kIndexName));
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(expected_files, left);
    if (c.saved) {
      const std::vector<Record> expected = {
          FileRecord("NEWVOL", "", "NEW", "TXT"),
          FileRecord("OLDVOL", "", "KEEP", "TXT", "precious words"),
          AddedControlRecord("NEWVOL", 1), ControlRecord("OLDVOL", 1)};
      const std::string saved = s.SavedRecords();
      ASSERT_EQ(saved.size(), 4 * kRecordLength);
      // The new file's date and sizes come from the host; the rest is known.
      EXPECT_EQ(saved.substr(0, 112), Bytes(expected[0]).substr(0, 112));
      EXPECT_EQ(saved.substr(128, 128), Bytes(expected[1]));
      EXPECT_EQ(saved.substr(256, 112), Bytes(expected[2]).substr(0, 112));
      EXPECT_EQ(saved.substr(384, 128), Bytes(expected[3]));
    } else {
      EXPECT_EQ(before, ReadFile(s.Index()));
    }
  }
}

// A diskette that fails while it is read is not indexed at all; one that
// was in the index before keeps its old records exactly. The index that is
// saved afterwards holds the records it held before, byte for byte.
TEST(FaultScenarios, AFailedReadingLeavesNoTraceInTheSavedIndex) {
  struct Case {
    const char* what;
    bool known;     // SHAKY is in the index before the reading
    bool vanishes;  // the drive root is gone, else DIR cannot be listed (EIO)
    const char* message;
  } cases[] = {
      {"EIO, new volume", false, false, "Can't read the disk: Device I/O error"},
      {"EIO, volume read again", true, false, "Can't read the disk: Device I/O error"},
      {"drive root gone, new volume", false, true, "Can't read the disk: Drive not ready"},
      {"drive root gone, volume read again", true, true, "Can't read the disk: Drive not ready"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    std::vector<Record> old = {FileRecord("OLDVOL", "", "KEEP", "TXT", "precious words")};
    if (c.known) {
      old.push_back(FileRecord("SHAKY", "", "ROOT", "TXT", "described"));
      old.push_back(FileRecord("SHAKY", "GONE", "OLD", "TXT", "kept"));
    }
    old.push_back(ControlRecord("OLDVOL", 1));
    if (c.known) old.push_back(ControlRecord("SHAKY", 2, 1));
    s.WriteIndex(old);
    SetLabel(s.h.DriveA(), "SHAKY");
    WriteFile(s.h.DriveA() / "ROOT.TXT", "root");
    WriteFile(s.h.DriveA() / "DIR" / "IN.TXT", "inside");
    if (c.vanishes) {
      s.host.vanish_at = "/DIR";
    } else {
      s.host.Add({HostCall::kListDirectory, 1, EIO, true, (s.h.DriveA() / "DIR").string()});
    }
    s.ReadDriveA();
    s.h.terminal.Keys({KeyEnter});  // the message
    s.StopAtDriveBAndQuit();

    EXPECT_EQ(0, s.Run());
    EXPECT_EQ(0u, s.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(s.h.terminal, 25, 10, c.message));
    EXPECT_TRUE(Showed(s.h.terminal, 23, 10, "Current diskette is NOT indexed"));
    EXPECT_EQ(Records(old), s.SavedRecords());
    EXPECT_EQ("    " + std::to_string(c.known ? 3 : 1), s.SavedHeaderField({64, 5}));
  }
}

// A label the host refuses to write: the options follow, and what the user
// chooses is what the saved index holds.
TEST(FaultScenarios, ARefusedLabelWriteSavesWhatTheUserChose) {
  struct Case {
    const char* what;
    int error;
    const char* message;
    KeyCode choice;
    bool indexed;         // ARCHIVE007 is in the saved index
    const char* counter;  // LabelCounterText saved
    bool labelled;        // the diskette carries ARCHIVE007 afterwards
  } cases[] = {
      {"read-only, skipped", EROFS, "Write protect violation  -  Options follow", 's', false,
       "       6", false},
      {"refused, indexed without a label", EPERM, "Access denied  -  Options follow", KeySpace,
       true, "       7", false},
      {"read-only, tried again", EROFS, "Write protect violation  -  Options follow", KeyEnter,
       true, "       7", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.WriteIndex(OldIndex());
    WriteFile(s.h.DriveA() / "F.TXT", "");
    // The label file is put in place by a rename; the first one fails.
    s.host.Add({HostCall::kRename, 1, c.error, false, s.h.DriveA().string()});
    s.ReadDriveA();
    s.h.terminal.Keys({KeyEnter, c.choice});  // the message, the option
    s.StopAtDriveBAndQuit();

    EXPECT_EQ(0, s.Run());
    EXPECT_EQ(0u, s.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(s.h.terminal, 25, 10, c.message));
    EXPECT_TRUE(Showed(s.h.terminal, 22, 10, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  "));
    std::vector<Record> expected = OldIndex();
    if (c.indexed) {
      expected.insert(expected.begin(), FileRecord("ARCHIVE007", "", "F", "TXT"));
      expected.push_back(AddedControlRecord("ARCHIVE007", 1));
      std::swap(expected[2], expected[3]);  // control records in volume order
    }
    const std::string saved = s.SavedRecords();
    ASSERT_EQ(saved.size(), expected.size() * kRecordLength);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Dates and byte counts come from the host; the identity is known.
      EXPECT_EQ(saved.substr(i * kRecordLength, 112), Bytes(expected[i]).substr(0, 112)) << i;
    }
    EXPECT_EQ(c.counter, s.SavedHeaderField(fields::LabelCounterText));
    EXPECT_EQ(c.labelled, fs::exists(s.h.DriveA() / ".quillbox-label"));
  }
}

// A label that cannot be read gives the options; stopping there ends the
// adding, not the run, and the session's work is saved when the index is
// quit.
TEST(FaultScenarios, AnUnreadableLabelKeepsTheSessionsWork) {
  Scenario s;
  s.WriteIndex(OldIndex());
  const std::string before = ReadFile(s.Index());
  WriteFile(s.h.DriveA() / "F.TXT", "");
  s.host.Add({HostCall::kOpen, 1, EACCES, true, (s.h.DriveA() / ".quillbox-label").string()});
  // The index, then a change that would be saved: printer type 2 in the
  // setup (the fourth entry of the main menu, Up from drive 1).
  s.h.terminal.Keys({KeyEnter, KeyDown, KeyDown, KeyDown, KeyEnter, KeyUp, '2', KeyEsc});
  // Add Volume, no descriptions, the diskette in drive A, the message, ESC
  // at the options; quit the index, end the run.
  s.h.terminal.Keys({KeyDown, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc, KeyEsc, KeyEsc});

  EXPECT_EQ(0, s.Run());
  EXPECT_EQ(0u, s.h.terminal.KeysLeft());
  EXPECT_TRUE(Showed(s.h.terminal, 25, 10, "Access denied - label not read"));
  EXPECT_FALSE(Showed(s.h.terminal, 24, 10, " [Program Loc"));
  const std::string after = ReadFile(s.Index());
  EXPECT_EQ(before.size(), after.size());
  EXPECT_EQ("2", s.SavedHeaderField(fields::PrinterType)) << "the setup change was lost";
  EXPECT_EQ(before.substr(kRecordLength), after.substr(kRecordLength));
}

// Ordinary label problems while adding: the options follow, ESC there
// stops the adding, and quitting saves the index as it stood, byte for
// byte in its records.
TEST(FaultScenarios, LabelProblemsStopTheAddingNotTheRun) {
  struct Case {
    const char* what;
    bool no_drive;  // the header's Drive 1 byte is 0x00
    std::string message;
  } cases[] = {
      {"a full disk when the label is written", false, "Disk is full  -  Options follow"},
      {"a drive byte that is no drive", true, DosErrorText(kErrInvalidDrive) + " - label not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.WriteIndex(OldIndex());
    if (c.no_drive) {
      std::string bytes = ReadFile(s.Index());
      bytes[static_cast<std::size_t>(fields::Drive1.offset)] = '\0';
      WriteFile(s.Index(), bytes);
    }
    const std::string before = ReadFile(s.Index());
    WriteFile(s.h.DriveA() / "F.TXT", "");
    s.host.Add({HostCall::kWrite, 1, ENOSPC, true, s.h.DriveA().string()});
    s.ReadDriveA();
    s.h.terminal.Keys({KeyEnter, KeyEsc});  // the message, ESC at the options
    s.h.terminal.Keys({KeyEsc, KeyEsc});    // quit the index (saved), end the run

    EXPECT_EQ(0, s.Run());
    EXPECT_EQ(0u, s.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(s.h.terminal, 25, 10, c.message));
    EXPECT_FALSE(Showed(s.h.terminal, 24, 10, " [Program Loc"));
    EXPECT_EQ(before.substr(kRecordLength), s.SavedRecords());
    EXPECT_FALSE(fs::exists(s.h.DriveA() / ".quillbox-label"));
  }
}

// A print file that cannot be written: the print runs to its end, the
// user goes on working, nothing is reported then, and the closing notice
// of the run tells that lines were lost.
TEST(FaultScenarios, AFailingPrintFileLetsTheRunGoOnAndTheNoticeTells) {
  Scenario s;
  s.WriteIndex(OldIndex());
  const std::string before = ReadFile(s.Index());
  const std::string print_file = (s.h.Work() / "QUILLBOX.PRN").string();
  s.host.Add({HostCall::kWrite, 1, ENOSPC, true, print_file});
  s.host.Add({HostCall::kWriteStream, 1, ENOSPC, true, print_file});
  // The index, Print (the sixth entry of the main menu), the volume
  // summary (the fourth of the selection menu), to the file.
  s.h.terminal.Keys({KeyEnter, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter});
  s.h.terminal.Keys({KeyDown, KeyDown, KeyDown, KeyEnter, KeyEnter});
  // The print ends at the main menu: quit the index, end the run.
  s.h.terminal.Keys({KeyEsc, KeyEsc});

  EXPECT_EQ(0, s.Run());
  EXPECT_EQ(0u, s.h.terminal.KeysLeft());
  EXPECT_FALSE(Showed(s.h.terminal, 24, 10, " [Program Loc"));
  EXPECT_TRUE(s.h.Build().print.PrintFileWriteFailed);
  const ScriptedTerminal& t = s.h.terminal;
  EXPECT_EQ("Print File output is on : D:\\QUILLBOX.PRN", t.Text(5, 5, 41));
  EXPECT_EQ(">     1 Total Pages", t.Text(7, 5, 19));
  EXPECT_EQ("Not every line reached the Print File: Disk is full", t.Text(9, 5, 51));
  // The index was only read.
  EXPECT_EQ(before, ReadFile(s.Index()));
}

// The file system of the index turns read-only, or its folder goes away,
// before the save: the session's work can be saved again once it is back,
// or under another name, or given up, which the exit status then tells.
TEST(FaultScenarios, ASaveRefusedByTheFileSystemOffersRetryAnotherNameOrQuit) {
  // clang-format off
  struct Case {
    const char* what;
    int err;                    // of every create of the index's temporary file
    bool persistent;            // else the first only: the medium came back
    std::vector<KeyCode> keys;  // at the options (after the message), and after
    const char* message;
    const char* saved_as;  // nullptr: not saved anywhere
    int status;
  } cases[] = {
      {"read-only, tried again once it is writable again", EROFS, false, {KeyEnter},
       "Write protect violation  -  Options follow", "DISKS.!21", 0},
      {"read-only, saved under another name", EROFS, true,
       {'n', 'S', 'A', 'V', 'E', 'D', KeyEnter, KeyEnter},
       "Write protect violation  -  Options follow", "SAVED.!21", 0},
      {"gone, given up", ENOENT, true, {KeyEsc}, "Path not found  -  Options follow", nullptr, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario s;
    s.WriteIndex(OldIndex());
    const std::string before = ReadFile(s.Index());
    SetLabel(s.h.DriveA(), "NEWVOL");
    WriteFile(s.h.DriveA() / "NEW.TXT", "four");
    Fault refused(HostCall::kOpen, 1, c.err, c.persistent);
    refused.path_part = ".DISKS.!21.quillbox-tmp";
    s.host.Add(refused);
    s.ReadDriveA();
    s.h.terminal.Keys({KeyEsc, KeyEsc, KeyEnter});  // drive B, quit the index, the message
    for (KeyCode key : c.keys) s.h.terminal.Keys({key});
    s.h.terminal.Keys({KeyEsc});  // the end, at the index list

    EXPECT_EQ(c.status, s.Run());
    EXPECT_EQ(0u, s.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(s.h.terminal, 25, 10, c.message));
    EXPECT_TRUE(Showed(s.h.terminal, 22, 10, "[ENTER]-Try again     [N]-New name     [ESC]-Quit"));
    EXPECT_FALSE(Showed(s.h.terminal, 24, 10, " [Program Loc"));
    const fs::path saved = c.saved_as == nullptr ? fs::path() : s.h.Work() / c.saved_as;
    if (c.saved_as != nullptr) {
      const std::string bytes = ReadFile(saved);
      ASSERT_EQ(5 * kRecordLength, bytes.size());
      EXPECT_EQ("NEWVOL", bytes.substr(kRecordLength + fields::Volume.offset, 6));
    }
    if (c.saved_as == nullptr || std::string_view(c.saved_as) != kIndexName) {
      EXPECT_EQ(before, ReadFile(s.Index()));
    }
  }
}

}  // namespace
}  // namespace qb::testing
