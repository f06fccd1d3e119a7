#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(DosTest, DriveTableFollowsTheMappings) {
  fs::create_directories(Temp() / "floppy");
  Dos& d = Make({{'B', (Temp() / "floppy").string()}, {'E', (Temp() / "gone").string()}});
  // Unmapped A:, a mapped B:, the host root on C: (the first free letter
  // from C), D: and a mapped E: whose path does not exist; nothing else.
  struct Case {
    const char* drive;
    bool exists;
    int count_error;  // after CountFiles of that drive's root
  } cases[] = {{"A", true, 71}, {"b", true, 0},   {"C", true, 0},   {"d", true, 0},
               {"E", true, 71}, {"F", false, 77}, {"z", false, 77}, {"", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(c.exists, d.DriveExists(c.drive));
    EXPECT_FALSE(d.DosFailed());
    if (*c.drive == 0) continue;
    d.CountFiles(std::string(c.drive) + ":\\*.*");
    EXPECT_EQ(c.count_error, d.DosErrorNumber());
  }
  EXPECT_EQ("/", d.DriveRoot('C'));
  EXPECT_EQ('D', d.GetCurrentDrive());
}

TEST_F(DosTest, HostRootTakesTheFirstFreeLetterFromC) {
  Dos& d = Make({{'C', (Temp() / "c").string()}, {'E', (Temp() / "e").string()}});
  EXPECT_EQ("/", d.DriveRoot('F'));
  EXPECT_FALSE(d.DriveExists("G"));
}

TEST_F(DosTest, ChangeDriveRefusesMissingAndEmpty) {
  Dos& d = Make();
  d.ChangeDrive("q");
  EXPECT_EQ(77, d.DosErrorNumber());
  d.ChangeDrive("");
  EXPECT_EQ(82, d.DosErrorNumber());
  EXPECT_EQ('D', d.GetCurrentDrive());
  // A drive without a disk can be made current; reading it fails.
  d.ChangeDrive("a");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_EQ('A', d.GetCurrentDrive());
  EXPECT_EQ(0, d.CountFiles("*.*"));
  EXPECT_EQ(71, d.DosErrorNumber());
}

TEST_F(DosTest, StartDirectoryIsTheRestOfTheWorkingDirectoryInDosNames) {
  MakeDir("Projects/my work/src");
  Dos& d = Make({}, "Projects/my work/src");
  EXPECT_EQ('D', d.StartDrive());
  EXPECT_EQ("\\PROJECTS\\MYWORK~1\\SRC", d.StartDirectory());
  EXPECT_EQ("\\PROJECTS\\MYWORK~1\\SRC", d.GetCurrentDirectory(""));
  EXPECT_EQ("\\", d.GetCurrentDirectory("C"));
}

// The start directory's DOS names come from a few lstat calls where the
// names allow it; each case shows a sibling that changes the name.
TEST_F(DosTest, StartDirectoryNamesFollowTheirSiblings) {
  // clang-format off
  struct Case {
    std::vector<const char*> dirs;
    std::vector<const char*> files;
    const char* start;
    const char* want;
  } cases[] = {
      {{"c1/Work", "c1/work"}, {}, "c1/work", "\\C1\\WORK~1"},
      {{"c2/Work", "c2/work"}, {}, "c2/Work", "\\C2\\WORK"},
      {{"c3/work"}, {"c3/WORK"}, "c3/work", "\\C3\\WORK~1"},
      {{"c4/work"}, {"c4/WORKS"}, "c4/work", "\\C4\\WORK"},
      {{"c5/aaaaaa~1"}, {"c5/aaaaaaaaa"}, "c5/aaaaaa~1", "\\C5\\AAAAAA~2"},
      {{"c6/a1b2/x"}, {}, "c6/a1b2/x", "\\C6\\A1B2\\X"},
      // Names of many letters are told by the directory's names instead.
      {{"c7/Projects.old", "c7/projects.old"}, {}, "c7/projects.old", "\\C7\\PROJEC~1.OLD"},
      {{"c8/Projects.old", "c8/projects.old"}, {}, "c8/Projects.old", "\\C8\\PROJECTS.OLD"},
      {{"c9/projects.old"}, {"c9/PROJECTS.OLD"}, "c9/projects.old", "\\C9\\PROJEC~1.OLD"},
      {{"c10/catalogs.dir/archives.bak"}, {"c10/catalogs.dirs"}, "c10/catalogs.dir/archives.bak",
       "\\C10\\CATALOGS.DIR\\ARCHIVES.BAK"},
      // A name beyond ASCII is mapped to the code page as its listing maps
      // it, never taken as its own bytes.
      {{"c11/caf\xC3\xA9"}, {}, "c11/caf\xC3\xA9", "\\C11\\CAF\x90"},
      {{"c12/d5\xECtxt"}, {}, "c12/d5\xECtxt", "\\C12\\D5_TXT~1"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    for (const char* dir : c.dirs) MakeDir(dir);
    for (const char* file : c.files) Put(file);
    Dos& d = Make({}, c.start);
    EXPECT_EQ(c.want, d.StartDirectory());
    d.ChangeDirectory("\\");
    d.ChangeDirectory(std::string("D:") + c.want);
    EXPECT_EQ(c.want, d.GetCurrentDirectory(""));
  }
}

// A start path of long lower-case 8.3 names costs a few calls per part,
// not a stat for each of the thousands of spellings that sort before it.
TEST_F(DosTest, StartDirectoryOfManyLettersTakesFewCalls) {
  MakeDir("catalogs.dir/projects.old/archives.bak");
  const int before = host.Uses(HostCall::kLstat) + host.Uses(HostCall::kStat);
  Dos& d = Make({}, "catalogs.dir/projects.old/archives.bak");
  EXPECT_EQ("\\CATALOGS.DIR\\PROJECTS.OLD\\ARCHIVES.BAK", d.StartDirectory());
  d.ChangeDirectory("\\");
  d.ChangeDirectory("D:\\CATALOGS.DIR\\PROJECTS.OLD\\ARCHIVES.BAK");
  EXPECT_EQ("\\CATALOGS.DIR\\PROJECTS.OLD\\ARCHIVES.BAK", d.GetCurrentDirectory(""));
  EXPECT_LT(host.Uses(HostCall::kLstat) + host.Uses(HostCall::kStat) - before, 100);
}

// Starting deep below full directories and coming back there (as the end
// of a run does) reads none of them whole.
TEST_F(DosTest, StartDirectoryReadsNoAncestorWhole) {
  MakeDir("big/deeper/here");
  for (int i = 0; i < 50; ++i) {
    Put("big/entry" + std::to_string(i) + ".long name");
    Put("big/deeper/Entry" + std::to_string(i));
  }
  const int before = host.Uses(HostCall::kListDirectory);
  Dos& d = Make({}, "big/deeper/here");
  EXPECT_EQ("\\BIG\\DEEPER\\HERE", d.StartDirectory());
  d.ChangeDirectory("\\");
  d.ChangeDirectory("D:\\BIG\\DEEPER\\HERE");
  EXPECT_EQ("\\BIG\\DEEPER\\HERE", d.GetCurrentDirectory(""));
  EXPECT_EQ(before, host.Uses(HostCall::kListDirectory));
  // Through a name that is no directory, or none at all, the path stops.
  d.ChangeDirectory("\\BIG\\ENTRY1");
  d.ChangeDirectory("\\BIG\\NOWHERE\\HERE");
  EXPECT_EQ("\\BIG\\DEEPER\\HERE", d.GetCurrentDirectory(""));
}

TEST_F(DosTest, StartDriveIsTheLongestRootAboveTheWorkingDirectory) {
  MakeDir("inner/deep");
  Dos& d = Make({{'B', (Root() / "inner").string()}}, "inner/deep");
  EXPECT_EQ('B', d.StartDrive());
  EXPECT_EQ("\\DEEP", d.StartDirectory());
}

TEST_F(DosTest, ChangeDirectoryKeepsOneDirectoryPerDrive) {
  MakeDir("UTIL/DOCS");
  MakeDir("Other");
  Dos& d = Make();
  // clang-format off
  struct Step {
    const char* path;
    const char* want_d;  // D:'s current directory afterwards
  } steps[] = {
      {"util", "\\UTIL"},        {"docs", "\\UTIL\\DOCS"},  {"..", "\\UTIL"},
      {"\\", "\\"},              {"UTIL\\DOCS\\", "\\UTIL\\DOCS"}, {"\\OTHER", "\\OTHER"},
      {"D:\\UTIL", "\\UTIL"},    {"nowhere", "\\UTIL"},     {"\\..", "\\UTIL"},
      {"C:\\", "\\UTIL"},        {"Q:\\", "\\UTIL"},        {".", "\\UTIL"},
  };
  // clang-format on
  for (const Step& s : steps) {
    SCOPED_TRACE(s.path);
    d.ChangeDirectory(s.path);
    EXPECT_EQ(s.want_d, d.GetCurrentDirectory("D"));
    EXPECT_FALSE(d.DosFailed());  // never reported
  }
  d.ChangeDirectory("C:\\tmp");
  EXPECT_EQ("\\TMP", d.GetCurrentDirectory("c"));
  EXPECT_EQ("\\UTIL", d.GetCurrentDirectory(""));
  EXPECT_EQ("", d.GetCurrentDirectory("Q"));
  EXPECT_EQ(77, d.DosErrorNumber());
}

TEST_F(DosTest, DiskSpaceOfTheDrive) {
  Dos& d = Make();
  DiskSpace space = d.GetDiskFreeSpace("d");
  EXPECT_FALSE(d.DosFailed());
  EXPECT_EQ(512u, space.bytes_per_sector);
  EXPECT_GT(space.total_clusters, 0u);
  EXPECT_LE(space.free_clusters, space.total_clusters);

  space = d.GetDiskFreeSpace("x");
  EXPECT_EQ(77, d.DosErrorNumber());
  EXPECT_EQ(0u, space.total_clusters + space.free_clusters + space.bytes_per_sector);
  d.GetDiskFreeSpace("A");
  EXPECT_EQ(71, d.DosErrorNumber());
}

TEST_F(DosTest, TheProcessWorkingDirectoryStaysPut) {
  MakeDir("SUB");
  const fs::path before = fs::current_path();
  Dos& d = Make();
  d.ChangeDirectory("SUB");
  d.ChangeDrive("C");
  d.ChangeDirectory("\\tmp");
  EXPECT_EQ(before, fs::current_path());
}

}  // namespace
}  // namespace qb::testing
