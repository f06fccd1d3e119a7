// One reading of the volume in a drive: the drives left as found, a drive
// that cannot be made current, and the old records a shorter reading
// keeps or drops.
#include "scan/read_volume.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/record_fields.h"
#include "catalogue/removal.h"
#include "dos/posix_host_fs.h"
#include "support/records.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Answers the question of the records not read again as it is told.
class Answering : public ReadingObserver {
 public:
  explicit Answering(bool keep) : keep_(keep) {}
  bool KeepUnread(const UnreadRecords& unread) override {
    asked.push_back(unread.files);
    return keep_;
  }
  std::vector<int> asked;  // the unread files of each question

 private:
  bool keep_;
};

// The run on A: (work/, in its directory SUB), the volume on B: (b/).
struct Drives {
  TempDir dir;
  PosixHostFs host;
  std::optional<Dos> dos;
  Catalogue index;
  VolumeState volume;

  Drives() {
    fs::create_directories(dir.path() / "work" / "sub");
    for (const char* name : {"one.txt", "two.txt", "three.txt", "docs/four.txt"}) {
      WriteFile(dir.path() / "b" / name, "x");
    }
    dos.emplace(host,
                std::vector<DriveMapping>{{'A', (dir.path() / "work").string()},
                                          {'B', (dir.path() / "b").string()}},
                (dir.path() / "work" / "sub").string(), std::nullopt);
    LoadTable(index, 100, {});
    volume.CurrentVolumeLabel = "DISK1       ";
  }
  int Files() const { return index.FileRecordCount; }
};

TEST(ScanVolumeInDrive, ReadsFromTheRootAndLeavesTheDrivesAsFound) {
  Drives d;
  d.dos->ChangeDirectory("B:\\DOCS");
  ASSERT_EQ("\\DOCS", d.dos->GetCurrentDirectory("B"));
  ReadingObserver observer;
  const ScanOutcome scanned = ScanVolumeInDrive(*d.dos, d.index, d.volume, 'B', observer);
  EXPECT_EQ(ScanStatus::kDone, scanned.status);
  EXPECT_EQ(4, scanned.totals.files);
  EXPECT_EQ('A', d.dos->GetCurrentDrive());
  EXPECT_EQ("\\SUB", d.dos->GetCurrentDirectory("A"));
  EXPECT_EQ("\\DOCS", d.dos->GetCurrentDirectory("B"));
}

TEST(ScanVolumeInDrive, ADriveThatCannotBeMadeCurrentIsAFailedReading) {
  // The volume read before stays as it was; nothing of the current drive
  // is read in its place.
  Drives d;
  Answering first(true);
  ASSERT_EQ(ScanStatus::kDone,
            ReadVolumeInDrive(*d.dos, d.index, d.volume, 'B', false, first).scanned.status);
  const std::vector<Record> before = InUse(d.index);
  ReadingObserver observer;
  const ScanOutcome scanned = ScanVolumeInDrive(*d.dos, d.index, d.volume, 'Q', observer);
  EXPECT_EQ(ScanStatus::kReadFailed, scanned.status);
  EXPECT_NE(0, scanned.dos_error);
  EXPECT_TRUE(d.volume.ScanAborted);
  EXPECT_EQ(scanned.dos_error, d.volume.ReadError);
  MopUpRecords(d.index);
  EXPECT_EQ(before, InUse(d.index));
  EXPECT_EQ('A', d.dos->GetCurrentDrive());
}

TEST(ReadVolumeInDrive, TheRecordsNotReadAgainGoOnlyWhenReplacedOrLetGo) {
  struct Case {
    const char* what;
    bool replace;
    bool keep;
    bool asked;
    int files;  // file records of the volume after the second reading
  };
  const std::vector<Case> cases = {
      {"kept when the observer keeps them", false, true, true, 4},
      {"dropped when the observer lets them go", false, false, true, 2},
      {"dropped unasked when the reading replaces the volume", true, true, false, 2},
  };
  for (const Case& c : cases) {
    Drives d;
    Answering first(true);
    ASSERT_EQ(ScanStatus::kDone,
              ReadVolumeInDrive(*d.dos, d.index, d.volume, 'B', false, first).scanned.status);
    ASSERT_EQ(4, d.Files());
    // Two of the four gone: more than one in ten, so a loss to agree to.
    fs::remove(d.dir.path() / "b" / "one.txt");
    fs::remove(d.dir.path() / "b" / "docs" / "four.txt");
    Answering again(c.keep);
    const VolumeReading reading =
        ReadVolumeInDrive(*d.dos, d.index, d.volume, 'B', c.replace, again);
    EXPECT_EQ(ScanStatus::kDone, reading.scanned.status) << c.what;
    EXPECT_EQ(2, reading.unread.files) << c.what;
    EXPECT_EQ(c.asked ? std::vector<int>{2} : std::vector<int>{}, again.asked) << c.what;
    EXPECT_EQ(c.asked && c.keep, reading.kept_unread) << c.what;
    MopUpRecords(d.index);
    EXPECT_EQ(c.files, d.Files()) << c.what;
    EXPECT_EQ(1, d.index.VolumeCount) << c.what;
  }
}

}  // namespace
}  // namespace qb::testing
