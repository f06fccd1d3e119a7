// Files of 100,000,000 bytes and more, whose records hold their sizes only
// rounded: every command word gives and compares their exact sizes, kept
// beside the index, through re-reads, and from disk images; a companion
// written without them gives the records' rounded sizes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

constexpr std::uint64_t kFiveGiB = std::uint64_t{5} << 30;

// Sparse files on both sides of each rounding: the largest size a record
// holds, the first it rounds, and 32-bit sizes.
const std::map<std::string, std::uint64_t> kSizes = {
    {"a.bin", 99'999'999},    {"b.bin", 100'000'000},   {"c.bin", 100'000'001},
    {"d.bin", 4'294'967'295}, {"e.bin", 4'294'967'296}, {"f.bin", kFiveGiB},
};

void MakeSparse(const fs::path& path, std::uint64_t size) {
  WriteFile(path, "");
  fs::resize_file(path, size);
}

// "name size" for each file of an export (csv, json or ncdu), as python
// reads the format, sorted by name.
std::string ExportedSizes(const fs::path& work, const std::string& format) {
  const CommandRun run = RunWord(work, {"export", "--format=" + format, "DISKS"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  const fs::path out = work / ("out." + format);
  WriteFile(out, run.out);
  const std::string script =
      "import csv, json, sys\n"
      "rows = []\n"
      "kind, name = sys.argv[1], sys.argv[2]\n"
      "if kind == 'csv':\n"
      "    for row in csv.DictReader(open(name, newline='', encoding='utf-8')):\n"
      "        rows.append((row['name'], int(row['size'])))\n"
      "elif kind == 'json':\n"
      "    for line in open(name, encoding='utf-8'):\n"
      "        o = json.loads(line)\n"
      "        rows.append((o['name'], o['size']))\n"
      "else:\n"
      "    def walk(node):\n"
      "        if isinstance(node, list):\n"
      "            for child in node[1:]: walk(child)\n"
      "        else:\n"
      "            rows.append((node['name'], node['asize']))\n"
      "    walk(json.load(open(name, encoding='utf-8'))[3])\n"
      "for name, size in sorted(rows):\n"
      "    print(name, size)\n";
  WriteFile(work / "sizes.py", script);
  int status = 0;
  const std::string sizes = Shell(
      "python3 " + Quoted(work / "sizes.py") + " " + format + " " + Quoted(out) + " 2>&1", status);
  EXPECT_EQ(0, status) << sizes;
  return sizes;
}

std::string Want(const std::map<std::string, std::uint64_t>& sizes) {
  std::string text;
  for (const auto& [name, size] : sizes) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text += upper + " " + std::to_string(size) + "\n";
  }
  return text;
}

// The DOS names find gives, one line each, in its order.
std::string Found(const fs::path& work, const std::vector<std::string>& options) {
  std::vector<std::string> words = {"find", "*", "DISKS"};
  words.insert(words.begin() + 1, options.begin(), options.end());
  std::string names;
  for (const std::string& line : RunWord(work, words).Lines()) {
    const std::size_t path = line.find('\t') + 1;
    names += line.substr(path + 1, line.find('\t', path) - path - 1) + " ";
  }
  return names;
}

TEST(ExactSizes, ADirectoryIsExportedFoundAndVerifiedToTheByte) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "BIG\n");
  for (const auto& [name, size] : kSizes) MakeSparse(d / "s1" / name, size);
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "DISKS", "s1"}).status);
  for (const char* format : {"csv", "json", "ncdu"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(Want(kSizes), ExportedSizes(d, format));
  }

  struct Case {
    std::vector<std::string> options;
    std::string names;
  } cases[] = {
      {{"--size", "100000000"}, "B.BIN "},
      {{"--size", "-100000000"}, "A.BIN "},
      {{"--size", "+100000000"}, "C.BIN D.BIN E.BIN F.BIN "},
      {{"--size", "4294967295"}, "D.BIN "},
      {{"--size", "+4294967295", "--size", "-5G"}, "E.BIN "},
      {{"--size", "5G"}, "F.BIN "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1]);
    EXPECT_EQ(c.names, Found(d, c.options));
  }
  const std::vector<std::string> d_line = RunWord(d, {"find", "D.BIN", "DISKS"}).Lines();
  ASSERT_EQ(1u, d_line.size());
  EXPECT_EQ("BIG\t\\D.BIN\t4294967295\t", d_line[0].substr(0, 22));

  // A size that changes within the record's rounding is a change; the
  // others match.
  MakeSparse(d / "s1" / "c.bin", 100'000'002);
  const CommandRun verify = RunWord(d, {"verify", "DISKS", "s1"});
  EXPECT_NE(std::string::npos, verify.out.find("\\C.BIN\t" + (d / "s1" / "c.bin").string() +
                                               "\tsize 100000001 -> 100000002\n"))
      << verify.out;
  EXPECT_NE(std::string::npos, verify.out.find("BIG: 5 files match, 1 changed, 0 missing, 0 new"))
      << verify.out;

  // Read again, every file keeps its exact size, the changed one its new.
  std::map<std::string, std::uint64_t> now = kSizes;
  now["c.bin"] = 100'000'002;
  const CommandRun again = RunWord(d, {"add", "DISKS.!21", "s1"});
  ASSERT_EQ(kExitFound, again.status) << again.err;
  EXPECT_EQ(Want(now), ExportedSizes(d, "csv"));

  // A companion written without the sizes (by an earlier version) still
  // names every file; the sizes are the records' rounded ones.
  const fs::path companion = d / "DISKS.!HN";
  std::string text = ReadFile(companion);
  ASSERT_EQ(0u, text.find("QUILLBOX HOST NAMES 3\n"));
  text.replace(0, 21, "QUILLBOX HOST NAMES 2");
  for (const auto& [name, size] : now) {
    const std::string field = "\t" + std::to_string(size) + "\n";
    if (const std::size_t at = text.find(name + field); at != std::string::npos) {
      text.erase(at + name.size(), field.size() - 1);
    }
  }
  WriteFile(companion, text);
  EXPECT_EQ(Want({{"a.bin", 99'999'999},
                  {"b.bin", 97'656 * 1024},
                  {"c.bin", 97'656 * 1024},
                  {"d.bin", 4'194'304 * 1024ull},
                  {"e.bin", 4'194'304 * 1024ull},
                  {"f.bin", 5'242'880 * 1024ull}}),
            ExportedSizes(d, "csv"));
  EXPECT_EQ("D.BIN E.BIN ", Found(d, {"--size", "4294967296"}));
  EXPECT_NE(std::string::npos,
            RunWord(d, {"find", "F.BIN", "DISKS"}).out.find((d / "s1" / "f.bin").string()));
}

// Copies are told by their exact sizes, and their bytes are counted so.
TEST(ExactSizes, CopiesAreToldAndTotalledByTheirExactSizes) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "ONE\n");
  WriteFile(d / "s2" / ".quillbox-label", "TWO\n");
  MakeSparse(d / "s1" / "movie.mkv", 4'294'967'295);
  MakeSparse(d / "s2" / "movie.mkv", 4'294'967'296);  // rounds alike: another file
  MakeSparse(d / "s1" / "disk.iso", 100'000'001);
  MakeSparse(d / "s2" / "disk.iso", 100'000'001);
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "DISKS", "s1", "s2"}).status);
  const std::vector<std::string> dups = RunWord(d, {"dups", "DISKS"}).Lines();
  ASSERT_FALSE(dups.empty());
  EXPECT_EQ("name\t2 copies\t100000001 bytes\t100000001 bytes in copies\tONE, TWO", dups[0]);
  EXPECT_EQ(
      "1 sets (0 by hash, 1 by name, size and date), 2 files, 100000001 bytes in copies "
      "beyond the first",
      dups.back());
  const CommandRun unique = RunWord(d, {"unique", "ONE", "DISKS"});
  EXPECT_NE(std::string::npos, unique.out.find("\\MOVIE.MKV\t4294967295\t")) << unique.out;
  EXPECT_NE(std::string::npos, unique.out.find("4294967295 bytes")) << unique.out;
}

// A file of an image whose directory gives 0xFFFFFFFF bytes, and a large
// member of an archive.
TEST(ExactSizes, ImageEntriesAndArchiveMembersAreExportedExactly) {
  QB_NEEDS_TOOLS("xorriso", "mkfs.fat", "mcopy", "tar");
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "tree" / "BIG.BIN", "big");
  WriteFile(d / "tree" / "SMALL.TXT", "small");
  struct Case {
    const char* image;
    // Where the file's size lies in its directory entry, from its name.
    std::vector<std::ptrdiff_t> size_at;
  } cases[] = {
      {"cd.iso", {10 - 33, 14 - 33}},  // ISO 9660: both byte orders
      {"fat.img", {28}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const fs::path image = d / c.image;
    const bool iso = std::string_view(c.image).ends_with(".iso");
    if (iso) {
      ASSERT_EQ(0, RunTool("xorriso -as mkisofs -quiet -R -V CD -o " + Quoted(image) + " " +
                           Quoted(d / "tree"))
                       .status);
    } else {
      MakeFatImage(image, 12, "FLOPPY", d / "tree");
    }
    std::string bytes = ReadFile(image);
    const std::size_t name = bytes.find(iso ? "BIG.BIN;1" : "BIG     BIN");
    ASSERT_NE(std::string::npos, name);
    for (const std::ptrdiff_t at : c.size_at) {
      bytes.replace(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(name) + at), 4,
                    "\xFF\xFF\xFF\xFF");
    }
    WriteFile(image, bytes);
    fs::remove(d / "DISKS.!21");
    const CommandRun add = RunWord(d, {"add", "DISKS", c.image});
    ASSERT_EQ(kExitFound, add.status) << add.err;
    EXPECT_EQ("BIG.BIN 4294967295\nSMALL.TXT 5\n", ExportedSizes(d, "csv"));
  }

  MakeSparse(d / "work" / "movie.mkv", 100'000'001);
  fs::create_directories(d / "s1");
  ASSERT_EQ(0, RunTool("tar --sparse -C " + Quoted(d / "work") + " -cf " +
                       Quoted(d / "s1" / "ARCH.TAR") + " movie.mkv")
                   .status);
  fs::remove(d / "DISKS.!21");
  const CommandRun add = RunWord(d, {"add", "--archives", "DISKS", "s1"});
  ASSERT_EQ(kExitFound, add.status) << add.err;
  EXPECT_EQ("ARCH.TAR " + std::to_string(fs::file_size(d / "s1" / "ARCH.TAR")) +
                "\nMOVIE.MKV 100000001\n",
            ExportedSizes(d, "csv"));
}

}  // namespace
}  // namespace qb::testing
