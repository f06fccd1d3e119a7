#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/posix_host_fs.h"
#include "dos_fixture.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(DosTest, LabelFileGivesTheLabel) {
  Dos& d = Make();
  struct Case {
    const char* file;
    const char* want;
  } cases[] = {{"WORK\n", "WORK       "},
               {"backup01", "BACKUP01   "},
               {"A very long label\nsecond line", "A VERY LONG"},
               {"DOS\r\n", "DOS        "},
               // Code page 437 letters stay, control bytes do not.
               {"\x90T\x90 1\n", "\x90T\x90 1      "},
               {"A\tB\n", "A_B        "},
               // Blanks before the label are no part of it.
               {"              \x15\x15", "__         "},
               {"  DISK 2\n", "DISK 2     "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Put(".quillbox-label", c.file);
    EXPECT_EQ(c.want, d.GetVolumeLabel("d"));
    EXPECT_FALSE(d.DosFailed());
  }
}

TEST_F(DosTest, SetVolumeLabelCreatesOrReplacesTheLabel) {
  Dos& d = Make();
  // A directory that is no mount point has no filesystem label.
  EXPECT_EQ("", d.GetVolumeLabel(""));
  EXPECT_EQ(53, d.DosErrorNumber());

  d.SetVolumeLabel("", "BACKUP01");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_EQ("BACKUP01   ", d.GetVolumeLabel(""));

  d.SetVolumeLabel("d", "FIFTEEN_CHARSXX");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_EQ("FIFTEEN_CHA", d.GetVolumeLabel("D"));
  EXPECT_EQ("FIFTEEN_CHA\n", ReadFile(Root() / ".quillbox-label"));
  // A typed label of code page 437 letters reads back as it was written.
  d.SetVolumeLabel("d", "\x90T\x90");
  EXPECT_EQ("\x90T\x90        ", d.GetVolumeLabel("d"));
  // One label file, never listed as a file of the volume.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
  EXPECT_EQ(0, d.CountFiles("*.*"));
}

TEST_F(DosTest, LabelsOfDrivesThatCannotBeRead) {
  Dos& d = Make();
  struct Case {
    const char* drive;
    int want;
  } cases[] = {{"A", 71}, {"b", 71}, {"Q", 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ("", d.GetVolumeLabel(c.drive));
    EXPECT_EQ(c.want, d.DosErrorNumber());
    d.SetVolumeLabel(c.drive, "X");
    EXPECT_EQ(c.want, d.DosErrorNumber());
  }
}

// A host where one directory is the root of a mounted file system: its
// device differs from its parent's, and /dev/disk/by-uuid names a block
// device of that number, as udev makes it.
class MountedStick : public PosixHostFs {
 public:
  std::string mount_point;
  std::uint64_t device = 0;
  std::string uuid;

  int Stat(const std::string& path, HostStat& out) override {
    if (path == "/dev/disk/by-uuid/" + uuid) {
      out = HostStat{};
      out.kind = HostStat::Kind::kBlockDevice;
      out.special_device = device;
      return 0;
    }
    const int err = PosixHostFs::Stat(path, out);
    if (err == 0 && path == mount_point) out.device = device;
    return err;
  }
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override {
    if (path != "/dev/disk/by-uuid") return PosixHostFs::ListDirectory(path, out);
    out = {HostDirEntry{"some-other-disk", 0, {}}, HostDirEntry{uuid, 0, {}}};
    return 0;
  }
};

TEST(MediumIdentity, AStickMountedAgainIsTheSameMediumWhateverItsDeviceNumber) {
  TempDir dir;
  fs::create_directories(dir.path() / "media" / "usb");
  fs::create_directories(dir.path() / "mnt" / "other");
  MountedStick host;
  host.uuid = "1A2B-3C4D";
  struct Case {
    fs::path where;
    std::uint64_t device;  // a new number at each mounting
  } cases[] = {{dir.path() / "media" / "usb", 2049}, {dir.path() / "mnt" / "other", 2065}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where.string());
    host.mount_point = c.where.string();
    host.device = c.device;
    Dos d(host, {{'A', c.where.string()}}, dir.path().string(), std::nullopt);
    EXPECT_EQ("uuid:1A2B-3C4D", d.MediumIdentity("A"));
  }
  // A folder on that stick is no root of it: its path tells it.
  fs::create_directories(dir.path() / "media" / "usb" / "photos");
  host.mount_point = (dir.path() / "media" / "usb").string();
  Dos d(host, {{'A', (dir.path() / "media" / "usb" / "photos").string()}}, dir.path().string(),
        std::nullopt);
  EXPECT_EQ("path:" + fs::canonical(dir.path() / "media" / "usb" / "photos").string(),
            d.MediumIdentity("A"));
}

}  // namespace
}  // namespace qb::testing
