// FAT images read without The Sleuth Kit, judged by The Sleuth Kit and by
// mdir: every entry, field and byte the same as The Sleuth Kit reads them,
// damaged entries included, and dates as mdir shows them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/image_readers.h"
#include "dos/posix_host_fs.h"
#include "dos_fixture.h"
#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Every entry below directory, one line each with every field the program
// takes and the file's bytes.
void Describe(ImageReader& reader, const ImageEntry& directory, const std::string& path,
              std::string& out) {
  std::vector<ImageEntry> entries;
  if (int err = reader.List(directory, entries); err != 0) {
    out += path + " error " + std::to_string(err) + "\n";
    return;
  }
  for (const ImageEntry& e : entries) {
    const std::string at = path + "/" + e.name;
    out += at + " kind " + std::to_string(static_cast<int>(e.stat.kind)) + " size " +
           std::to_string(e.stat.size) + " mtime " + std::to_string(e.stat.mtime_sec) + "." +
           std::to_string(e.stat.mtime_nsec) + " perm " + std::to_string(e.stat.permissions) +
           " inode " + std::to_string(e.stat.inode) + " id " + std::to_string(e.id) + "\n";
    if (e.stat.kind == HostStat::Kind::kDirectory) {
      Describe(reader, e, at, out);
    } else {
      std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(e.stat.size, 1 << 20)), 0);
      const std::int64_t got = reader.Read(e, data.data(), data.size(), 0);
      out += "  read " + std::to_string(got) + " " +
             (got > 0 ? std::to_string(std::hash<std::string>{}(data.substr(0, got))) : "") + "\n";
    }
  }
}

std::string Everything(ImageReader& reader) {
  const ImageEntry root = reader.Root();
  std::string out = "root mtime " + std::to_string(root.stat.mtime_sec) + " label [" +
                    reader.Label() + "] identity " + reader.Identity() + "\n";
  HostSpace space;
  out += "space " + std::to_string(reader.Space(space)) + " " + std::to_string(space.block_size) +
         " " + std::to_string(space.total_blocks) + " " + std::to_string(space.available_blocks) +
         "\n";
  Describe(reader, root, "", out);
  return out;
}

class FatReaderTest : public ::testing::Test {
 protected:
  fs::path Folder() { return temp.path(); }

  // What The Sleuth Kit reads of the image, and what this reader reads; ""
  // for this one when it does not take the image. Without handing over,
  // the reader is given a path The Sleuth Kit cannot open: it must read
  // everything itself.
  void Readings(const fs::path& image, std::string& theirs, std::string& ours,
                bool hand_over = true) {
    int err = 0;
    std::unique_ptr<ImageReader> tsk = OpenTskReader(host, image.string(), 0, err);
    ASSERT_NE(nullptr, tsk) << image;
    theirs = Everything(*tsk);
    const std::string path = hand_over ? image.string() : (Folder() / "none.img").string();
    std::unique_ptr<ImageReader> fat = OpenFatReader(
        host, path, OpenHostFileBytes(host, image.string(), fs::file_size(image), err), err);
    ours = fat != nullptr ? Everything(*fat) : "";
  }

  PosixHostFs host;
  TempDir temp;
};

// A tree of the kinds of entries tools write: long and short names,
// folders in folders, empty and multi-cluster files, read-only, hidden and
// system files, deleted entries, dates at the edges of what FAT keeps.
void MakeVariedTree(const fs::path& tree) {
  fs::create_directories(tree / "Deep" / "Deeper" / "Deepest");
  fs::create_directories(tree / "EMPTY");
  WriteFile(tree / "README.TXT", "read me\n");
  WriteFile(tree / "A Long Name With Spaces.document", std::string(5000, 'x'));
  WriteFile(tree / "ZERO.DAT", "");
  WriteFile(tree / "Deep" / "Deeper" / "Deepest" / "BIG.BIN", std::string(70000, 'b'));
  for (int k = 0; k < 40; ++k) {
    WriteFile(tree / "Deep" / ("file" + std::to_string(k) + ".txt"), std::to_string(k));
  }
  const std::pair<const char*, const char*> dates[] = {
      {"D1980.TXT", "1980-01-01 00:00:00"},  {"D1999.TXT", "1999-12-31 23:59:58"},
      {"D2000.TXT", "2000-02-29 12:34:56"},  {"D2037.TXT", "2037-12-31 23:59:58"},
      {"D2038.TXT", "2038-01-19 03:14:10"},  {"D2107.TXT", "2107-12-31 23:59:58"},
      {"DSUMMER.TXT", "2015-07-01 02:30:00"}};
  for (const auto& [name, date] : dates) {
    WriteFile(tree / name, name);
    ASSERT_EQ(0, RunTool("touch -d '" + std::string(date) + "' " + Quoted(tree / name)).status);
  }
}

// Every kind of FAT and every kind of entry is read as The Sleuth Kit reads
// it, without it.
TEST_F(FatReaderTest, ReadsEveryEntryAsTheSleuthKitDoes) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mattrib", "mdel");
  MakeVariedTree(Folder() / "tree");
  for (int bits : {12, 16, 32}) {
    SCOPED_TRACE("FAT" + std::to_string(bits));
    const fs::path image = Folder() / ("varied" + std::to_string(bits) + ".img");
    MakeFatImage(image, bits, "VARIED", Folder() / "tree");
    const std::string at = " -i " + Quoted(image);
    ASSERT_EQ(0, RunTool("mattrib" + at + " +r ::/README.TXT").status);
    ASSERT_EQ(0, RunTool("mattrib" + at + " +h ::/ZERO.DAT").status);
    ASSERT_EQ(0, RunTool("mattrib" + at + " +s +h ::/D1980.TXT").status);
    ASSERT_EQ(0, RunTool("mdel" + at + " ::/Deep/file7.txt ::/D1999.TXT").status);
    std::string theirs, ours;
    Readings(image, theirs, ours, false);
    EXPECT_EQ(theirs, ours);
  }
}

// Entries that The Sleuth Kit reads its own way (names it cleans up or
// passes over, dates it cannot convert, broken chains) are read as it
// reads them: the reading of their directory or file is handed to it.
TEST_F(FatReaderTest, DamagedEntriesAreReadAsTheSleuthKitReadsThem) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  const fs::path tree = Folder() / "plain";
  fs::create_directories(tree / "SUB");
  WriteFile(tree / "TARGET.TXT", std::string(3000, 't'));
  WriteFile(tree / "OTHER.TXT", "other");
  WriteFile(tree / "long name.txt", "long");
  // A root of four names or fewer is left to The Sleuth Kit.
  for (int k = 1; k <= 4; ++k) WriteFile(tree / ("F" + std::to_string(k) + ".TXT"), "f");
  WriteFile(tree / "SUB" / "INNER.TXT", std::string(1500, 'i'));
  WriteFile(tree / "SUB" / "inner long name.txt", "inner");
  // Offsets from the 32-byte entry (before it: its long name's slots) and
  // what is written there.
  struct Damage {
    const char* what;
    const char* entry;
    long offset;
    std::string bytes;
  };
  const Damage damages[] = {
      {"lower-case name", "TARGET  TXT", 0, "target"},
      {"name beyond ASCII", "TARGET  TXT", 1, "\x82\x8A"},
      {"0x05 first", "TARGET  TXT", 0, "\x05"},
      {"space inside the name", "TARGET  TXT", 2, " "},
      {"month 13", "TARGET  TXT", 24, std::string("\xA1\x31", 2)},
      {"day 0", "TARGET  TXT", 24, std::string("\xA0\x31", 2)},
      {"hour 25", "TARGET  TXT", 22, std::string("\x00\xC8", 2)},
      {"size beyond the volume", "TARGET  TXT", 28, "\xFF\xFF\xFF\x7F"},
      {"cluster beyond the volume", "TARGET  TXT", 26, "\xF0\x0F"},
      {"size without a cluster", "TARGET  TXT", 26, std::string("\x00\x00", 2)},
      {"unknown attribute bits", "TARGET  TXT", 11, "\xC0"},
      {"directory made a file", "SUB        ", 11, "\x20"},
      {"file made a directory", "OTHER   TXT", 11, "\x10"},
      {"sub-directory cluster beyond the volume", "SUB        ", 26, "\xF0\x0F"},
      {"volume label and directory", "OTHER   TXT", 11, "\x18"},
      {"long name made empty", "LONGNA~1TXT", -31, std::string("\x00\x00", 2)},
      {"long name's checksum wrong", "LONGNA~1TXT", -19, "\x00"},
      {"long name with a lone surrogate", "INNERL~1TXT", -31, std::string("\x00\xD8", 2)},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    const fs::path image = Folder() / "damaged.img";
    MakeFatImage(image, 12, "DAMAGED", tree);
    std::string bytes = ReadFile(image);
    const std::size_t at = bytes.find(damage.entry);
    ASSERT_NE(std::string::npos, at);
    bytes.replace(at + damage.offset, damage.bytes.size(), damage.bytes);
    WriteFile(image, bytes);
    std::string theirs, ours;
    Readings(image, theirs, ours);
    EXPECT_EQ(theirs, ours);
    fs::remove(image);
  }
}

// Broken chains in the table: a file's data or a directory's that loops,
// meets a free cluster or runs short of its size.
TEST_F(FatReaderTest, BrokenChainsAreReadAsTheSleuthKitReadsThem) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy");
  const fs::path tree = Folder() / "chains";
  fs::create_directories(tree / "SUB");
  WriteFile(tree / "LONG.BIN", std::string(5000, 'l'));
  for (int k = 0; k < 20; ++k) WriteFile(tree / "SUB" / ("F" + std::to_string(k) + ".TXT"), "f");
  // A root of four names or fewer is left to The Sleuth Kit.
  for (int k = 1; k <= 4; ++k) WriteFile(tree / ("Z" + std::to_string(k) + ".TXT"), "");
  // FAT12, one sector a cluster: LONG.BIN takes clusters 2-11, SUB 12-13
  // (the empty files take none).
  struct Break {
    const char* what;
    unsigned cluster;
    unsigned value;
  };
  const Break breaks[] = {{"file chain loops", 5, 3},
                          {"file chain meets a free cluster", 5, 0},
                          {"file chain ends early", 5, 0xFFF},
                          {"directory chain loops", 13, 12},
                          {"directory chain leaves the volume", 12, 0xF00}};
  for (const Break& b : breaks) {
    SCOPED_TRACE(b.what);
    const fs::path image = Folder() / "chains.img";
    MakeFatImage(image, 12, "CHAINS", tree);
    std::string bytes = ReadFile(image);
    ASSERT_NE(std::string::npos, bytes.find("LONG    BIN"));
    const std::size_t at = 512 + b.cluster * 3 / 2;
    unsigned pair =
        static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
    pair = (b.cluster & 1) ? (pair & 0x000F) | (b.value << 4) : (pair & 0xF000) | b.value;
    bytes[at] = static_cast<char>(pair & 0xFF);
    bytes[at + 1] = static_cast<char>(pair >> 8);
    WriteFile(image, bytes);
    std::string theirs, ours;
    Readings(image, theirs, ours);
    EXPECT_EQ(theirs, ours);
    fs::remove(image);
  }
}

// The dates of files at the edges of what FAT keeps, as a drive of the
// image shows them, against mdir; years past 2037 have no time (as The
// Sleuth Kit reads them), which the program shows as its earliest date.
TEST_F(FatReaderTest, DatesAtTheEdgesAreThoseMdirShows) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mdir");
  const fs::path tree = Folder() / "dates";
  fs::create_directories(tree);
  struct Case {
    const char* name;
    const char* date;  // as touch takes it, local time
    const char* mdir;  // what mdir shows, to the minute
  };
  const Case cases[] = {
      {"D1980.TXT", "1980-01-01 00:00:00", "1980-01-01 00:00"},
      {"DLEAP.TXT", "2000-02-29 12:34:56", "2000-02-29 12:34"},
      {"DEVE.TXT", "1999-12-31 23:59:59", "1999-12-31 23:59"},
      {"DNOON.TXT", "2010-06-15 12:00:01", "2010-06-15 12:00"},
      {"D2037.TXT", "2037-12-31 23:59:58", "2037-12-31 23:59"},
  };
  for (const Case& c : cases) {
    WriteFile(tree / c.name, c.name);
    ASSERT_EQ(0, RunTool("touch -d '" + std::string(c.date) + "' " + Quoted(tree / c.name)).status);
  }
  const fs::path image = Folder() / "dates.img";
  MakeFatImage(image, 16, "DATES", tree);
  std::uint64_t free_bytes = 0;
  const std::vector<MdirEntry> shown = MdirListing(image, free_bytes);
  int err = 0;
  std::unique_ptr<ImageReader> fat =
      OpenFatReader(host, image.string(),
                    OpenHostFileBytes(host, image.string(), fs::file_size(image), err), err);
  ASSERT_NE(nullptr, fat);
  std::vector<ImageEntry> entries;
  ASSERT_EQ(0, fat->List(fat->Root(), entries));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string from_mdir;
    for (const MdirEntry& e : shown) {
      if (e.path == std::string("\\") + c.name) from_mdir = e.stamp;
    }
    EXPECT_EQ(c.mdir, from_mdir);
    std::string read;
    for (const ImageEntry& e : entries) {
      if (e.name != c.name) continue;
      const std::time_t seconds = static_cast<std::time_t>(e.stat.mtime_sec);
      std::tm local{};
      localtime_r(&seconds, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
      read = stamp;
    }
    EXPECT_EQ(c.mdir, read);
  }
}

// The conversion itself where a stored field is out of range: what The
// Sleuth Kit makes of it, against the same local time made by hand.
TEST(FatLocalTimeTest, FieldsOutOfRangeAreTakenAsTheSleuthKitTakesThem) {
  auto local = [](int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&parts));
  };
  auto date = [](unsigned year, unsigned month, unsigned day) {
    return ((year - 1980) << 9) | (month << 5) | day;
  };
  auto time = [](unsigned hour, unsigned minute, unsigned second) {
    return (hour << 11) | (minute << 5) | (second / 2);
  };
  const struct {
    const char* what;
    unsigned date, time;
    std::int64_t want;
  } cases[] = {
      {"no date", 0, time(12, 0, 0), 0},
      {"first day", date(1980, 1, 1), 0, local(1980, 1, 1, 0, 0, 0)},
      {"last second kept", date(2037, 12, 31), time(23, 59, 58), local(2037, 12, 31, 23, 59, 58)},
      {"past 2037", date(2038, 1, 1), 0, 0},
      {"hour 24 taken as 0", date(2001, 5, 6), time(24, 10, 0), local(2001, 5, 6, 0, 10, 0)},
      {"minute 60 taken as 0", date(2001, 5, 6), (7u << 11) | (60u << 5),
       local(2001, 5, 6, 7, 0, 0)},
      {"31 February runs into March", date(2001, 2, 31), 0, local(2001, 3, 3, 0, 0, 0)},
      {"month 13 taken as January", date(2001, 13, 2), 0, local(2001, 1, 2, 0, 0, 0)},
      {"second 62 taken as 0", date(2001, 5, 6), 31, local(2001, 5, 6, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.want, FatLocalTime(c.date, c.time));
  }
}

}  // namespace
}  // namespace qb::testing
