// Creating, loading and saving an index when the host fails: a full disk
// offers a retry, other failures end the run with their place, and the old
// file stays whole in every case.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_ended.h"
#include "dos/posix_host_fs.h"
#include "index/index_selection.h"
#include "index/index_selection_fixture.h"
#include "index/record_table.h"
#include "support/program_harness.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::FileState;
using testing::IndexBytes;
using testing::ProgramHarness;
using testing::StateOf;
using testing::WriteOldFile;

// The real file system, with writes or file creations that fail on demand.
class FaultyFs : public PosixHostFs {
 public:
  int write_errno = 0;
  int failing_writes = 0;  // the next this many writes fail
  int create_errno = 0;    // every creation fails while set

  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override {
    const bool creates = mode == HostOpen::kCreateTruncate || mode == HostOpen::kCreateExclusive;
    if (creates && create_errno != 0) return create_errno;
    return PosixHostFs::Open(path, mode, permissions, fd);
  }
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override {
    if (failing_writes > 0) {
      --failing_writes;
      return -write_errno;
    }
    return PosixHostFs::Write(fd, data, size, offset);
  }
};

struct Fixture {
  FaultyFs host;
  ProgramHarness h{&host};
  Program& p = h.Build();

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
  std::string FailureLine() const { return p.console.screen.Text(24, 10, 48); }
};

std::string Fit48(std::string text) {
  text.resize(48, ' ');
  return text;
}

TEST(SaveIndex, DiskFullOffersRetryAndEscKeepsTheOldFile) {
  struct Case {
    const char* name;
    int failing_writes;
    std::vector<KeyCode> keys;
    bool saved;
  } cases[] = {
      {"Esc gives up", 1000, {KeyEsc}, false},
      {"Enter tries again", 1, {KeyEnter}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.h.terminal.RecordScreens(true);
    f.Load("DISKS.!21", 2);
    const FileState before = StateOf(f.h.Work() / "DISKS.!21");
    StoreField(f.p.index.At(1), fields::Description, "edited");
    f.p.index.IndexChanged = true;
    f.host.write_errno = ENOSPC;
    f.host.failing_writes = c.failing_writes;
    for (KeyCode k : c.keys) f.h.terminal.Keys({k});

    SaveIndex(f.p);

    EXPECT_EQ(0u, f.h.terminal.KeysLeft());
    bool asked = false;
    for (const Screen& s : f.h.terminal.Screens()) {
      asked |= s.Text(25, 10, 48) == "Disk is full [ENTER] to try again, [ESC] to Quit";
    }
    EXPECT_TRUE(asked);
    // No temporary file is left beside the index.
    EXPECT_EQ(std::vector<std::string>{"DISKS.!21"}, f.WorkFiles());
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
    void (*arm)(FaultyFs&);
    void (*act)(Fixture&);
    const char* line;
  } cases[] = {
      {"a save that fails otherwise than disk full",
       [](FaultyFs& fs) {
         fs.write_errno = EIO;
         fs.failing_writes = 1000;
       },
       [](Fixture& f) {
         f.Load("DISKS.!21", 2);
         f.p.index.IndexChanged = true;
         SaveIndex(f.p);
       },
       " [Program Loc  3]    DOS error: Device I/O error"},
      {"a new index the file system refuses to create",
       [](FaultyFs& fs) { fs.create_errno = EACCES; },
       [](Fixture& f) {
         f.p.index.IndexFileName = "NEWONE.!21  ";
         CreateIndexFile(f.p);
       },
       " [Program Loc  13]    DOS error: Access denied"},
      {"a new index whose header cannot be written",
       [](FaultyFs& fs) {
         fs.write_errno = EIO;
         fs.failing_writes = 1000;
       },
       [](Fixture& f) {
         f.p.index.IndexFileName = "NEWONE.!21  ";
         CreateIndexFile(f.p);
       },
       " [Program Loc  4]    DOS error: Device I/O error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    WriteOldFile(f.h.Work() / "DISKS.!21", IndexBytes(2));
    const FileState before = StateOf(f.h.Work() / "DISKS.!21");
    f.h.terminal.Keys({KeyEnter});  // "Program ending"
    // The fault is armed after the old file is in place but before the act;
    // a load reads only, so it is not disturbed by a write fault.
    c.arm(f.host);
    EXPECT_THROW(c.act(f), RunEnded);
    EXPECT_EQ(Fit48(c.line), f.FailureLine());
    EXPECT_TRUE(before == StateOf(f.h.Work() / "DISKS.!21"));
  }
}

}  // namespace
}  // namespace qb
