// Disk images as drives, judged by the tools that made them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/image_readers.h"
#include "dos/posix_host_fs.h"
#include "dos_fixture.h"
#include "support/cd_images.h"
#include "support/disk_images.h"
#include "support/fault_fs.h"
#include "support/teledisk_writer.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Names come padded with spaces. For a text of spaces alone find_last_not_of gives npos, and npos
// + 1 wraps to 0, so the whole text is erased.
std::string Trim(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Every file and folder of the drive as the scan sees them, with the
// date and time a record carries (to the minute, as mdir shows it).
void Walk(Dos& dos, const std::string& folder, std::vector<MdirEntry>& out) {
  const std::string pattern = "A:" + folder + "\\*.*";
  auto add = [&](const std::string& padded, bool directory) {
    const std::string path = folder + "\\" + Trim(padded);
    const FileInfo info = dos.GetFileInfo("A:" + path);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", info.year, info.month, info.day,
                  info.hour, info.minute);
    out.push_back({path, directory, directory ? 0 : info.size, stamp});
    return path;
  };
  for (const std::string& padded : dos.ListFileNames(pattern)) add(padded, false);
  for (const std::string& padded : dos.ListSubdirectoryNames(pattern))
    Walk(dos, add(padded, true), out);
}

std::vector<MdirEntry> Sorted(std::vector<MdirEntry> entries) {
  // The tools and the drive may list in different orders. Paths are unique within an image, so the
  // path alone settles the order.
  std::sort(entries.begin(), entries.end(),
            [](const MdirEntry& a, const MdirEntry& b) { return a.path < b.path; });
  return entries;
}

// Turns a listing into one text, so that a single comparison covers path, kind, file size and
// time, and a failure prints both listings in full.
std::string Describe(const std::vector<MdirEntry>& entries) {
  std::string out;
  for (const MdirEntry& e : entries) {
    out += e.path + (e.directory ? " <DIR> " : " " + std::to_string(e.size) + " ") + e.stamp + "\n";
  }
  return out;
}

class ImageTest : public DosTest {
 protected:
  fs::path Tree() {
    const fs::path tree = Temp() / "tree";
    // The tree is built on the first call and reused after that, so the images of one test share
    // the same files and times.
    if (!fs::exists(tree)) MakeSampleTree(tree);
    return tree;
  }
  fs::path Image(const std::string& name) const { return Temp() / name; }
};

TEST_F(ImageTest, FatImagesReadAsMdirListsThem) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mdir");
  for (int bits : {12, 16, 32}) {
    SCOPED_TRACE("FAT" + std::to_string(bits));
    const fs::path image = Image("fat" + std::to_string(bits) + ".img");
    MakeFatImage(image, bits, "DISK" + std::to_string(bits), Tree());
    std::uint64_t free_bytes = 0;
    const std::vector<MdirEntry> want = Sorted(MdirListing(image, free_bytes));
    ASSERT_EQ(4u, want.size()) << Describe(want);

    Dos& d = Make({{'A', image.string()}});
    std::vector<MdirEntry> got;
    Walk(d, "", got);
    EXPECT_EQ(Describe(want), Describe(Sorted(got)));
    EXPECT_EQ("DISK" + std::to_string(bits) + std::string(11 - 6, ' '), d.GetVolumeLabel("A"));
    EXPECT_EQ(free_bytes, d.GetDiskFreeSpace("A").FreeBytes());
    EXPECT_EQ("fat" + std::to_string(bits) + ".img", d.DiskImageName('A'));
    // The long name's entry shows its own short name, as DOS did.
    EXPECT_TRUE(d.FileExists("A:\\LONGFI~1.TEX"));
  }
}

// An entry whose size claims more than the volume holds (0xFFFFFFFF) is
// still one of the disk's files, as mdir lists it, in the root and below.
TEST_F(ImageTest, FatEntryOfImpossibleSizeIsListedAsMdirListsIt) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mdir");
  for (int bits : {12, 32}) {
    SCOPED_TRACE("FAT" + std::to_string(bits));
    const fs::path image = Image("huge" + std::to_string(bits) + ".img");
    MakeFatImage(image, bits, "HUGE", Tree());
    std::string bytes = ReadFile(image);
    for (const char* name : {"README  TXT", "DATA    BIN"}) {
      const std::size_t at = bytes.find(name);
      ASSERT_NE(std::string::npos, at) << name;
      bytes.replace(at + 28, 4, "\xFF\xFF\xFF\xFF");
    }
    WriteFile(image, bytes);
    std::uint64_t free_bytes = 0;
    const std::vector<MdirEntry> want = Sorted(MdirListing(image, free_bytes));
    ASSERT_EQ(4u, want.size()) << Describe(want);

    Dos& d = Make({{'A', image.string()}});
    std::vector<MdirEntry> got;
    Walk(d, "", got);
    EXPECT_EQ(Describe(want), Describe(Sorted(got)));
  }
}

// A short name that holds code-page bytes (0x90, É in code page 437)
// or starts with 0x05 (which stands for 0xE5) is one entry, as mdir lists
// it, named by its own bytes as DOS showed it: in the root, below it, and
// beside an entry of impossible size that only the directory's bytes hold.
TEST_F(ImageTest, FatShortNameOfCodePageBytesIsListedOnceAsMdirListsIt) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mdir");
  for (int bits : {12, 32}) {
    SCOPED_TRACE("FAT" + std::to_string(bits));
    const fs::path image = Image("cafe" + std::to_string(bits) + ".img");
    MakeFatImage(image, bits, "CAFE", Tree());
    std::string bytes = ReadFile(image);
    const std::pair<const char*, const char*> renames[] = {{"README  TXT", "CAF\x90    TXT"},
                                                           {"DATA    BIN", "\005ATA    BIN"}};
    for (const auto& [from, to] : renames) {
      const std::size_t at = bytes.find(from);
      ASSERT_NE(std::string::npos, at) << from;
      bytes.replace(at, 11, to);
    }
    const std::size_t huge = bytes.find("LONGFI~1TEX");
    ASSERT_NE(std::string::npos, huge);
    bytes.replace(huge + 28, 4, "\xFF\xFF\xFF\xFF");
    WriteFile(image, bytes);
    std::uint64_t free_bytes = 0;
    std::vector<MdirEntry> want = Sorted(MdirListing(image, free_bytes));
    ASSERT_EQ(4u, want.size()) << Describe(want);

    Dos& d = Make({{'A', image.string()}});
    std::vector<MdirEntry> got;
    Walk(d, "", got);
    got = Sorted(got);
    // As mdir shows names in the C locale.
    std::vector<MdirEntry> shown = got;
    for (MdirEntry& entry : shown) {
      for (char& c : entry.path) c = static_cast<std::uint8_t>(c) >= 0x80 ? '_' : c;
    }
    EXPECT_EQ(Describe(want), Describe(Sorted(shown)));
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ("\\CAF\x90.TXT", got[0].path);
    EXPECT_TRUE(d.FileExists("A:\\CAF\x90.TXT"));
  }
}

// Counting a volume's free space walks its whole allocation table or
// bitmap: an end request stops it, and the count is not taken for one.
TEST_F(ImageTest, FreeSpaceCountStopsAtAnEndRequest) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mke2fs");
  const fs::path fat = Image("count.img");
  const fs::path ext = Image("count.ext");
  MakeFatImage(fat, 32, "COUNT", Tree());
  MakeExtImage(ext, "COUNT", Tree());
  for (const fs::path& image : {fat, ext}) {
    SCOPED_TRACE(image.filename().string());
    Dos& d = Make({{'A', image.string()}});
    host.stop_check = [] { return true; };
    d.GetDiskFreeSpace("A");
    EXPECT_TRUE(d.DosFailed());
    host.stop_check = nullptr;
    EXPECT_LT(0u, d.GetDiskFreeSpace("A").FreeBytes());
    EXPECT_FALSE(d.DosFailed());
  }
}

// An ext volume's free space is what its group descriptors count, as
// dumpe2fs reads it, whatever the block size and layout: groups never used
// keep no bitmap on the disk, and their metadata is not free space.
TEST_F(ImageTest, ExtFreeSpaceIsWhatDumpe2fsCounts) {
  QB_NEEDS_TOOLS("mke2fs", "dumpe2fs");
  const fs::path tree = Tree();
  const char* layouts[] = {
      "-t ext4",         "-t ext4 -O ^flex_bg", "-t ext4 -b 1024 -O 64bit",
      "-t ext3 -b 2048", "-t ext2 -b 1024",     "-t ext4 -b 1024 -g 1024 -O meta_bg,^resize_inode"};
  int n = 0;
  for (const char* layout : layouts) {
    SCOPED_TRACE(layout);
    const fs::path image = Image("space" + std::to_string(++n) + ".ext");
    ASSERT_EQ(0, RunTool(std::string("mke2fs -q -F ") + layout + " -d " + Quoted(tree) + " " +
                         Quoted(image) + " 40M")
                     .status);
    const ToolRun dump = RunTool("dumpe2fs -h " + Quoted(image) + " 2>/dev/null");
    std::smatch free_blocks, block_size;
    ASSERT_TRUE(std::regex_search(dump.output, free_blocks, std::regex(R"(Free blocks:\s+(\d+))")));
    ASSERT_TRUE(std::regex_search(dump.output, block_size, std::regex(R"(Block size:\s+(\d+))")));
    Dos& d = Make({{'A', image.string()}});
    EXPECT_EQ(std::stoull(free_blocks[1]) * std::stoull(block_size[1]),
              d.GetDiskFreeSpace("A").FreeBytes());
  }
}

TEST_F(ImageTest, LabelWrittenIntoFatImageReadsBackWithMlabelAndPassesFsck) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mlabel", "fsck.fat");
  struct Case {
    int bits;
    const char* first_label;  // "" makes an image without one
  } cases[] = {{12, ""}, {12, "OLD"}, {16, ""}, {32, ""}, {32, "OLD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("FAT" + std::to_string(c.bits) + " label '" + c.first_label + "'");
    const fs::path image = Image("label.img");
    fs::remove(image);
    MakeFatImage(image, c.bits, c.first_label, Tree());
    Dos& d = Make({{'A', image.string()}});
    const std::string before = d.GetVolumeLabel("A");
    EXPECT_EQ(std::string(c.first_label).empty() ? 53 : 0, d.DosErrorNumber()) << before;

    d.SetVolumeLabel("A", "NEWLABEL001");
    ASSERT_FALSE(d.DosFailed()) << d.DosErrorNumber();
    EXPECT_EQ("NEWLABEL001", d.GetVolumeLabel("A"));
    const ToolRun label = RunTool("mlabel -s -i " + Quoted(image) + " ::");
    EXPECT_NE(std::string::npos, label.output.find("NEWLABEL001")) << label.output;
    const ToolRun check = RunTool("fsck.fat -n " + Quoted(image));
    EXPECT_EQ(0, check.status) << check.output;
    // The files are as they were.
    std::vector<MdirEntry> got;
    Walk(d, "", got);
    EXPECT_EQ(4u, got.size()) << Describe(got);
  }
}

TEST_F(ImageTest, LabelRefusedWhereTheDiskTakesNone) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "xorriso", "fsck.fat");
  // A root directory with no free slot: DOS answers access denied.
  const fs::path full = Image("full.img");
  const ToolRun made = RunTool("mkfs.fat -C -F 12 -r 16 " + Quoted(full) + " 1440");
  ASSERT_EQ(0, made.status) << made.output;
  for (int i = 0; i < 16; ++i) {
    const fs::path file = Temp() / ("F" + std::to_string(i) + ".TXT");
    WriteFile(file, "x");
    ASSERT_EQ(0, RunTool("mcopy -i " + Quoted(full) + " " + Quoted(file) + " ::/").status);
  }
  const fs::path iso = Image("cd.iso");
  MakeIsoImage(iso, "CDROM", Tree());
  const fs::path fat = Image("fat.img");
  MakeFatImage(fat, 12, "", Tree());

  Dos& d = Make({{'A', full.string()}, {'B', iso.string()}, {'E', fat.string()}});
  d.SetVolumeLabel("A", "FULL");
  EXPECT_EQ(75, d.DosErrorNumber());
  d.SetVolumeLabel("B", "CD");
  EXPECT_EQ(70, d.DosErrorNumber());
  EXPECT_EQ("CDROM      ", d.GetVolumeLabel("B"));
  // An image that may not be written is a write-protected disk.
  EXPECT_EQ("", d.GetVolumeLabel("E"));
  host.Add({HostCall::kOpen, 1, EACCES, false, fat.string()});
  d.SetVolumeLabel("E", "NOPE");
  EXPECT_EQ(70, d.DosErrorNumber());
  EXPECT_EQ(0, RunTool("fsck.fat -n " + Quoted(fat)).status);
}

TEST_F(ImageTest, IsoImageShowsItsPrimaryNamesAndVolumeId) {
  QB_NEEDS_TOOLS("xorriso");
  const fs::path iso = Image("cd.iso");
  MakeIsoImage(iso, "Sample Cd 2026", Tree());
  const ToolRun primary = RunTool("xorriso -read_fs ecma119 -indev " + Quoted(iso) + " -find /");
  ASSERT_EQ(0, primary.status) << primary.output;
  std::vector<std::string> want;
  std::istringstream lines(primary.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line.front() != '\'' || line == "'/'") continue;
    std::string path = line.substr(1, line.size() - 2);
    std::replace(path.begin(), path.end(), '/', '\\');
    want.push_back(path);
  }
  std::sort(want.begin(), want.end());
  ASSERT_EQ(4u, want.size()) << primary.output;

  Dos& d = Make({{'A', iso.string()}});
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  std::vector<std::string> names;
  for (const MdirEntry& e : Sorted(got)) names.push_back(e.path);
  EXPECT_EQ(want, names);
  // The label is cut to 11 and upper-cased.
  EXPECT_EQ("SAMPLE CD 2", d.GetVolumeLabel("A"));
  // The recording time is the file's time, shown in local time.
  EXPECT_EQ(2001, d.GetFileInfo("A:\\README.TXT").year);
  EXPECT_EQ(4, d.GetFileInfo("A:\\README.TXT").hour);
  EXPECT_EQ(12u, d.GetFileInfo("A:\\README.TXT").size);
  EXPECT_EQ(0u, d.GetDiskFreeSpace("A").FreeBytes());
  // A file inside reads whole.
  std::vector<std::uint8_t> bytes(3000);
  EXPECT_TRUE(d.LoadArray("A:\\SUB\\DATA.BIN", bytes, 1, 3000));
  EXPECT_EQ(std::vector<std::uint8_t>(3000, 'D'), bytes);
}

// A primary name with a byte no path can hold (a slash) is still a file
// of the CD, shown with "_" for it.
TEST_F(ImageTest, IsoNameWithASlashIsListed) {
  QB_NEEDS_TOOLS("xorriso");
  const fs::path iso = Image("slash.iso");
  MakeIsoImage(iso, "SLASH", Tree());
  std::string bytes = ReadFile(iso);
  const std::size_t at = bytes.find("README.TXT;1");
  ASSERT_NE(std::string::npos, at);
  bytes[at + 4] = '/';
  WriteFile(iso, bytes);
  Dos& d = Make({{'A', iso.string()}});
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  std::vector<std::string> names;
  for (const MdirEntry& e : Sorted(got)) names.push_back(e.path);
  EXPECT_EQ(
      (std::vector<std::string>{"\\LONG_FIL.TEX", "\\READ_E.TXT", "\\SUB", "\\SUB\\DATA.BIN"}),
      names);
  EXPECT_EQ(12u, d.GetFileInfo("A:\\READ_E.TXT").size);
}

TEST_F(ImageTest, ExtImageTakesTheAliasRule) {
  QB_NEEDS_TOOLS("mke2fs", "dumpe2fs");
  const fs::path image = Image("disk.ext4");
  MakeExtImage(image, "linuxdisk", Tree());
  Dos& d = Make({{'A', image.string()}});
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  std::vector<std::string> names;
  for (const MdirEntry& e : Sorted(got)) names.push_back(e.path);
  // lost+found is a real folder of the volume; "+" is no 8.3 character.
  const std::vector<std::string> want = {"\\LONGFI~1.TEX", "\\LOST_F~1", "\\README.TXT", "\\SUB",
                                         "\\SUB\\DATA.BIN"};
  EXPECT_EQ(want, names);
  EXPECT_EQ("LINUXDISK  ", d.GetVolumeLabel("A"));
  const FileInfo info = d.GetFileInfo("A:\\SUB\\DATA.BIN");
  EXPECT_EQ(2010, info.year);
  EXPECT_EQ(12, info.hour);
  EXPECT_EQ(30, info.minute);
  // The free space is the file system's free blocks, as dumpe2fs counts them.
  const ToolRun super = RunTool("dumpe2fs -h " + Quoted(image));
  std::smatch free_blocks;
  std::smatch block_size;
  ASSERT_TRUE(std::regex_search(super.output, free_blocks, std::regex(R"(Free blocks:\s+(\d+))")));
  ASSERT_TRUE(std::regex_search(super.output, block_size, std::regex(R"(Block size:\s+(\d+))")));
  EXPECT_EQ(std::stoull(free_blocks[1].str()) * std::stoull(block_size[1].str()),
            d.GetDiskFreeSpace("A").FreeBytes());
  // Nothing on it can be written.
  d.CreateEmptyFile("A:\\NEW.TXT");
  EXPECT_EQ(70, d.DosErrorNumber());
}

TEST_F(ImageTest, NtfsImageShowsItsVolumeNameAndNoMetadataFiles) {
  QB_NEEDS_TOOLS("mkntfs", "ntfscp");
  const fs::path image = Image("windows.img");
  ASSERT_EQ(0, RunTool("truncate -s 8M " + Quoted(image)).status);
  const ToolRun made = RunTool("mkntfs -q -F -Q -L 'Win Data' " + Quoted(image));
  ASSERT_EQ(0, made.status) << made.output;
  WriteFile(Temp() / "note.txt", "hello");
  const ToolRun copied =
      RunTool("ntfscp -f " + Quoted(image) + " " + Quoted(Temp() / "note.txt") + " 'Read Me.txt'");
  ASSERT_EQ(0, copied.status) << copied.output;
  Dos& d = Make({{'A', image.string()}});
  EXPECT_EQ("WIN DATA   ", d.GetVolumeLabel("A"));
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  ASSERT_EQ(1u, got.size()) << Describe(got);
  EXPECT_EQ("\\README~1.TXT", got[0].path);
  EXPECT_EQ(5u, got[0].size);
}

TEST_F(ImageTest, ExfatImageShowsItsLabelAndNoMetadataEntries) {
  QB_NEEDS_TOOLS("mkfs.exfat");
  const fs::path image = Image("card.img");
  ASSERT_EQ(0, RunTool("truncate -s 8M " + Quoted(image)).status);
  const ToolRun made = RunTool("mkfs.exfat -L 'Camera 1' " + Quoted(image));
  ASSERT_EQ(0, made.status) << made.output;
  Dos& d = Make({{'A', image.string()}});
  EXPECT_EQ("CAMERA 1   ", d.GetVolumeLabel("A"));
  // The allocation bitmap, the up-case table and the label entry are the
  // file system's own, not files.
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  EXPECT_EQ("", Describe(got));
}

TEST_F(ImageTest, PartitionedImageUsesItsFirstPartitionWithAFileSystem) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "sfdisk");
  const fs::path disk = Image("disk.img");
  const fs::path part = Image("part.img");
  MakeFatImage(part, 16, "SECOND", Tree());
  const std::uintmax_t part_sectors = fs::file_size(part) / 512;
  // Partition 1 holds no file system; partition 2 the FAT16 volume.
  ASSERT_EQ(0, RunTool("truncate -s " + std::to_string((4096 + part_sectors + 64) * 512) + " " +
                       Quoted(disk))
                   .status);
  const ToolRun table = RunTool(
      "printf 'start=2048,size=2048,type=83\\nstart=4096,size=" + std::to_string(part_sectors) +
      ",type=6\\n' | sfdisk -q " + Quoted(disk));
  ASSERT_EQ(0, table.status) << table.output;
  ASSERT_EQ(0, RunTool("dd if=" + Quoted(part) + " of=" + Quoted(disk) +
                       " bs=512 seek=4096 conv=notrunc status=none")
                   .status);

  Dos& d = Make({{'A', disk.string()}, {'B', disk.string() + "#1"}, {'E', disk.string() + "#2"}});
  EXPECT_EQ("SECOND     ", d.GetVolumeLabel("A"));
  EXPECT_TRUE(d.FileExists("A:\\README.TXT"));
  EXPECT_EQ("SECOND     ", d.GetVolumeLabel("E"));
  EXPECT_EQ("disk.img#2", d.DiskImageName('E'));
  d.GetVolumeLabel("B");
  EXPECT_EQ(57, d.DosErrorNumber());
}

TEST_F(ImageTest, DamagedImagesAreDisksThatCannotBeRead) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  const fs::path good = Image("good.img");
  MakeFatImage(good, 12, "GOOD", Tree());
  const std::string bytes = ReadFile(good);
  std::string garbled_boot = bytes;
  for (std::size_t i = 11; i < 64; ++i) garbled_boot[i] = static_cast<char>(0xFF);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"empty.img", ""},
               {"text.img", std::string(5000, 'x')},
               // cut inside its boot sector (one cut later is read as far
               // as it goes)
               {"truncated.img", bytes.substr(0, 300)},
               {"garbled.img", garbled_boot}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Image(c.name), c.content);
    Dos& d = Make({{'A', Image(c.name).string()}});
    EXPECT_EQ("", d.GetVolumeLabel("A"));
    EXPECT_TRUE(d.DosFailed());
    EXPECT_NE(71, d.DosErrorNumber()) << "a disk is in the drive";
    d.ChangeDrive("A");
    d.ListFileNames("A:\\*.*");
    EXPECT_TRUE(d.DosFailed());
    d.GetDiskFreeSpace("A");
    EXPECT_TRUE(d.DosFailed());
    EXPECT_EQ(c.content, ReadFile(Image(c.name)));
  }
}

// A FAT32 that claims 2 TiB in an image cut short after its first two
// clusters is read as far as the image goes: the root and A.TXT read, the
// directory whose cluster lies beyond fails as a read error, and the free
// space counts only the clusters the image holds (both in use).
TEST_F(ImageTest, FatClaimingMoreThanItsImageIsReadAsFarAsTheImageGoes) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mmd");
  const fs::path image = Image("claims.img");
  WriteFile(Temp() / "a.txt", "hello");
  const ToolRun made =
      RunTool("truncate -s 2T " + Quoted(image) + " && mkfs.fat -F 32 -S 4096 -s 128 -n CLAIMS " +
              Quoted(image) + " && mcopy -i " + Quoted(image) + " " + Quoted(Temp() / "a.txt") +
              " ::A.TXT && mmd -i " + Quoted(image) + " ::SUB && mcopy -i " + Quoted(image) + " " +
              Quoted(Temp() / "a.txt") + " ::SUB/B.TXT");
  ASSERT_EQ(0, made.status) << made.output;
  std::string boot(512, '\0');
  std::ifstream(image, std::ios::binary).read(boot.data(), 512);
  auto le = [&](std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) {
      value = value << 8 | static_cast<std::uint8_t>(boot[at + static_cast<std::size_t>(k)]);
    }
    return value;
  };
  const std::uint64_t sector = le(11, 2);
  const std::uint64_t data_start = (le(14, 2) + le(16, 1) * le(36, 4)) * sector;
  const std::uint64_t cluster = le(13, 1) * sector;
  // Clusters 2 (the root) and 3 (A.TXT) are in the image; SUB's is not.
  fs::resize_file(image, data_start + 2 * cluster);

  Dos& d = Make({{'A', image.string()}});
  EXPECT_EQ("CLAIMS     ", d.GetVolumeLabel("A"));
  EXPECT_EQ(std::vector<std::string>{"A.TXT       "}, d.ListFileNames("A:\\*.*"));
  EXPECT_EQ(1, d.CountSubdirectories("A:\\*.*"));
  EXPECT_FALSE(d.DosFailed()) << d.DosErrorNumber();
  d.ListFileNames("A:\\SUB\\*.*");
  EXPECT_TRUE(d.DosFailed());
  const DiskSpace space = d.GetDiskFreeSpace("A");
  ASSERT_FALSE(d.DosFailed()) << d.DosErrorNumber();
  EXPECT_EQ(0u, space.FreeBytes());
}

// What blkid, which reads the same fields, calls the file system's UUID.
std::string BlkidUuid(const fs::path& image) {
  std::string uuid = RunTool("blkid -p -s UUID -o value " + Quoted(image)).output;
  uuid.erase(uuid.find_last_not_of("\n") + 1);
  return uuid;
}

TEST_F(ImageTest, MediumIdentityIsTheFileSystemsOwnSerialAsBlkidReadsIt) {
  QB_NEEDS_TOOLS("mkfs.fat", "mkfs.exfat", "mkntfs", "mke2fs", "blkid");
  struct Case {
    const char* name;
    std::string make;  // %s is the image
    const char* kind;
  } cases[] = {
      {"fat12", "mkfs.fat -C -F 12 -i 1A2B3C4D %s 1440", "fat:"},
      {"fat16", "mkfs.fat -C -F 16 -i 0BADF00D %s 16384", "fat:"},
      {"fat32", "mkfs.fat -C -F 32 -i CAFE0032 %s 40000", "fat:"},
      {"exfat", "truncate -s 8M %s && mkfs.exfat %s", "exfat:"},
      {"ntfs", "truncate -s 8M %s && mkntfs -q -F -Q %s", "ntfs:"},
      {"ext4", "mke2fs -q -t ext4 -U 6b1f7a2e-90c4-4d5e-8f00-123456789abc %s 4M", "ext:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = Image(std::string(c.name) + ".img");
    std::string command = c.make;
    for (std::size_t at; (at = command.find("%s")) != std::string::npos;) {
      command.replace(at, 2, Quoted(image));
    }
    const ToolRun made = RunTool(command + " >/dev/null");
    ASSERT_EQ(0, made.status) << made.output;
    const std::string uuid = BlkidUuid(image);
    ASSERT_FALSE(uuid.empty());
    Dos& d = Make({{'A', image.string()}});
    EXPECT_EQ(c.kind + uuid, d.MediumIdentity("A"));
    EXPECT_FALSE(d.DosFailed());
  }
  // CDs: the creation time (blkid's UUID) and the size tell two images of
  // one label apart.
  std::vector<std::string> identities;
  for (const char* when : {"2001010112000000", "2002020212000000"}) {
    const fs::path image = Image(std::string(when) + ".iso");
    const ToolRun made =
        RunTool("xorriso -as mkisofs -quiet -V ISOIMAGE --modification-date=" + std::string(when) +
                " -o " + Quoted(image) + " " + Quoted(Tree()) + " 2>&1");
    ASSERT_EQ(0, made.status) << made.output;
    std::string digits = BlkidUuid(image);
    digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    Dos& d = Make({{'A', image.string()}});
    const std::string identity = d.MediumIdentity("A");
    EXPECT_EQ("iso:" + digits + "+0/" + std::to_string(fs::file_size(image)), identity);
    identities.push_back(identity);
  }
  EXPECT_NE(identities[0], identities[1]);
  // A directory is its path; an empty drive has none.
  Dos& d = Make({{'A', Tree().string()}, {'B', (Temp() / "absent").string()}});
  EXPECT_EQ("path:" + fs::canonical(Tree()).string(), d.MediumIdentity("A"));
  EXPECT_EQ("", d.MediumIdentity("B"));
  EXPECT_EQ(71, d.DosErrorNumber());
}

TEST_F(ImageTest, StackOfDisksTakesTheNextAtEachChange) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  const fs::path folder = Temp() / "floppies";
  fs::create_directories(folder);
  for (const char* name : {"disk2.img", "disk1.img", "disk3.img"}) {
    MakeFatImage(folder / name, 12, std::string("L") + name[4], Tree());
  }
  WriteFile(folder / "notes.txt", "not a disk");
  struct Case {
    const char* what;
    std::vector<DriveMapping> mappings;
  } cases[] = {
      {"wildcard", {{'A', (folder / "*.img").string()}}},
      {"repeated letter",
       {{'A', (folder / "disk1.img").string()},
        {'A', (folder / "disk2.img").string()},
        {'A', (folder / "disk3.img").string()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dos& d = Make(c.mappings);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
      d.ChangeDisk('A');
      seen.push_back(d.DiskImageName('A') + " " + d.GetVolumeLabel("A"));
    }
    EXPECT_EQ((std::vector<std::string>{"disk1.img L1         ", "disk2.img L2         ",
                                        "disk3.img L3         "}),
              seen);
    d.ChangeDisk('A');
    EXPECT_EQ("", d.DiskImageName('A'));
    d.GetVolumeLabel("A");
    EXPECT_EQ(71, d.DosErrorNumber());
  }
  // A single image stays in its drive.
  Dos& single = Make({{'A', (folder / "disk2.img").string()}});
  single.ChangeDisk('A');
  single.ChangeDisk('A');
  EXPECT_EQ("L2         ", single.GetVolumeLabel("A"));
  // Asked for another, a single image that cannot be read leaves the drive
  // and a readable one stays.
  WriteFile(folder / "bad.img", "not a disk");
  Dos& bad = Make({{'A', (folder / "bad.img").string()}, {'B', (folder / "disk1.img").string()}});
  bad.GetVolumeLabel("A");
  EXPECT_EQ(57, bad.DosErrorNumber());
  bad.TryAnotherDisk('A');
  bad.TryAnotherDisk('B');
  bad.GetVolumeLabel("A");
  EXPECT_EQ(71, bad.DosErrorNumber());
  EXPECT_EQ("L1         ", bad.GetVolumeLabel("B"));
  // A wildcard that finds nothing is an empty drive.
  Dos& none = Make({{'A', (folder / "*.iso").string()}});
  none.GetVolumeLabel("A");
  EXPECT_EQ(71, none.DosErrorNumber());
}

// An image that lies inside the directory of another drive reads as its
// own drive, whichever letter either has; the other drive still lists the
// image as a file.
TEST_F(ImageTest, ImageInsideAnotherDrivesDirectoryReads) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  const fs::path image = Root() / "images" / "disk1.img";
  MakeFatImage(image, 12, "INSIDE", Tree());
  for (char letter : {'A', 'E'}) {
    SCOPED_TRACE(letter);
    Dos& d = Make({{letter, image.string()}, {'B', Temp().string()}});
    const std::string drive(1, letter);
    EXPECT_EQ("INSIDE     ", d.GetVolumeLabel(drive));
    EXPECT_TRUE(d.FileExists(drive + ":\\SUB\\DATA.BIN"));
    EXPECT_TRUE(d.FileExists("D:\\IMAGES\\DISK1.IMG"));
    EXPECT_TRUE(d.FileExists("B:\\D\\IMAGES\\DISK1.IMG"));
  }
}

// A disk put in a drive replaces what it held, a stack included.
TEST_F(ImageTest, InsertedDiskReplacesTheDrivesDisk) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  MakeFatImage(Image("one.img"), 12, "ONE", Tree());
  fs::create_directories(Temp() / "folder");
  WriteFile(Temp() / "folder" / ".quillbox-label", "FOLDER\n");
  Dos& d = Make({{'A', Image("one.img").string()}, {'A', Image("one.img").string()}});
  d.InsertDisk('A', (Temp() / "folder").string());
  EXPECT_EQ("FOLDER     ", d.GetVolumeLabel("A"));
  EXPECT_EQ("", d.DiskImageName('A'));
  d.ChangeDisk('A');
  EXPECT_EQ("FOLDER     ", d.GetVolumeLabel("A"));
  d.InsertDisk('A', Image("one.img").string());
  EXPECT_EQ("ONE        ", d.GetVolumeLabel("A"));
  EXPECT_EQ("one.img", d.DiskImageName('A'));
}

// The drive's records and label, to compare an image with the raw image
// or ISO it was made from.
std::string Reading(Dos& d) {
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  return d.GetVolumeLabel("A") + "\n" + Describe(Sorted(got));
}

class ContainerTest : public ImageTest {
 protected:
  // What the drive reads from path, and whether the disk refuses a label.
  std::string ReadAsDrive(const fs::path& path, bool* write_protected = nullptr) {
    Dos& d = Make({{'A', path.string()}});
    const std::string reading = Reading(d);
    EXPECT_FALSE(d.DosFailed()) << path;
    if (write_protected != nullptr) {
      d.SetVolumeLabel("A", "NEWLABEL");
      *write_protected = d.DosErrorNumber() == kErrWriteProtect;
    }
    return reading;
  }
  fs::path Floppy() {
    const fs::path raw = Image("floppy.img");
    if (!fs::exists(raw)) MakeFatImage(raw, 12, "FLOPPY", Tree());
    return raw;
  }
  fs::path Cd() {
    const fs::path iso = Image("cd.iso");
    if (!fs::exists(iso)) MakeIsoImage(iso, "GAMES_CD", Tree());
    return iso;
  }
};

TEST_F(ContainerTest, FloppyFormatsDsktransWritesReadAsTheRawImage) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "dsktrans");
  const std::string want = ReadAsDrive(Floppy());
  ASSERT_NE(std::string::npos, want.find("\\SUB\\DATA.BIN")) << want;
  const std::vector<std::uint8_t> raw = ReadBytes(Floppy());
  for (const char* type : {"imd", "tele", "copyqm", "dsk", "edsk", "ldbs", "qrst", "ydsk"}) {
    SCOPED_TRACE(type);
    const fs::path image = Image(std::string("floppy.") + type);
    const ToolRun made = RunTool("dsktrans -itype raw -otype " + std::string(type) + " " +
                                 Quoted(Floppy()) + " " + Quoted(image));
    ASSERT_EQ(0, made.status) << made.output;
    bool write_protected = false;
    EXPECT_EQ(want, ReadAsDrive(image, &write_protected));
    EXPECT_TRUE(write_protected);
    EXPECT_EQ(ReadBytes(Floppy()), raw) << "nothing written into the raw image";
  }
}

TEST_F(ContainerTest, TelediskWithAdvancedCompressionReadsBackThroughDsktransAndAsADrive) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "dsktrans");
  const fs::path plain = Image("plain.td0");
  ASSERT_EQ(
      0,
      RunTool("dsktrans -itype raw -otype tele " + Quoted(Floppy()) + " " + Quoted(plain)).status);
  const fs::path packed = Image("packed.td0");
  WriteBytes(packed, AdvancedTeledisk(ReadBytes(plain)));
  ASSERT_EQ('t', ReadBytes(packed)[0]);
  EXPECT_LT(fs::file_size(packed), fs::file_size(plain));
  // dsktrans unpacks it to the raw image it came from.
  const fs::path back = Image("back.img");
  const ToolRun unpacked =
      RunTool("dsktrans -itype tele -otype raw " + Quoted(packed) + " " + Quoted(back));
  ASSERT_EQ(0, unpacked.status) << unpacked.output;
  EXPECT_TRUE(ReadBytes(back) == ReadBytes(Floppy()));
  EXPECT_EQ(ReadAsDrive(Floppy()), ReadAsDrive(packed));
}

TEST_F(ContainerTest, PackedImagesReadAsTheImageInside) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "zip", "gzip", "7zz", "dsktrans");
  const std::string want = ReadAsDrive(Floppy());
  const fs::path imd = Image("disk.imd");
  ASSERT_EQ(
      0, RunTool("dsktrans -itype raw -otype imd " + Quoted(Floppy()) + " " + Quoted(imd)).status);
  const std::string folder = Quoted(Temp());
  struct Case {
    const char* archive;
    std::string command;
  } cases[] = {
      {"one.zip", "zip -q -j one.zip floppy.img"},
      {"notes.zip", "echo notes > README.TXT && zip -q -j notes.zip README.TXT floppy.img"},
      {"imd.zip", "zip -q -j imd.zip disk.imd"},
      {"floppy.img.gz", "gzip -k -c floppy.img > floppy.img.gz"},
      {"one.7z", "7zz a -bd -bso0 one.7z floppy.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const ToolRun made = RunTool("cd " + folder + " && " + c.command);
    ASSERT_EQ(0, made.status) << made.output;
    bool write_protected = false;
    EXPECT_EQ(want, ReadAsDrive(Image(c.archive), &write_protected));
    EXPECT_TRUE(write_protected);
  }
}

TEST_F(ContainerTest, ArchiveOfSeveralImagesIsAStackInNameOrder) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "zip");
  MakeFatImage(Image("b-disk2.img"), 12, "SECOND", Tree());
  MakeFatImage(Image("a-disk1.img"), 12, "FIRST", Tree());
  ASSERT_EQ(0,
            RunTool("cd " + Quoted(Temp()) + " && zip -q set.zip b-disk2.img a-disk1.img").status);
  Dos& d = Make({{'A', Image("set.zip").string()}});
  d.ChangeDisk('A');
  EXPECT_EQ("FIRST      ", d.GetVolumeLabel("A"));
  EXPECT_EQ("set.zip#1", d.DiskImageName('A'));
  d.ChangeDisk('A');
  EXPECT_EQ("SECOND     ", d.GetVolumeLabel("A"));
  d.ChangeDisk('A');
  d.GetVolumeLabel("A");
  EXPECT_EQ(kErrNotReady, d.DosErrorNumber());

  // A wildcard over archives stacks every image of each, in turn.
  fs::create_directory(Image("sets"));
  fs::rename(Image("set.zip"), Image("sets") / "a.zip");
  ASSERT_EQ(0, RunTool("cd " + Quoted(Temp()) + " && zip -q sets/b.zip a-disk1.img").status);
  Dos& w = Make({{'B', (Image("sets") / "*.zip").string()}});
  std::vector<std::string> labels;
  for (int i = 0; i < 4; ++i) {
    w.ChangeDisk('B');
    labels.push_back(w.GetVolumeLabel("B"));
  }
  EXPECT_EQ((std::vector<std::string>{"FIRST      ", "SECOND     ", "FIRST      ", ""}), labels);
}

TEST_F(ContainerTest, CdImagesReadAsTheIsoTheyWereMadeFromAndTheirToolsReadThemBack) {
  QB_NEEDS_TOOLS("xorriso", "bchunk", "cd-read", "iat", "ccd2iso");
  const std::string want = ReadAsDrive(Cd());
  ASSERT_NE(std::string::npos, want.find("GAMES_CD")) << want;
  const std::vector<std::uint8_t> iso = ReadBytes(Cd());
  const fs::path dir = Temp();
  // Each format, and the tool that turns it back into the ISO's sectors.
  struct Case {
    std::string name;
    fs::path image;
    std::string back;  // writes back.iso from the image in dir
  } cases[] = {
      {"bin/cue mode 1", WriteBinCue(Cd(), dir, "m1", CdMode::kMode1Raw),
       "bchunk m1.bin m1.cue back && mv back01.iso back.iso"},
      {"bin/cue mode 2", WriteBinCue(Cd(), dir, "m2", CdMode::kMode2Form1Raw),
       "cd-read --no-header -m m2f1 --cue-file=m2.cue -s 0 -n " +
           std::to_string(iso.size() / 2048) + " -o back.iso >/dev/null"},
      {"toc", WriteToc(Cd(), dir, "t1", CdMode::kMode1Raw),
       "cd-read --no-header -m m1f1 --toc-file=t1.toc -s 0 -n " +
           std::to_string(iso.size() / 2048) + " -o back.iso >/dev/null"},
      {"nrg cooked", WriteNrg(Cd(), dir, "n1", CdMode::kMode1Cooked),
       "iat n1.nrg back.iso >/dev/null"},
      {"nrg raw", WriteNrg(Cd(), dir, "n2", CdMode::kMode1Raw), "iat n2.nrg back.iso >/dev/null"},
      {"clonecd", WriteCcd(Cd(), dir, "c1"), "ccd2iso c1.img back.iso >/dev/null"},
      {"alcohol raw", WriteMds(Cd(), dir, "a1", CdMode::kMode1Raw),
       "iat a1.mdf back.iso >/dev/null"},
      {"alcohol mode 2", WriteMds(Cd(), dir, "a2", CdMode::kMode2Form1Raw),
       "iat a2.mdf back.iso >/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "back.iso");
    const ToolRun back = RunTool("cd " + Quoted(dir) + " && " + c.back);
    ASSERT_EQ(0, back.status) << back.output;
    std::vector<std::uint8_t> sectors = ReadBytes(dir / "back.iso");
    sectors.resize(std::min(sectors.size(), iso.size()));
    EXPECT_TRUE(sectors == iso) << "the tool reads back other sectors";
    bool write_protected = false;
    EXPECT_EQ(want, ReadAsDrive(c.image, &write_protected));
    EXPECT_TRUE(write_protected);
  }
}

TEST_F(ContainerTest, HybridCdShowsItsHfsPlusSideAsAPartition) {
  QB_NEEDS_TOOLS("xorriso");
  // xorriso writes an Apple partition map beside the ISO 9660 volume; the
  // HFS+ volume is its third entry. (Debian has no tool that makes plain
  // HFS+ or HFS images The Sleuth Kit reads: hfsprogs is not packaged,
  // and hformat's HFS is not read.)
  const fs::path image = Image("hybrid.iso");
  const ToolRun made = RunTool("xorriso -as mkisofs -quiet -hfsplus -V HYBRID -o " + Quoted(image) +
                               " " + Quoted(Tree()));
  ASSERT_EQ(0, made.status) << made.output;
  Dos& d = Make({{'A', image.string() + "#3"}});
  std::vector<MdirEntry> got;
  Walk(d, "", got);
  EXPECT_EQ("HYBRID     ", d.GetVolumeLabel("A"));
  const std::string listed = Describe(Sorted(got));
  // HFS+ keeps the long names, which take the alias rule.
  EXPECT_NE(std::string::npos, listed.find("\\README.TXT 12 ")) << listed;
  EXPECT_NE(std::string::npos, listed.find("\\LONGFI~1.TEX 700 ")) << listed;
  EXPECT_NE(std::string::npos, listed.find("\\SUB\\DATA.BIN 3000 ")) << listed;
  d.SetVolumeLabel("A", "NEW");
  EXPECT_EQ(kErrWriteProtect, d.DosErrorNumber());
}

TEST_F(ContainerTest, BrokenContainersAreDisksThatCannotBeRead) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "xorriso", "zip", "dsktrans");
  const fs::path dir = Temp();
  const std::vector<std::uint8_t> iso = ReadBytes(Cd());
  Floppy();
  ASSERT_EQ(0, RunTool("cd " + Quoted(dir) + " && zip -q good.zip floppy.img").status);
  ASSERT_EQ(0, RunTool("dsktrans -itype raw -otype imd " + Quoted(Floppy()) + " " +
                       Quoted(dir / "good.imd"))
                   .status);
  const std::vector<std::uint8_t> zip = ReadBytes(dir / "good.zip");
  const std::vector<std::uint8_t> imd = ReadBytes(dir / "good.imd");
  fs::create_directory(dir / "cds");
  WriteNrg(Cd(), dir / "cds", "lying", CdMode::kMode1Cooked);
  std::vector<std::uint8_t> nrg = ReadBytes(dir / "cds" / "lying.nrg");
  // The footer points at the chunks from ten gigabytes on.
  for (int i = 0; i < 8; ++i)
    nrg[nrg.size() - 8 + i] = static_cast<std::uint8_t>((10ULL << 30) >> (8 * (7 - i)));
  WriteBytes(dir / "cds" / "lying.nrg", nrg);
  WriteMds(Cd(), dir / "cds", "huge", CdMode::kMode1Raw);
  std::vector<std::uint8_t> mds = ReadBytes(dir / "cds" / "huge.mds");
  mds[0x58 + 0x0A] = 0xFF;  // more track blocks than the file holds
  WriteBytes(dir / "cds" / "huge.mds", mds);
  WriteBytes(
      dir / "cds" / "cut.bin",
      CdTrack(std::vector<std::uint8_t>(iso.begin(), iso.begin() + 17 * 2048), CdMode::kMode1Raw));
  WriteFile(dir / "cds" / "cut.cue",
            "FILE \"cut.bin\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
  WriteFile(dir / "cds" / "escape.cue",
            "FILE \"../floppy.img\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
  WriteFile(dir / "cds" / "absent.cue",
            "FILE \"GAME.BIN\" BINARY\n TRACK 01 MODE1/2352\n INDEX 01 00:00:00\n");
  WriteFile(dir / "cds" / "ten.ccd",
            "[CloneCD]\nVersion=3\n[Entry 0]\nPoint=0x01\nControl=0x04\nPLBA=5000000\n");
  WriteFile(dir / "cds" / "ten.img", std::string(2352 * 20, '\0'));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;  // empty: made above
    std::string problem;
  } cases[] = {
      {"cut.zip", {zip.begin(), zip.begin() + static_cast<std::ptrdiff_t>(zip.size() / 2)}, ""},
      {"cut.imd", {imd.begin(), imd.begin() + static_cast<std::ptrdiff_t>(imd.size() / 3)}, ""},
      {"cut.gz", {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0, 3, 0x4B, 0x4C}, ""},
      {"cds/lying.nrg", {}, ""},
      {"cds/huge.mds", {}, ""},
      {"cds/cut.cue", {}, ""},
      {"cds/escape.cue", {}, "../floppy.img is not beside escape.cue"},
      {"cds/absent.cue", {}, "GAME.BIN is missing"},
      {"cds/ten.ccd", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = dir / c.name;
    if (!c.bytes.empty()) WriteBytes(image, c.bytes);
    const std::vector<std::uint8_t> before = ReadBytes(image);
    Dos& d = Make({{'A', image.string()}});
    EXPECT_EQ("", d.GetVolumeLabel("A"));
    EXPECT_TRUE(d.DosFailed());
    EXPECT_NE(kErrNotReady, d.DosErrorNumber()) << "a disk is in the drive";
    d.ChangeDrive("A");
    d.ListFileNames("A:\\*.*");
    EXPECT_TRUE(d.DosFailed());
    EXPECT_EQ(c.problem, d.DiskProblem('A'));
    EXPECT_TRUE(ReadBytes(image) == before);
  }
}

TEST(UnpackBoundsTest, AnImageLargerThanTheBoundIsRefusedAndLeavesNoFile) {
  QB_NEEDS_TOOLS("gzip", "zip");
  TempDir tree;
  const fs::path folder = tree.path() / "packed";
  fs::create_directory(folder);
  ASSERT_EQ(0, RunTool("cd " + Quoted(folder) +
                       " && head -c 3000000 /dev/zero > big.img && "
                       "gzip -k big.img && zip -q big.zip big.img && rm big.img")
                   .status);
  PosixHostFs host;
  // In memory up to 1 MB, then in a temporary file: 2 MB, then 4 MB at most.
  setenv("TMPDIR", tree.path().c_str(), 1);
  for (const char* name : {"big.img.gz", "big.zip"}) {
    SCOPED_TRACE(name);
    const std::string packed = (folder / name).string();
    int err = 0;
    const std::vector<std::string> names = PackedImageNames(host, packed, err);
    ASSERT_EQ(1u, names.size());
    UnpackOutcome refused = UnpackMember(host, packed, names[0], UnpackBounds{1 << 20, 2 << 20});
    EXPECT_NE(0, refused.err);
    EXPECT_EQ(nullptr, refused.image.raw);
    UnpackOutcome taken = UnpackMember(host, packed, names[0], UnpackBounds{1 << 20, 4 << 20});
    ASSERT_EQ(0, taken.err);
    EXPECT_EQ(3000000u, taken.image.raw->Size());
  }
  unsetenv("TMPDIR");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(tree.path())) files += entry.path() != folder;
  EXPECT_EQ(0u, files) << "the temporary files have no name";
}

// ISO primary names that are one name once their version and dot go (a
// file "PROJECTS.;1" beside a folder "PROJECTS") get aliases as host names
// do, and both read; a damaged directory record loses only itself.
TEST_F(ImageTest, IsoNamesThatClashGetAliasesAndADamagedRecordLosesOnlyItself) {
  QB_NEEDS_TOOLS("xorriso");
  const fs::path cd = Temp() / "cd";
  WriteFile(cd / "projects 2023", "a");
  WriteFile(cd / "projects 2024" / "x.txt", "b");
  WriteFile(cd / "pair" / "a.txt", "a");
  WriteFile(cd / "pair" / "b.txt", "b");
  const fs::path iso = Image("clash.iso");
  ASSERT_EQ(0, RunTool("xorriso -as mkisofs -quiet -o " + Quoted(iso) + " " + Quoted(cd)).status);
  // xorriso's own reader of the primary names meets the clash too.
  const ToolRun primary = RunTool("xorriso -read_fs ecma119 -indev " + Quoted(iso) + " -find /");
  ASSERT_NE(std::string::npos, primary.output.find("name collision")) << primary.output;

  Dos& d = Make({{'A', iso.string()}});
  EXPECT_EQ(std::vector<std::string>{"PROJEC~1    "}, d.ListFileNames("A:\\*.*"));
  EXPECT_EQ((std::vector<std::string>{"PAIR        ", "PROJECTS    "}),
            d.ListSubdirectoryNames("A:\\*.*"));
  EXPECT_TRUE(d.FileExists("A:\\PROJECTS\\X.TXT"));
  EXPECT_EQ(1, d.GetFileSize("A:\\PROJEC~1"));

  // The name length of A.TXT's record runs past the record.
  std::string bytes = ReadFile(iso);
  const std::size_t name = bytes.find("A.TXT;1");
  ASSERT_NE(std::string::npos, name);
  bytes[name - 1] = static_cast<char>(120);
  WriteFile(iso, bytes);
  Dos& damaged = Make({{'A', iso.string()}});
  EXPECT_EQ(std::vector<std::string>{"B.TXT       "}, damaged.ListFileNames("A:\\PAIR\\*.*"));
  EXPECT_TRUE(damaged.FileExists("A:\\PROJECTS\\X.TXT"));
}

}  // namespace
}  // namespace qb::testing
