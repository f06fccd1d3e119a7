#include <filesystem>

#include "dos_fixture.h"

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

}  // namespace
}  // namespace qb::testing
