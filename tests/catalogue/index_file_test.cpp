// The index file's steps over a real directory with faults injected: every
// outcome names what happened (and where, with the DOS error), and the file
// on disk stays whole whenever a step fails.
#include "catalogue/index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "dos/dos_errors.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/index_files.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::Fault;
using testing::HostCall;

// A test builds its own Fixture: a fresh directory serving as drive D: and as the starting
// directory, with every Dos call passing through a FaultFs around the real file system. A test
// puts bytes in place, adds a fault if it wants one, runs the step and compares the outcome, the
// table and the disk. Member order matters: host is built from real, and dos, declared after dir
// and host, is destroyed before them.
struct Fixture {
  testing::TempDir dir;
  PosixHostFs real;
  testing::FaultFs host{real};
  std::optional<Dos> dos;
  Catalogue index;

  explicit Fixture(int capacity = 10) {
    dos.emplace(host, std::vector<DriveMapping>{{'D', dir.path().string()}}, dir.path().string(),
                std::nullopt);
    index.RecordCapacity = capacity;
    // One row more than the capacity, because row 0 is the header and the records start at row 1.
    index.RecordTable.assign(static_cast<std::size_t>(capacity) + 1, Record{});
    // The catalogue holds the name padded with blanks to twelve characters, while File() needs it
    // without them.
    index.IndexFileName = "DISKS.!21   ";
    index.setup.PcName = "TESTPC  ";
  }
  fs::path File() const { return dir.path() / "DISKS.!21"; }
  void Put(const std::string& bytes) { testing::WriteOldFile(File(), bytes); }
  // A directory is listed in no particular order, so a caller that compares the names has to sort
  // them first.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    return names;
  }
};

// Fields a row leaves out are still compared, as zero: {kOk} alone also demands no record count,
// no place and no DOS error.
struct Expected {
  IndexFileStatus status;
  int records = 0;
  int place = 0;
  int dos_error = 0;
};

void ExpectOutcome(const Expected& want, const IndexFileOutcome& got) {
  EXPECT_EQ(static_cast<int>(want.status), static_cast<int>(got.status));
  EXPECT_EQ(want.records, got.records);
  EXPECT_EQ(want.place, got.place);
  EXPECT_EQ(want.dos_error, got.dos_error);
}

TEST(LoadIndexFile, GivesAnOutcomeForEveryFileAndFault) {
  // The length is exactly three records, so the size would suit an index and only the bytes tell
  // that it is none.
  const std::string not_an_index(3 * kRecordLength, 'x');
  // clang-format off
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Fault> fault;
    TooLarge too_large;
    Expected want;
    // The count is set before the records are read: when the close or the second read fails it is
    // already 2, though no record has arrived. A refused large index leaves it 0, and a partial
    // load stops at the fixture's capacity, 10 of 12.
    int records_in_use;  // in the table afterwards
    // True just for the failed header read, which returns without closing. The other failures
    // leave no handle behind.
    bool left_open;      // the header's file is still open
  } cases[] = {
      {"an index of two records", testing::IndexBytes(2), {}, TooLarge::kRefuse,
       {IndexFileStatus::kOk, 2}, 2, false},
      {"an empty index", testing::IndexBytes(0), {}, TooLarge::kRefuse,
       {IndexFileStatus::kOk, 0}, 0, false},
      {"a trailing part of a record does not count", testing::IndexBytes(2, "partial"), {},
       TooLarge::kRefuse, {IndexFileStatus::kOk, 2}, 2, false},
      {"not an index", not_an_index, {}, TooLarge::kRefuse, {IndexFileStatus::kNotAnIndex}, 0,
       false},
      {"too large, refused", testing::IndexBytes(12), {}, TooLarge::kRefuse,
       {IndexFileStatus::kTooLarge, 12}, 0, false},
      {"too large, loaded in part", testing::IndexBytes(12), {}, TooLarge::kLoadPart,
       {IndexFileStatus::kTooLarge, 12}, 10, false},
      {"the open is refused", testing::IndexBytes(2), Fault(HostCall::kOpen, 1, EACCES, true),
       TooLarge::kRefuse, {IndexFileStatus::kFailed, 0, kPlaceOpen, kErrAccessDenied}, 0, false},
      {"the header cannot be read", testing::IndexBytes(2), Fault(HostCall::kRead, 1, EIO),
       TooLarge::kRefuse, {IndexFileStatus::kFailed, 0, kPlaceReadHeader, kErrDeviceIo}, 0, true},
      {"the header's file cannot be closed", testing::IndexBytes(2),
       Fault(HostCall::kClose, 1, EIO), TooLarge::kRefuse,
       {IndexFileStatus::kFailed, 0, kPlaceCloseBeforeRead, kErrDeviceIo}, 2, false},
      {"the records cannot be read", testing::IndexBytes(2), Fault(HostCall::kRead, 2, EIO),
       TooLarge::kRefuse, {IndexFileStatus::kFailed, 0, kPlaceReadWhole, kErrDeviceIo}, 2, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case gives each fault its own call count and each load an empty table.
    Fixture f;
    f.Put(c.bytes);
    const testing::FileState before = testing::StateOf(f.File());
    if (c.fault) f.host.Add(*c.fault);

    ExpectOutcome(c.want, LoadIndexFile(*f.dos, f.index, c.too_large));

    EXPECT_EQ(c.records_in_use, f.index.RecordsInUse);
    EXPECT_EQ(c.left_open, f.index.IndexFileHandle >= 0);
    EXPECT_TRUE(before == testing::StateOf(f.File()));
    // Failed loads may have a count without records behind it, so the text is checked for good
    // loads alone. The helper numbers its texts from 0, hence "record 1" in row 2; a kOk case
    // therefore needs either no records or at least two.
    if (c.want.status == IndexFileStatus::kOk && c.records_in_use > 0) {
      EXPECT_EQ("record 1", ReadField(f.index.At(2), fields::Description).substr(0, 8));
    }
  }
}

TEST(LoadIndexFile, TakesTheCountersAndSetupFromTheHeader) {
  Fixture f;
  std::string bytes = testing::IndexBytes(3);
  // The header is the first record of the file, so the field's offset is also its place in the
  // bytes.
  bytes[fields::Drive1.offset] = 'B';
  f.Put(bytes);
  ASSERT_TRUE(LoadIndexFile(*f.dos, f.index, TooLarge::kRefuse).ok());
  EXPECT_EQ(3, f.index.RecordsInFile);
  EXPECT_EQ(3, f.index.FileRecordCount);
  EXPECT_EQ('B', f.index.setup.Drive1);
}

TEST(SaveIndexFile, GivesAnOutcomeForEveryFault) {
  // clang-format off
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    Expected want;
  } cases[] = {
      {"a save that works", {}, {IndexFileStatus::kOk}},
      {"a full disk", Fault(HostCall::kWrite, 1, ENOSPC, true),
       {IndexFileStatus::kFailed, 0, kPlaceSave, kErrDiskFull}},
      {"a device error", Fault(HostCall::kWrite, 1, EIO, true),
       {IndexFileStatus::kFailed, 0, kPlaceSave, kErrDeviceIo}},
      {"the replacement is refused", [] {
         Fault f(HostCall::kRename, 1, EACCES);
         // Limits the fault to the rename onto the index itself. The renames of the files beside
         // it go through, which is why this case alone fails with those files already on disk.
         f.path_end = "/DISKS.!21";
         return f;
       }(), {IndexFileStatus::kFailed, 0, kPlaceSave, kErrAccessDenied}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Put(testing::IndexBytes(2));
    ASSERT_TRUE(LoadIndexFile(*f.dos, f.index, TooLarge::kRefuse).ok());
    const testing::FileState before = testing::StateOf(f.File());
    // One change in a record and one in the header, so that the saved file shows whether both
    // kinds of data were written.
    StoreField(f.index.At(1), fields::Description, "edited");
    f.index.LabelCounter = 12;
    // Added after the load, so that the load runs undisturbed and the save is what meets the
    // fault.
    if (c.fault) f.host.Add(*c.fault);

    ExpectOutcome(c.want, SaveIndexFile(*f.dos, f.index));

    // Nothing but the index is left, and its host names and name index
    // once they were saved: they go first, and serve the old index as well
    // as the new.
    std::vector<std::string> files = f.Files();
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected{"DISKS.!21"};
    // Access denied stands for the refused replacement here. Both write faults strike at the first
    // write, before a companion file is complete.
    if (c.want.status == IndexFileStatus::kOk || c.want.dos_error == kErrAccessDenied) {
      expected.push_back("DISKS.!HN");
      expected.push_back("DISKS.!NX");
    }
    EXPECT_EQ(expected, files);
    const std::string file = testing::ReadFile(f.File());
    if (c.want.status == IndexFileStatus::kOk) {
      // The header and two records. This must be an ASSERT, since substr below throws if the file
      // is shorter than the offset.
      ASSERT_EQ(3u * kRecordLength, file.size());
      EXPECT_EQ("edited", file.substr(kRecordLength + fields::Description.offset, 6));
      // The counter is stored as text, right-aligned in eight characters: six blanks and then 12.
      EXPECT_EQ("      12", file.substr(fields::LabelCounterText.offset, 8));
    } else {
      EXPECT_TRUE(before == testing::StateOf(f.File()));
    }
  }
}

// With room for 4 of the file's 6 records, a save from the table would drop the last two. It is
// refused with the file's count, 6, and not the table's.
TEST(SaveIndexFile, RefusesAnIndexLoadedInPart) {
  Fixture f(4);
  f.Put(testing::IndexBytes(6));
  ExpectOutcome({IndexFileStatus::kTooLarge, 6},
                LoadIndexFile(*f.dos, f.index, TooLarge::kLoadPart));
  ASSERT_EQ(4, f.index.RecordsInUse);
  const testing::FileState before = testing::StateOf(f.File());
  EXPECT_TRUE(IndexLoadedInPart(*f.dos, f.index));
  ExpectOutcome({IndexFileStatus::kTooLarge, 6}, SaveIndexFile(*f.dos, f.index));
  EXPECT_TRUE(before == testing::StateOf(f.File()));
}

TEST(CreateIndexFile, GivesAnOutcomeForEveryFault) {
  // clang-format off
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    // One failing call can give two places: a rename refused with EACCES is reported at
    // kPlaceNewFile, but with EEXIST at kPlaceCreate, as a name already taken.
    Expected want;
  } cases[] = {
      {"a new index", {}, {IndexFileStatus::kOk}},
      {"the file cannot be made", Fault(HostCall::kOpen, 1, EACCES, true),
       {IndexFileStatus::kFailed, 0, kPlaceCreate, kErrAccessDenied}},
      {"the whole file cannot take its name", Fault(HostCall::kRename, 1, EACCES, true),
       {IndexFileStatus::kFailed, 0, kPlaceNewFile, kErrAccessDenied}},
      {"another program made it meanwhile", Fault(HostCall::kRename, 1, EEXIST, true),
       {IndexFileStatus::kFailed, 0, kPlaceCreate, kErrFileExists}},
      {"the header cannot be written", Fault(HostCall::kWrite, 1, EIO, true),
       {IndexFileStatus::kFailed, 0, kPlaceWriteNewHeader, kErrDeviceIo}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.fault) f.host.Add(*c.fault);
    ExpectOutcome(c.want, CreateIndexFile(*f.dos, f.index));
    EXPECT_EQ(c.want.status == IndexFileStatus::kOk, f.index.IndexChanged);
    if (c.want.status == IndexFileStatus::kOk) {
      EXPECT_EQ(-1, f.index.IndexFileHandle);
      const std::string file = testing::ReadFile(f.File());
      // Has to stop the test on a mismatch, because the copy below writes file.size() bytes into a
      // single Record.
      ASSERT_EQ(std::size_t{kRecordLength}, file.size());
      Record header;
      std::copy(file.begin(), file.end(), header.begin());
      EXPECT_TRUE(IsIndexHeader(header));
      // The new file loads as an empty index.
      ExpectOutcome({IndexFileStatus::kOk, 0}, LoadIndexFile(*f.dos, f.index, TooLarge::kRefuse));
    }
  }
}

}  // namespace
}  // namespace qb
