// Creating, loading and saving an index when the host fails: a full disk
// offers a retry, other failures end the run with their place, and the old
// file stays whole in every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/record_table.h"
#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/posix_host_fs.h"
#include "screens/index_selection.h"
#include "screens/run_ended.h"
#include "screens/session.h"
#include "support/fault_fs.h"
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

struct Fixture {
  PosixHostFs real;
  testing::FaultFs host{real};
  ProgramHarness h{&host};
  Session& p = h.Build();

  Fixture() { CreateRecordTable(p); }

  // Loads an index of n file records from the work directory, writing it
  // first unless it is there already.
  void Load(const std::string& name, int n) {
    if (!fs::exists(h.Work() / name)) WriteOldFile(h.Work() / name, IndexBytes(n));
    p.index.IndexFileName = name;
    p.index.IndexFileName.resize(12, ' ');
    ASSERT_TRUE(LoadIndex(p));
  }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(h.Work())) names.push_back(e.path().filename());
    return names;
  }
  // The failure line as the "Program ending" wait showed it.
  bool ShowedFailureLine(const std::string& line) const {
    for (const Screen& s : h.terminal.Screens()) {
      if (s.Text(24, 10, 48) == line) return true;
    }
    return false;
  }
};

// A fault on every use of the call from the first on, or on the first only.
testing::Fault Failing(testing::HostCall call, int err, bool persistent) {
  return testing::Fault(call, 1, err, persistent);
}

std::string Fit48(std::string text) {
  text.resize(48, ' ');
  return text;
}

TEST(SaveIndex, DiskFullOffersRetryAndEscKeepsTheOldFile) {
  struct Case {
    const char* name;
    bool persistent;  // every write fails, else only the first
    std::vector<KeyCode> keys;
    bool saved;
  } cases[] = {
      {"Esc gives up", true, {KeyEsc}, false},
      {"Enter tries again", false, {KeyEnter}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.h.terminal.RecordScreens(true);
    f.Load("DISKS.!21", 2);
    const FileState before = StateOf(f.h.Work() / "DISKS.!21");
    StoreField(f.p.index.At(1), fields::Description, "edited");
    f.p.index.IndexChanged = true;
    f.host.Add(Failing(testing::HostCall::kWrite, ENOSPC, c.persistent));
    for (KeyCode k : c.keys) f.h.terminal.Keys({k});

    SaveIndex(f.p);

    EXPECT_EQ(0u, f.h.terminal.KeysLeft());
    bool asked = false;
    for (const Screen& s : f.h.terminal.Screens()) {
      asked |= s.Text(25, 10, 48) == "Disk is full [ENTER] to try again, [ESC] to Quit";
    }
    EXPECT_TRUE(asked);
    // No temporary file is left beside the index; its host names come with
    // the save that succeeds.
    std::vector<std::string> expected_files{"DISKS.!21"};
    if (c.saved) expected_files.insert(expected_files.end(), {"DISKS.!HN", "DISKS.!NX"});
    std::vector<std::string> files = f.WorkFiles();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(expected_files, files);
    const std::string file = testing::ReadFile(f.h.Work() / "DISKS.!21");
    if (c.saved) {
      ASSERT_EQ(3u * 128, file.size());
      EXPECT_EQ(Fit48("edited"), file.substr(128 + 64, 48));
      EXPECT_EQ(IndexBytes(2).substr(256), file.substr(256));
    } else {
      EXPECT_TRUE(before == StateOf(f.h.Work() / "DISKS.!21"));
    }
  }
}

TEST(SaveIndex, ShowsSavingAndWritesTheHeaderValues) {
  Fixture f;
  f.Load("DISKS.!21", 2);
  f.p.index.setup.Drive1 = 'B';
  f.p.index.LabelCounter = 12;
  f.p.index.IndexChanged = true;
  SaveIndex(f.p);
  EXPECT_EQ(Fit48("Saving...."), f.p.console.screen.Text(25, 10, 48));
  EXPECT_EQ(f.p.console.colours.normal, f.p.console.screen.At(25, 10).attr);
  const std::string file = testing::ReadFile(f.h.Work() / "DISKS.!21");
  ASSERT_EQ(3u * 128, file.size());
  EXPECT_EQ("Config v.!21", file.substr(1, 12));
  EXPECT_EQ("BAF", file.substr(60, 3));
  EXPECT_EQ("    2", file.substr(64, 5));
  EXPECT_EQ("      12       2", file.substr(112, 16));
}

TEST(IndexFileFailures, EndTheRunWithTheirPlaceAndLeaveTheOldFile) {
  struct Case {
    const char* name;
    testing::Fault fault;
    void (*act)(Fixture&);
    const char* line;
  } cases[] = {
      // A device error, a read-only or vanished file system offer the
      // options of a failed save instead.
      {"a save that fails for no reason the user can act on",
       Failing(testing::HostCall::kWrite, EMFILE, true),
       [](Fixture& f) {
         f.Load("DISKS.!21", 2);
         f.p.index.IndexChanged = true;
         SaveIndex(f.p);
       },
       " [Program Loc  3]    DOS error: Too many handles"},
      {"a new index the file system refuses to create",
       Failing(testing::HostCall::kOpen, EACCES, true),
       [](Fixture& f) {
         f.p.index.IndexFileName = "NEWONE.!21  ";
         CreateIndexFile(f.p);
       },
       " [Program Loc  13]    DOS error: Access denied"},
      {"a new index whose header cannot be written", Failing(testing::HostCall::kWrite, EIO, true),
       [](Fixture& f) {
         f.p.index.IndexFileName = "NEWONE.!21  ";
         CreateIndexFile(f.p);
       },
       " [Program Loc  4]    DOS error: Device I/O error"},
      {"a new index that cannot take its name once it was written",
       Failing(testing::HostCall::kRename, EACCES, true),
       [](Fixture& f) {
         f.p.index.IndexFileName = "NEWONE.!21  ";
         CreateIndexFile(f.p);
       },
       " [Program Loc  14]    DOS error: Access denied"},
      // The first opens are those that hold the index and its directory
      // for the program; an index that cannot be opened at all is refused
      // before the load.
      {"an index the file system refuses to open once it is held",
       testing::Fault(testing::HostCall::kOpen, 3, EACCES, true),
       [](Fixture& f) {
         f.p.index.IndexFileName = "DISKS.!21   ";
         LoadIndex(f.p);
       },
       " [Program Loc  11]    DOS error: Access denied"},
      {"an index whose header is read but not the whole file",
       testing::Fault(testing::HostCall::kRead, 2, EIO),
       [](Fixture& f) {
         f.p.index.IndexFileName = "DISKS.!21   ";
         LoadIndex(f.p);
       },
       " [Program Loc  2]    DOS error: Device I/O error"},
      {"an index that cannot be closed after its header",
       Failing(testing::HostCall::kClose, EIO, false),
       [](Fixture& f) {
         f.p.index.IndexFileName = "DISKS.!21   ";
         LoadIndex(f.p);
       },
       " [Program Loc  12]    DOS error: Device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.h.terminal.RecordScreens(true);
    WriteOldFile(f.h.Work() / "DISKS.!21", IndexBytes(2));
    const FileState before = StateOf(f.h.Work() / "DISKS.!21");
    f.h.terminal.Keys({KeyEnter});  // "Program ending"
    // Armed after the old file is in place; a load reads only, and no open
    // precedes the creation of a new index.
    f.host.Add(c.fault);
    EXPECT_THROW(c.act(f), RunEnded);
    EXPECT_TRUE(f.ShowedFailureLine(Fit48(c.line)));
    EXPECT_TRUE(before == StateOf(f.h.Work() / "DISKS.!21"));
  }
}

}  // namespace
}  // namespace qb
