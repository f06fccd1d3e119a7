/*
 * Makes chosen host calls fail and checks what the DOS layer reports and what remains on disk.
 * Each table case names the host call, which occurrence of it fails and the errno, next to the DOS
 * error expected. Faults stay in the shared host object, so the loops clear it before adding the
 * next one. Saving a file or a label must leave the old contents in place on failure, and a failed
 * listing must not pass for an empty directory.
 */
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// However a save fails, the old file stays byte for byte and nothing is
// left beside it.
TEST_F(DosTest, FailedSaveLeavesTheOldFileWhole) {
  const std::string old_bytes(40000, 'o');
  Put("CAT.!21", old_bytes);
  Dos& d = Make();
  // 100000 bytes go out in blocks of 32768: three full ones and a last one of 1696. A fault on the
  // third write thus strikes after 65536 new bytes, more than the whole old file.
  const std::vector<std::uint8_t> table(100000, 'n');
  // The same errno maps differently by call: ENOSPC gives 67 when opening the temporary file but
  // 61 when writing or closing. A short write with no errno also counts as a full disk.
  struct Case {
    const char* what;
    Fault fault;
    int want;
  } cases[] = {
      {"ENOSPC on the third write", {HostCall::kWrite, 3, ENOSPC}, 61},
      {"short second write", {HostCall::kWrite, 2, 0}, 61},
      {"EIO on the first write", {HostCall::kWrite, 1, EIO}, 57},
      {"fsync fails", {HostCall::kSync, 1, EIO}, 57},
      {"close reports a full disk", {HostCall::kClose, 1, ENOSPC}, 61},
      {"rename refused", {HostCall::kRename, 1, EACCES}, 75},
      {"no room for the temporary file", {HostCall::kOpen, 1, ENOSPC}, 67},
      {"read-only filesystem", {HostCall::kOpen, 1, EROFS}, 70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Clear();
    host.Add(c.fault);
    EXPECT_FALSE(d.SaveArray("CAT.!21", table, 1000, 100));
    EXPECT_EQ(c.want, d.DosErrorNumber());
    EXPECT_EQ(old_bytes, ReadFile(Root() / "CAT.!21"));
    // Exactly one entry in the root means the temporary file was removed.
    EXPECT_EQ(1, std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
  }
  host.Clear();
  // The same save succeeds without a fault, so the failures above came from the faults alone.
  EXPECT_TRUE(d.SaveArray("CAT.!21", table, 1000, 100));
  EXPECT_EQ(100000u, fs::file_size(Root() / "CAT.!21"));
}

TEST_F(DosTest, ListingThatFailsGivesItsErrorAndNoNames) {
  Put("A.TXT");
  MakeDir("SUB");
  Dos& d = Make();
  struct Case {
    int err;
    int want;
  } cases[] = {{EIO, 57}, {EACCES, 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    host.Clear();
    // The fault is tied to SUB's path and lasts through the three calls below, each of which must
    // report it rather than a plain 0.
    host.Add({HostCall::kListDirectory, 1, c.err, true, (Root() / "SUB").string()});
    EXPECT_EQ(0, d.CountFiles("SUB\\*.*"));
    EXPECT_EQ(c.want, d.DosErrorNumber());
    EXPECT_TRUE(d.ListFileNames("SUB\\*.*").empty());
    EXPECT_EQ(c.want, d.DosErrorNumber());
    EXPECT_EQ(0, d.CountSubdirectories("SUB\\*.*"));
    EXPECT_EQ(c.want, d.DosErrorNumber());
  }
  // The drive's other directories still read.
  EXPECT_EQ(1, d.CountFiles("*.*"));
  EXPECT_FALSE(d.DosFailed());
}

TEST_F(DosTest, VanishedDriveRootIsNotReady) {
  Put("A.TXT");
  MakeDir("SUB");
  Dos& d = Make();
  ASSERT_EQ(1, d.CountFiles("*.*"));
  // From here the current directory is gone along with the root, so relative and absolute paths
  // are both tried. Both must say 71, drive not ready, rather than 76 or 53.
  d.ChangeDirectory("SUB");
  fs::remove_all(Root());
  EXPECT_EQ(0, d.CountFiles("*.*"));
  EXPECT_EQ(71, d.DosErrorNumber());
  EXPECT_EQ(0, d.CountFiles("\\*.*"));
  EXPECT_EQ(71, d.DosErrorNumber());
  // A missing file is normally no error for FileExists; here the lost drive makes it one.
  EXPECT_FALSE(d.FileExists("\\A.TXT"));
  EXPECT_EQ(71, d.DosErrorNumber());
  EXPECT_EQ("", d.GetVolumeLabel(""));
  EXPECT_EQ(71, d.DosErrorNumber());
  std::vector<std::uint8_t> bytes(1, 'x');
  EXPECT_FALSE(d.SaveArray("\\NEW.DAT", bytes, 1, 1));
  EXPECT_EQ(71, d.DosErrorNumber());
}

TEST_F(DosTest, LabelWriteFailuresLeaveTheOldLabel) {
  Put(".quillbox-label", "OLDLABEL\n");
  Dos& d = Make();
  struct Case {
    const char* what;
    Fault fault;
    int want;
  } cases[] = {
      {"read-only filesystem", {HostCall::kOpen, 1, EROFS}, 70},
      {"write refused", {HostCall::kOpen, 1, EACCES}, 75},
      {"rename refused", {HostCall::kRename, 1, EPERM}, 75},
      {"disk full", {HostCall::kWrite, 1, ENOSPC}, 61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Clear();
    host.Add(c.fault);
    d.SetVolumeLabel("D", "NEWLABEL");
    EXPECT_EQ(c.want, d.DosErrorNumber());
    // Cleared before reading back, so that a leftover fault cannot disturb the label check.
    host.Clear();
    // Labels come back padded to 11 characters.
    EXPECT_EQ("OLDLABEL   ", d.GetVolumeLabel("D"));
  }
}

}  // namespace
}  // namespace qb::testing
