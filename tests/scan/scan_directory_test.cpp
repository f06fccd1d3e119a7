// The tree scan over a temporary tree, watched by a recording observer:
// what it tells, the records it builds, and how each way of ending leaves
// the table. No console and no Session take part.
#include "scan/scan_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "catalogue/volume_reading.h"
#include "dos/dos_errors.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/records.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Writes down every event as a line, and answers as it is told.
class RecordingObserver : public ScanObserver {
 public:
  std::vector<std::string> events;
  int stop_at_directory = 0;  // StopRequested answers true at this call (1-based); 0: never
  int describe_until = -1;    // Describe answers false at this call (1-based); -1: never

  bool StopRequested() override { return ++stops_ == stop_at_directory; }
  void EnteringDirectory(std::string_view path) override {
    events.push_back("enter " + std::string(path));
  }
  bool Describe(Record& record, bool new_file) override {
    const std::string name = Field(record, fields::FileName) + "." + Field(record, fields::Ext);
    events.push_back((new_file ? "describe new " : "describe known ") + name);
    if (new_file) StoreField(record, fields::Description, "about " + name);
    return ++describes_ != describe_until;
  }
  void TooDeep() override { events.push_back("too deep"); }
  void SkippedDirectory(std::string_view path, int) override {
    events.push_back("skipped " + std::string(path));
  }
  void ReachedAgain(std::string_view path) override {
    events.push_back("again " + std::string(path));
  }

 private:
  int stops_ = 0;
  int describes_ = 0;
};

struct Fixture {
  TempDir dir;
  PosixHostFs real;
  FaultFs host{real};
  std::optional<Dos> dos;
  Catalogue index;
  VolumeState volume;

  explicit Fixture(int capacity = 100, const std::vector<Record>& records = {}) {
    fs::create_directories(A());
    dos.emplace(host, std::vector<DriveMapping>{{'A', A().string()}}, A().string(), std::nullopt);
    LoadTable(index, capacity, records);
    volume.CurrentVolumeLabel = "DISK1       ";
  }
  fs::path A() const { return dir.path() / "a"; }
  void Put(const std::string& relative, std::string_view bytes = "") {
    WriteFile(A() / relative, bytes);
  }
  // Gets the table ready and reads A: from its root.
  ScanOutcome Scan(ScanObserver& observer, bool describe = false) {
    PrepareVolumeReading(index, volume);
    return ScanPrepared(observer, describe);
  }
  ScanOutcome ScanPrepared(ScanObserver& observer, bool describe = false) {
    volume.PromptDescriptions = describe;
    dos->ChangeDrive("A");
    dos->ChangeDirectory("\\");
    return ScanDirectory(*dos, index, volume, observer);
  }
};

TEST(ScanDirectory, ReadsATreeAndTellsTheObserver) {
  Fixture f;
  f.Put("ROOT.TXT", "12345");
  f.Put("SUB/A.DOC", "123");
  f.Put("SUB/DEEP/B", "1");
  RecordingObserver observer;

  const ScanOutcome outcome = f.Scan(observer, true);

  EXPECT_EQ(ScanStatus::kDone, outcome.status);
  EXPECT_EQ(0, outcome.dos_error);
  EXPECT_EQ(3, outcome.totals.files);
  EXPECT_EQ(2, outcome.totals.directories);
  EXPECT_EQ(9u, outcome.totals.bytes);
  EXPECT_EQ(
      (std::vector<std::string>{"enter \\", "describe new ROOT.TXT", "enter \\SUB",
                                "describe new A.DOC", "enter \\SUB\\DEEP", "describe new B."}),
      observer.events);
  EXPECT_EQ((std::vector<std::string>{"DISK1||ROOT.TXT", "DISK1|SUB|A.DOC", "DISK1|SUB\\DEEP|B."}),
            Identities(f.index));
  EXPECT_EQ("about A.DOC", Field(f.index.At(2), fields::Description));
  EXPECT_EQ("       3", ReadField(f.index.At(2), fields::Size));
  EXPECT_FALSE(f.volume.ScanAborted);
}

// Each directory is read once, and entering one costs a look at its
// parent, not a walk down from the root: the host calls grow with the
// directories, not with their depth.
TEST(ScanDirectory, ReadsEachDirectoryOnceWithoutWalkingFromTheRoot) {
  Fixture f(400);
  std::string path;
  for (int level = 1; level <= 7; ++level) {
    path += "L" + std::to_string(level) + "/";
    for (int sibling = 0; sibling < 3; ++sibling) {
      f.Put(path + "S" + std::to_string(sibling) + "/F.TXT");
    }
    f.Put(path + "HERE.TXT");
  }
  RecordingObserver observer;
  PrepareVolumeReading(f.index, f.volume);
  f.volume.PromptDescriptions = false;
  f.dos->ChangeDrive("A");
  f.dos->ChangeDirectory("\\");
  const int lists = f.host.Uses(HostCall::kListDirectory);
  const int stats = f.host.Uses(HostCall::kStat) + f.host.Uses(HostCall::kLstat);

  const ScanOutcome outcome = ScanDirectory(*f.dos, f.index, f.volume, observer);

  ASSERT_EQ(ScanStatus::kDone, outcome.status);
  const int directories = 1 + 7 * 4;
  EXPECT_EQ(directories - 1, outcome.totals.directories);
  EXPECT_EQ(7 * 4, outcome.totals.files);
  EXPECT_EQ(directories, f.host.Uses(HostCall::kListDirectory) - lists);
  EXPECT_GE(2 * directories, f.host.Uses(HostCall::kStat) + f.host.Uses(HostCall::kLstat) - stats);
}

TEST(ScanDirectory, AKnownFileKeepsItsSlotAndDescription) {
  Fixture f(100, {FileRecord("DISK1", "", "KEEP", "TXT", "precious"),
                  FileRecord("DISK1", "", "GONE", "TXT", "lost"), ControlRecord("DISK1")});
  f.Put("KEEP.TXT");
  f.Put("NEW.TXT");
  RecordingObserver observer;

  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer, true).status);

  EXPECT_EQ(
      (std::vector<std::string>{"enter \\", "describe known KEEP.TXT", "describe new NEW.TXT"}),
      observer.events);
  const int keep = f.volume.old.first + 1;  // GONE sorts before KEEP
  EXPECT_EQ("DISK1||KEEP.TXT", Identity(f.index.At(keep)));
  EXPECT_EQ("precious", Field(f.index.At(keep), fields::Description));
  EXPECT_EQ(MarkFile, f.index.At(keep)[fields::Mark.offset]);
  // The file not found again stays pending for the caller to remove.
  EXPECT_EQ(MarkPending, f.index.At(f.volume.old.first)[fields::Mark.offset]);
  EXPECT_EQ("DISK1||NEW.TXT", Identity(f.index.At(f.index.RecordsInUse)));
}

TEST(ScanDirectory, StopsDescribingWhenTheObserverSaysSo) {
  Fixture f;
  f.Put("A.TXT");
  f.Put("B.TXT");
  f.Put("C.TXT");
  RecordingObserver observer;
  observer.describe_until = 1;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer, true).status);
  EXPECT_EQ((std::vector<std::string>{"enter \\", "describe new A.TXT"}), observer.events);
  EXPECT_FALSE(f.volume.PromptDescriptions);
  EXPECT_EQ(3, f.index.RecordsInUse);
}

TEST(ScanDirectory, LeavesTheNinthLevelUnread) {
  Fixture f;
  std::string path;
  for (int level = 1; level <= 9; ++level) {
    path += "L" + std::to_string(level) + "/";
    f.Put(path + "F" + std::to_string(level));
  }
  RecordingObserver observer;
  const ScanOutcome outcome = f.Scan(observer);
  EXPECT_EQ(ScanStatus::kDone, outcome.status);
  EXPECT_EQ(8, outcome.totals.files);
  EXPECT_EQ("too deep", observer.events.back());
  EXPECT_EQ(9u + 1u, observer.events.size());  // the root, eight levels, the ninth not read
}

// A directory that may not be read (mode 000 to an unprivileged reader) is
// left out and the rest of the volume read; a root that may not be read
// still fails the reading.
TEST(ScanDirectory, LeavesOutADirectoryThatMayNotBeRead) {
  struct Case {
    const char* name;
    const char* refused;  // path end of the listing refused
    ScanStatus status;
    std::vector<std::string> events;
    std::vector<std::string> records;
  };
  // clang-format off
  const Case cases[] = {
      {"a subdirectory", "/LOCKED", ScanStatus::kDone,
       {"enter \\", "enter \\LOCKED", "skipped \\LOCKED", "enter \\OPEN"},
       {"DISK1||ROOT.TXT", "DISK1|OPEN|IN.TXT"}},
      {"the root", "/a", ScanStatus::kReadFailed, {"enter \\"}, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Put("ROOT.TXT");
    f.Put("LOCKED/SECRET.TXT");
    f.Put("OPEN/IN.TXT");
    Fault refused(HostCall::kListDirectory, 1, EACCES, true);
    refused.path_end = c.refused;
    f.host.Add(refused);
    RecordingObserver observer;

    const ScanOutcome outcome = f.Scan(observer);

    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.events, observer.events);
    if (c.status == ScanStatus::kDone) {
      EXPECT_EQ(c.records, Identities(f.index));
    } else {
      EXPECT_EQ(kErrAccessDenied, outcome.dos_error);
    }
  }
}

// However the reading ends early, nothing of it stays: the old records are
// back as they were and everything appended is marked removed.
TEST(ScanDirectory, EveryEarlyEndPutsTheVolumeBack) {
  struct Case {
    const char* name;
    int capacity;
    std::optional<Fault> fault;
    int stop_at_directory;
    ScanStatus status;
    int dos_error;
  };
  Fault broken_sub(HostCall::kListDirectory, 1, EIO, true);
  broken_sub.path_end = "/SUB";
  const Case cases[] = {
      {"the table is full", 8, {}, 0, ScanStatus::kTableFull, 0},
      {"a directory cannot be read", 100, broken_sub, 0, ScanStatus::kReadFailed, kErrDeviceIo},
      {"a stop is asked for", 100, {}, 2, ScanStatus::kStopped, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Record> old = {FileRecord("DISK1", "", "ROOT", "TXT", "kept"),
                                     ControlRecord("DISK1", 1)};
    Fixture f(c.capacity, old);
    f.Put("ROOT.TXT");
    f.Put("NEW.TXT");
    for (int i = 0; i < 5; ++i) f.Put("SUB/F" + std::to_string(i));
    if (c.fault) f.host.Add(*c.fault);
    RecordingObserver observer;
    observer.stop_at_directory = c.stop_at_directory;

    const ScanOutcome outcome = f.Scan(observer);

    EXPECT_EQ(c.status, outcome.status);
    EXPECT_EQ(c.dos_error, outcome.dos_error);
    EXPECT_EQ(c.dos_error, f.volume.ReadError);
    EXPECT_TRUE(f.volume.ScanAborted);
    for (int k = 0; k < f.volume.old.count; ++k) {
      EXPECT_EQ(f.volume.old.saved[static_cast<std::size_t>(k)],
                f.index.At(f.volume.old.first + k));
    }
    EXPECT_EQ("kept", Field(f.index.At(f.volume.old.first), fields::Description));
    for (int i = f.volume.FirstNewRecord; i <= f.index.RecordsInUse; ++i) {
      EXPECT_EQ(MarkRemoved, f.index.At(i)[fields::Mark.offset]) << i;
    }
  }
}

// A re-read takes for each file the slot that a walk from record 1 would
// find first, also where the table holds the same file several times, and
// where the scan meets the files in another order than the table holds
// them (D\E is read before D-E, but sorts after it).
TEST(ScanDirectory, FindsTheSameSlotsAsAWalkFromTheFirstRecord) {
  std::mt19937 rng(7);
  std::vector<Record> records;
  std::vector<std::string> files;
  const std::string directories[] = {"", "D", "D\\E", "D-E"};
  for (int i = 0; i < 80; ++i) {
    const std::string name = "F" + std::to_string(rng() % 30);
    const std::string dir = directories[rng() % 4];
    std::string host_dir = dir == "D\\E" ? "D/E" : dir;
    files.push_back((host_dir.empty() ? "" : host_dir + "/") + name + ".TXT");
    records.push_back(FileRecord("DISK1", dir, name, "TXT", "old " + std::to_string(i)));
  }
  records.push_back(FileRecord("OTHER", "", "F1", "TXT", "other"));
  records.push_back(ControlRecord("DISK1"));
  records.push_back(ControlRecord("OTHER"));
  Fixture f(500, records);
  for (const std::string& file : files) f.Put(file);

  PrepareVolumeReading(f.index, f.volume);
  // What a walk from record 1 finds for each file, before the scan runs:
  // the files of the tree are all distinct, so the walk's answer is the
  // first old record of the same identity.
  std::map<std::string, std::string> expected;  // identity -> description
  for (int i = 1; i <= f.index.RecordsInUse; ++i) {
    const Record& r = f.index.At(i);
    expected.try_emplace(Identity(r), Field(r, fields::Description));
  }
  const int in_use = f.index.RecordsInUse;
  RecordingObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.ScanPrepared(observer).status);
  EXPECT_EQ(f.index.RecordsInUse, in_use);  // every file was found again
  int found = 0;
  for (int i = 1; i <= f.index.RecordsInUse; ++i) {
    const Record& r = f.index.At(i);
    if (r[fields::Mark.offset] != MarkFile || Field(r, fields::Volume) != "DISK1") continue;
    ++found;
    EXPECT_EQ(Field(r, fields::Description), expected[Identity(r)]) << Identity(r);
  }
  EXPECT_EQ(found, f.volume.totals.files);
}

}  // namespace
}  // namespace qb::testing
