#include <filesystem>

#include "dos_fixture.h"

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
  } cases[] = {{"A", true, 71}, {"b", true, 0}, {"C", true, 0},   {"d", true, 0},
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
  struct Step {
    const char* path;
    const char* want_d;  // D:'s current directory afterwards
  } steps[] = {
      {"util", "\\UTIL"},        {"docs", "\\UTIL\\DOCS"},  {"..", "\\UTIL"},
      {"\\", "\\"},              {"UTIL\\DOCS\\", "\\UTIL\\DOCS"}, {"\\OTHER", "\\OTHER"},
      {"D:\\UTIL", "\\UTIL"},    {"nowhere", "\\UTIL"},     {"\\..", "\\UTIL"},
      {"C:\\", "\\UTIL"},        {"Q:\\", "\\UTIL"},        {".", "\\UTIL"},
  };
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
