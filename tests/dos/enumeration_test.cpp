/*
 * Checks how the DOS layer presents a host directory: which entries count as files or
 * subdirectories, how host names turn into 8.3 names and ~1 aliases, what sizes, dates and
 * attributes come back, and which error number follows a call. The tests fill the drive's root
 * with Put and MakeDir, take the layer from Make, and compare its count, list and info services
 * with each other and with fixed values. DosErrorNumber tells of the latest service call, so it is
 * read straight after the call it belongs to. The later tests also count host calls, to pin down
 * when a directory is read again.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Order follows the bytes of the host names, not the DOS names: '.' sorts before 'A', and 'A'
// before 'b', so .hidden leads although its alias begins with H.
TEST_F(DosTest, ListsFilesAndSubdirectoriesInHostByteOrder) {
  Put("b.txt");
  Put("A.TXT");
  Put("readme");
  Put(".hidden");
  Put(".quillbox-label", "DISK\n");
  MakeDir("zeta");
  MakeDir("Alpha");
  MakeDir(".git");
  fs::create_symlink("zeta", Root() / "link");
  mkfifo((Root() / "pipe").c_str(), 0600);
  Dos& d = Make();

  // The label file and the pipe are left out. The symbolic link counts as a file even though it
  // points at a directory, which is why the subdirectory count below is 3 and not 4.
  EXPECT_EQ(5, d.CountFiles("*.*"));
  // Names come back padded with spaces to 12 characters, the width of 8.3 with its dot.
  EXPECT_EQ((Names{"HIDDEN~1    ", "A.TXT       ", "B.TXT       ", "LINK        ", "README      "}),
            d.ListFileNames("*.*"));
  EXPECT_EQ(3, d.CountSubdirectories("*.*"));
  EXPECT_EQ((Names{"GIT~1       ", "ALPHA       ", "ZETA        "}),
            d.ListSubdirectoryNames("*.*"));
  EXPECT_FALSE(d.DosFailed());

  // Patterns, and a pattern with a directory part.
  EXPECT_EQ((Names{"A.TXT       ", "B.TXT       "}), d.ListFileNames("*.TXT"));
  // A pattern without a dot matches just the names that have no extension, so A.TXT and B.TXT drop
  // out here, unlike with "*.*".
  EXPECT_EQ((Names{"HIDDEN~1    ", "LINK        ", "README      "}), d.ListFileNames("*"));
  EXPECT_EQ(0, d.CountFiles("ZETA\\*.*"));
  EXPECT_FALSE(d.DosFailed());
}

// Counting nothing is a success with error 0, while listing nothing is error 53. Where the pattern
// or its place is itself at fault, both services give the same error.
TEST_F(DosTest, EmptyResultsAndTheirErrors) {
  Put("ONLY.TXT");
  MakeDir("EMPTY");
  Dos& d = Make();
  struct Case {
    const char* what;
    int count;
    int count_error;
    std::size_t listed;
    int list_error;
  };
  // Count and list run one after the other on the same pattern, and the error is checked between
  // them because the second call replaces it.
  auto check_dirs = [&](const char* pattern, Case c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.count, d.CountSubdirectories(pattern));
    EXPECT_EQ(c.count_error, d.DosErrorNumber());
    EXPECT_EQ(c.listed, d.ListSubdirectoryNames(pattern).size());
    EXPECT_EQ(c.list_error, d.DosErrorNumber());
  };
  auto check_files = [&](const char* pattern, Case c) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.count, d.CountFiles(pattern));
    EXPECT_EQ(c.count_error, d.DosErrorNumber());
    EXPECT_EQ(c.listed, d.ListFileNames(pattern).size());
    EXPECT_EQ(c.list_error, d.DosErrorNumber());
  };
  check_dirs("EMPTY\\*.*", {"directory with only . and ..", 0, 0, 0, 53});
  check_dirs("*.TXT", {"pattern that matches only files", 0, 0, 0, 53});
  check_files("EMPTY\\*.*", {"no files", 0, 0, 0, 53});
  check_files("NOPE\\*.*", {"missing directory", 0, 76, 0, 76});
  check_files("A:*.*", {"drive without a disk", 0, 71, 0, 71});
  check_files("Q:*.*", {"no such drive", 0, 77, 0, 77});
  check_files("", {"empty pattern", 0, 64, 0, 64});
  // One character past the longest name taken: 65 gives error 64, the same as an empty pattern.
  const std::string long_pattern(65, 'A');
  check_files(long_pattern.c_str(), {"pattern of 65 characters", 0, 64, 0, 64});
}

// The size is above 65535, so it would be cut short if it were kept in 16 bits.
TEST_F(DosTest, FileInfoOfFilesAndDirectories) {
  Put("data.bin", std::string(70000, 'x'));
  MakeDir("Sub");
  Dos& d = Make();
  // 1985-07-04 13:45:31 local time.
  struct tm when {};
  // struct tm counts years from 1900 and months from 0, so 85 and 6 mean July 1985.
  when.tm_year = 85;
  when.tm_mon = 6;
  when.tm_mday = 4;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 31;
  // A negative value lets mktime work out whether summer time applies, so the local hour stays 13
  // in whatever zone the test runs.
  when.tm_isdst = -1;
  const auto stamp =
      fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(mktime(&when)));
  fs::last_write_time(Root() / "data.bin", stamp);
  chmod((Root() / "data.bin").c_str(), 0444);

  FileInfo info = d.GetFileInfo("DATA.BIN");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_EQ(1985, info.year);
  EXPECT_EQ(7, info.month);
  EXPECT_EQ(4, info.day);
  EXPECT_EQ(13, info.hour);
  EXPECT_EQ(45, info.minute);
  EXPECT_EQ(30, info.second);  // two-second steps
  EXPECT_EQ(70000u, info.size);
  EXPECT_EQ(0x21, info.attribute);  // archive, read-only

  info = d.GetFileInfo("sub");
  EXPECT_EQ(0x10, info.attribute);

  // A missing file gives a zero year along with error 53, so a caller can tell it from a real
  // date, which starts at 1980.
  info = d.GetFileInfo("MISSING.TXT");
  EXPECT_EQ(0, info.year);
  EXPECT_EQ(53, d.DosErrorNumber());
}

// A DOS date holds the year as an offset from 1980 in seven bits, so 1980 to 2107 is the whole
// range. The two stamps lie outside it, at the start of 1971 and in 2112, and must land on the
// first and last day instead of wrapping round.
TEST_F(DosTest, FileDatesClampToTheDosRange) {
  Put("old");
  Put("future");
  Dos& d = Make();
  fs::last_write_time(Root() / "old", fs::file_time_type::clock::from_sys(
                                          std::chrono::system_clock::from_time_t(86400 * 365)));
  fs::last_write_time(Root() / "future", fs::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(4500000000LL)));
  FileInfo old_info = d.GetFileInfo("OLD");
  EXPECT_EQ(1980, old_info.year);
  EXPECT_EQ(1, old_info.month);
  EXPECT_EQ(1, old_info.day);
  FileInfo future_info = d.GetFileInfo("FUTURE");
  EXPECT_EQ(2107, future_info.year);
  EXPECT_EQ(12, future_info.month);
  EXPECT_EQ(31, future_info.day);
}

// An alias, a DOS name and a long host name must all lead to the same host file, whichever service
// takes the name.
TEST_F(DosTest, AliasesNameTheirHostFilesInEveryService) {
  Put("Long File Name.text", "hello");
  Put("readme.txt", "lower");
  Put("README.TXT", "upper");
  Dos& d = Make();
  // README.TXT already fits as a DOS name and keeps it, so the lower-case readme.txt has to take
  // the alias README~1.TXT.
  EXPECT_EQ((Names{"LONGFI~1.TEX", "README.TXT  ", "README~1.TXT"}), d.ListFileNames("*.*"));
  struct Case {
    const char* name;
    std::int64_t size;
  } cases[] = {{"longfi~1.tex", 5}, {"README.TXT", 5},          {"readme.txt", 5},
               {"README~1.TXT", 5}, {"long file name.text", 5}, {"NOSUCH", -1}};
  // GetFileSize gives -1 for a missing file, so the sign of the expected size also says what
  // FileExists must return.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.size, d.GetFileSize(c.name));
    EXPECT_EQ(c.size >= 0, d.FileExists(c.name));
  }
  // Both README entries stay apart: the DOS name reaches the upper-case one.
  std::vector<std::uint8_t> bytes(5);
  ASSERT_TRUE(d.LoadArray("readme.txt", bytes, 5, 1));
  EXPECT_EQ("upper", std::string(bytes.begin(), bytes.end()));
  // Both files are five bytes long, so the sizes above cannot tell them apart; their contents can.
  ASSERT_TRUE(d.LoadArray("README~1.TXT", bytes, 5, 1));
  EXPECT_EQ("lower", std::string(bytes.begin(), bytes.end()));

  d.DeleteFile("LONGFI~1.TEX");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_FALSE(fs::exists(Root() / "Long File Name.text"));
}

TEST_F(DosTest, OtherFilesystemsAreNotListed) {
  // /proc is always a filesystem of its own; the host root must not offer
  // it as a subdirectory of C:.
  Dos& d = Make();
  // Here C: stands for the host's root directory, not for the test's own folder.
  Names dirs = d.ListSubdirectoryNames("C:\\*.*");
  EXPECT_EQ(dirs.end(), std::find(dirs.begin(), dirs.end(), "PROC        "));
  // Finding ETC shows that the listing worked, so the absence of PROC is not just the result of an
  // empty list.
  EXPECT_NE(dirs.end(), std::find(dirs.begin(), dirs.end(), "ETC         "));
}

// The scan's sequence in one directory reads it once, and a write through
// the layer is seen at once.
TEST_F(DosTest, OneReadingServesTheScanSequence) {
  for (int i = 0; i < 20; ++i) Put("file" + std::to_string(i) + ".dat");
  MakeDir("a");
  MakeDir("b");
  Dos& d = Make();
  // Make may already have used the host, so the checks below compare differences from these
  // starting counts.
  const int before = host.Uses(HostCall::kListDirectory);
  const int lstats_before = host.Uses(HostCall::kLstat);
  ASSERT_EQ(20, d.CountFiles("*.*"));
  // GetFileInfo is given the name without its padding: "FILE0.DAT   " is cut at the first space. A
  // name that fills all 12 characters has no space and passes whole.
  for (const std::string& name : d.ListFileNames("*.*")) {
    EXPECT_NE(0, d.GetFileInfo(name.substr(0, name.find(' '))).year);
  }
  EXPECT_EQ(2, d.CountSubdirectories("*.*"));
  EXPECT_EQ(2u, d.ListSubdirectoryNames("*.*").size());
  // One listing has to serve both counts, both lists and the twenty info calls, with no lstat for
  // single files.
  EXPECT_EQ(1, host.Uses(HostCall::kListDirectory) - before);
  EXPECT_EQ(0, host.Uses(HostCall::kLstat) - lstats_before);

  // Creating and deleting through the layer must make the kept reading give way, or the counts
  // would stay at 20 and then 21.
  d.CreateEmptyFile("NEW.DAT");
  EXPECT_EQ(21, d.CountFiles("*.*"));
  d.DeleteFile("NEW.DAT");
  EXPECT_EQ(20, d.CountFiles("*.*"));
  // A change made outside the layer shows at the next count.
  Put("outside.dat");
  EXPECT_EQ(21, d.CountFiles("*.*"));
}

}  // namespace
// The whole-directory reading tells what the pattern services tell, from
// one listing; once forgotten, the directory is read afresh.
TEST_F(DosTest, OneReadingTellsWhatThePatternServicesTell) {
  // The mix covers plain, lower-case, long and dotted names, so aliases are compared as well as
  // names that already fit.
  for (const char* name : {"b.txt", "A.TXT", "Long File Name.text", "lower.c", ".hidden"}) {
    Put(name, "12345");
  }
  MakeDir("sub");
  MakeDir("Another Dir");
  fs::create_symlink("b.txt", Root() / "link");
  // With its write bits gone A.TXT gets the read-only attribute, so the attribute comparison below
  // sees more than one value.
  fs::permissions(Root() / "A.TXT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  Dos& d = Make();
  const int before = host.Uses(HostCall::kListDirectory);
  std::vector<DirectoryFile> files;
  std::vector<std::string> dirs;
  ASSERT_TRUE(d.ReadCurrentDirectory(files, dirs));
  EXPECT_EQ(1, host.Uses(HostCall::kListDirectory) - before);

  const Names file_names = d.ListFileNames("*.*");
  ASSERT_EQ(file_names.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    // ReadCurrentDirectory gives names without padding. Adding 12 spaces and cutting at 12 makes
    // them comparable with the padded list: "A.TXT" gains seven spaces.
    EXPECT_EQ(file_names[i], (files[i].name + "            ").substr(0, 12));
    const FileInfo info = d.GetFileInfo(files[i].name);
    EXPECT_EQ(info.size, files[i].info.size);
    EXPECT_EQ(info.attribute, files[i].info.attribute);
    EXPECT_EQ(std::tie(info.year, info.month, info.day, info.hour, info.minute, info.second),
              std::tie(files[i].info.year, files[i].info.month, files[i].info.day,
                       files[i].info.hour, files[i].info.minute, files[i].info.second));
  }
  Names dir_names;
  for (const std::string& dir : dirs) dir_names.push_back((dir + "            ").substr(0, 12));
  EXPECT_EQ(d.ListSubdirectoryNames("*.*"), dir_names);

  d.ForgetCurrentDirectory();
  ASSERT_TRUE(d.ReadCurrentDirectory(files, dirs));
  // Two listings since the start: the first reading and the one after forgetting. The list and
  // info calls in between therefore caused none of their own.
  EXPECT_EQ(2, host.Uses(HostCall::kListDirectory) - before);

  // A directory that cannot be read fails as the count fails.
  host.Add({HostCall::kListDirectory, 1, EIO, true});
  d.ForgetCurrentDirectory();
  EXPECT_FALSE(d.ReadCurrentDirectory(files, dirs));
  // The number is kept because the count below overwrites it, and the two must match.
  const int error = d.DosErrorNumber();
  EXPECT_NE(0, error);
  // Forgetting once more makes the count try the host itself, so its error comes from its own
  // failed listing.
  d.ForgetCurrentDirectory();
  EXPECT_EQ(0, d.CountFiles("*.*"));
  EXPECT_EQ(error, d.DosErrorNumber());
}

}  // namespace qb::testing
