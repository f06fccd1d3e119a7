#include "scan/scan_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <random>

#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"
#include "support/fault_fs.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

bool ScreenShowed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A directory that fails while the volume is read: the reading is given up
// whole. A new volume is not indexed, a known one keeps its old records,
// the user is told, and the next diskette is asked for.
TEST(ScanDirectory, AFailingDirectoryLeavesNoHalfReadVolume) {
  struct Case {
    const char* what;
    bool known;
    bool root_vanishes;  // else the listing of DIR fails with EIO
    const char* message;
  };
  const Case cases[] = {
      {"EIO, new volume", false, false, "Can't read the disk: Device I/O error"},
      {"EIO, known volume", true, false, "Can't read the disk: Device I/O error"},
      {"drive root gone", false, true, "Can't read the disk: Drive not ready"},
  };
  for (const Case& c : cases) {
    PosixHostFs real;
    FaultFs host{real};
    ProgramHarness h(&host);
    Program& p = BuildForAdding(h);
    const fs::path a = h.DriveA();
    SetLabel(a, "SHAKY");
    WriteFile(a / "ROOT.TXT", "");
    WriteFile(a / "DIR" / "IN.TXT", "");
    if (c.root_vanishes) {
      host.on_list = [a](const std::string& path) {
        if (EndsWith(path, "/DIR")) fs::remove_all(a);
      };
    } else {
      Fault fault(HostCall::kListDirectory, 1, EIO, true);
      fault.path_end = "/DIR";
      host.Add(fault);
    }
    std::vector<Record> records = {FileRecord("A", "", "X", ""), ControlRecord("A")};
    if (c.known) {
      records.insert(records.begin() + 1, FileRecord("SHAKY", "", "ROOT", "TXT", "precious"));
      records.insert(records.begin() + 2, FileRecord("SHAKY", "OLD", "GONE", "TXT", "kept"));
      records.push_back(ControlRecord("SHAKY", 2));
    }
    LoadTable(p, 100, records);
    const std::vector<std::string> before = Identities(p);
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});  // ... the message, B:
    AddVolumes(p);
    EXPECT_EQ(Identities(p), before) << c.what;
    if (c.known) {
      EXPECT_EQ(Field(p.index.At(2), fields::Description), "precious");
      EXPECT_EQ(Field(p.index.At(3), fields::Description), "kept");
    }
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, c.message)) << c.what;
    EXPECT_TRUE(ScreenShowed(h.terminal, 23, 10, "Current diskette is NOT indexed")) << c.what;
    EXPECT_TRUE(ScreenShowed(h.terminal, 18, 5, " Place disk in drive ")) << c.what;
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.what;
  }
}

// A subdirectory that is gone by the time the scan enters it is skipped:
// the scan must not read the directory it is still in a second time.
TEST(ScanDirectory, SkipsADirectoryThatCannotBeEntered) {
  PosixHostFs real;
  FaultFs host{real};
  ProgramHarness h(&host);
  Program& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "MOVING");
  WriteFile(a / "ONE" / "A.TXT", "");
  WriteFile(a / "TWO" / "B.TXT", "");
  WriteFile(a / "THREE" / "C.TXT", "");
  // Subdirectories come in byte order (ONE, THREE, TWO); listing THREE
  // removes TWO behind the scan's back.
  host.on_list = [a](const std::string& path) {
    if (EndsWith(path, "/THREE")) fs::remove_all(a / "TWO");
  };
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"MOVING|ONE|A.TXT", "MOVING|THREE|C.TXT",
                                                     "MOVING|~"}));
}

// A re-read takes for each file the slot that a walk from record 1 would
// find first, also where the table holds the same file several times, and
// where the scan meets the files in another order than the table holds
// them (D\E is read before D-E, but sorts after it).
TEST(ScanDirectory, FindsTheSameSlotsAsAWalkFromTheFirstRecord) {
  ProgramHarness h;
  Program& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "DUPES");
  std::mt19937 rng(7);
  std::vector<Record> records;
  const std::string directories[] = {"", "D", "D\\E", "D-E"};
  for (int i = 0; i < 80; ++i) {
    const std::string name = "F" + std::to_string(rng() % 30);
    const std::string dir = directories[rng() % 4];
    fs::path host_dir = a;
    if (dir == "D\\E") {
      host_dir = a / "D" / "E";
    } else if (!dir.empty()) {
      host_dir = a / dir;
    }
    WriteFile(host_dir / (name + ".TXT"), "");
    records.push_back(FileRecord("DUPES", dir, name, "TXT", "old " + std::to_string(i)));
  }
  records.push_back(FileRecord("OTHER", "", "F1", "TXT", "other"));
  records.push_back(ControlRecord("DUPES"));
  records.push_back(ControlRecord("OTHER"));
  LoadTable(p, 500, records);
  p.volumes.CurrentVolumeLabel = "DUPES       ";
  PrepareVolumeReading(p.index, p.volumes);

  // What a walk from record 1 finds for each file, before the scan runs:
  // the files of the tree are all distinct, so the walk's answer is the
  // first old record of the same identity.
  std::map<std::string, std::string> expected;  // identity -> description
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    const Record& r = p.index.At(i);
    expected.try_emplace(Identity(r), Field(r, fields::Description));
  }
  p.dos.ChangeDrive("A");
  p.dos.ChangeDirectory("\\");
  const int in_use = p.index.RecordsInUse;
  ScanDirectory(p, 5);
  EXPECT_EQ(p.index.RecordsInUse, in_use);  // every file was found again
  int found = 0;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    const Record& r = p.index.At(i);
    if (r[fields::Mark.offset] != MarkFile || Field(r, fields::Volume) != "DUPES") continue;
    ++found;
    EXPECT_EQ(Field(r, fields::Description), expected[Identity(r)]) << Identity(r);
  }
  EXPECT_EQ(found, p.volumes.totals.files);
}

}  // namespace
}  // namespace qb::testing
