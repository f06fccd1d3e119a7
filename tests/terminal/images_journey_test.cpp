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

}  // namespace
}  // namespace qb::testing
