// A journey through the built program with disk images as disks: three
// images through one drive letter in one visit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/disk_images.h"
#include "support/temp_tree.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(Journey, CataloguesThreeImagesThroughOneDrive) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "xorriso", "mlabel");
  const fs::path folder = DriveA().parent_path() / "images";
  const fs::path tree = DriveA().parent_path() / "tree";
  MakeSampleTree(tree);
  MakeFatImage(folder / "disk1.img", 12, "FLOPPY1", tree);
  MakeFatImage(folder / "disk2.img", 12, "", tree);
  MakeIsoImage(folder / "disk3.iso", "CDROM", tree);
  StartWithDrives({"A=" + (folder / "disk*").string(), "D=" + Work().string()});
  CreateIndex("img");
  SetUpDrives("a", "a", "DISK");
  StartAdding("n");

  TakeUpDisk(10);
  SeeOnRow(16, "Image in A: disk1.img");
  SeeOnRow(15, "FLOPPY1");
  // The second image has no label: it is given one, written into it.
  TakeUpDisk(18);
  SeeOnRow(16, "Image in A: disk2.img");
  SeeOnRow(15, "DISK001");
  TakeUpDisk(10);
  SeeOnRow(16, "Image in A: disk3.iso");
  SeeOnRow(15, "CDROM");
  // Every image was used: the drive is empty.
  TakeUpDisk(18);
  See("Drive not ready");
  Press({"Escape"});
  See("[  M A I N   M E N U  ]");
  StatusIs(3, 9, 12);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  const std::string index = ReadFile(Work() / "IMG.!21");
  for (const char* label : {"FLOPPY1", "DISK001", "CDROM"}) {
    EXPECT_NE(std::string::npos, index.find(label)) << label;
  }
  const ToolRun label = RunTool("mlabel -s -i " + Quoted(folder / "disk2.img") + " ::");
  EXPECT_NE(std::string::npos, label.output.find("DISK001")) << label.output;
}

// Four CDs of one label and two floppies without one, as a stack: each
// medium becomes a volume of its own, and a second visit reads each again
// as itself without a question.
TEST_F(Journey, MediaOfOneLabelAreEachAVolumeOfTheirOwn) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "xorriso");
  const fs::path folder = DriveA().parent_path() / "shelf";
  const char* dates[] = {"2001010112000000", "2002020212000000", "2003030312000000",
                         "2004040412000000"};
  for (int n = 1; n <= 4; ++n) {
    const std::string name = "cd" + std::to_string(n);
    WriteFile(folder / "trees" / name / (name + ".TXT"), name);
    const ToolRun made = RunTool(
        "xorriso -as mkisofs -quiet -V ISOIMAGE --modification-date=" + std::string(dates[n - 1]) +
        " -o " + Quoted(folder / (name + ".iso")) + " " + Quoted(folder / "trees" / name) +
        " 2>&1");
    ASSERT_EQ(0, made.status) << made.output;
  }
  for (int n = 1; n <= 2; ++n) {
    const std::string name = "fd" + std::to_string(n);
    WriteFile(folder / "trees" / name / (name + ".TXT"), name);
    MakeFatImage(folder / (name + ".img"), 12, "", folder / "trees" / name);
  }
  StartWithDrives({"A=" + (folder / "*.i*").string(), "D=" + Work().string()});
  CreateIndex("shelf");
  SetUpDrives("a", "a", "DISK");
  StartAdding("n");

  TakeUpDisk(10);
  SeeOnRow(15, "Finish Drive A:   ISOIMAGE");
  // Each other CD of the label: asked about, given the next automatic
  // label, which a CD cannot carry.
  int row = 18;
  for (const char* label : {"DISK001", "DISK002", "DISK003"}) {
    SCOPED_TRACE(label);
    TakeUpDisk(row);
    SeeOnRow(25, "Another disk has this label in the index");
    Press({"Enter"});
    SeeOnRow(22, "[R]-Read in its place   [L]-Other label   [S]-skip   [ESC]-Quit");
    Type("l");
    SeeOnRow(25, "Write protect violation  -  Options follow");
    Press({"Enter"});
    SeeOnRow(24, "[SPACEBAR]-Index, but don't write label");
    Press({"Space"});
    SeeOnRow(15, std::string("Finish Drive A:   ") + label);
    row = row == 10 ? 18 : 10;
  }
  // The floppies take the next labels, written into them.
  TakeUpDisk(row);
  SeeOnRow(15, "Finish Drive A:   DISK004");
  TakeUpDisk(row == 10 ? 18 : 10);
  SeeOnRow(15, "Finish Drive A:   DISK005");
  StopAdding(row);
  StatusIs(6, 6, 12);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  // A second visit: every medium is read again as itself.
  StartWithDrives({"A=" + (folder / "*.i*").string(), "D=" + Work().string()});
  OpenIndex("SHELF.!21");
  StartAdding("n");
  row = 10;
  for (const char* label : {"ISOIMAGE", "DISK001", "DISK002", "DISK003", "DISK004", "DISK005"}) {
    SCOPED_TRACE(label);
    TakeUpDisk(row);
    SeeOnRow(15, std::string("Finish Drive A:   ") + label);
    row = row == 10 ? 18 : 10;
  }
  StopAdding(row);
  StatusIs(6, 6, 12);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());
  const std::string index = ReadFile(Work() / "SHELF.!21");
  // Each file's record: its name in its 9 places, then its extension.
  for (const char* name : {"CD1", "CD2", "CD3", "CD4", "FD1", "FD2"}) {
    EXPECT_NE(std::string::npos, index.find(std::string(name) + "      TXT")) << name;
  }
}

}  // namespace
}  // namespace qb::testing
