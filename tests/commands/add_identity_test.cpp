// add: a volume is its label and its medium. Media that share a label are
// each a volume of their own, the same medium read again is a reading
// again, and the command line labels what it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/record_fields.h"
#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

CommandRun Add(const fs::path& directory, const std::vector<std::string>& args) {
  std::vector<std::string> words = {"add"};
  words.insert(words.end(), args.begin(), args.end());
  return RunWord(directory, words);
}

// Changes one byte range of record k of the index file in place, as
// another program would.
void Patch(const fs::path& index, int k, FieldSpec field, std::string_view text) {
  std::string bytes = ReadFile(index);
  bytes.replace(static_cast<std::size_t>(k * kRecordLength + field.offset), text.size(), text);
  WriteFile(index, bytes);
}

void AutomaticLabels(const fs::path& index, std::string_view starter) {
  Patch(index, 0, fields::LabelMode, "A");
  Patch(index, 0, fields::LabelStarter,
        std::string(starter) + std::string(8 - starter.size(), ' '));
}

// "LABEL\tNAME.EXT" of each file find gives, in order.
std::vector<std::string> Found(const fs::path& d, const std::string& pattern) {
  std::vector<std::string> out;
  for (const std::string& line : RunWord(d, {"find", pattern, "DISKS"}).Lines()) {
    out.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Four CDs of one label (made at other times) and two floppies without
// one, given one label: as the images that ship with distributions are.
class SharedLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    QB_NEEDS_TOOLS("xorriso", "mkfs.fat", "mcopy");
    const char* dates[] = {"2001010112000000", "2002020212000000", "2003030312000000",
                           "2004040412000000", "2005050512000000"};
    for (int n = 1; n <= 5; ++n) {
      const fs::path tree = d / ("cd" + std::to_string(n));
      WriteFile(tree / ("CD" + std::to_string(n) + ".TXT"), "cd");
      const ToolRun made =
          RunTool("xorriso -as mkisofs -quiet -V ISOIMAGE --modification-date=" +
                  std::string(dates[n - 1]) + " -o " +
                  Quoted(d / ("cd" + std::to_string(n) + ".iso")) + " " + Quoted(tree) + " 2>&1");
      ASSERT_EQ(0, made.status) << made.output;
    }
    for (int n = 1; n <= 2; ++n) {
      const fs::path tree = d / ("fd" + std::to_string(n));
      WriteFile(tree / ("FD" + std::to_string(n) + ".TXT"), "fd");
      MakeFatImage(d / ("fd" + std::to_string(n) + ".img"), 12, "", tree);
    }
  }
  std::vector<std::string> Sources() const {
    return {"DISKS", "cd1.iso", "cd2.iso", "cd3.iso", "cd4.iso", "--label",
            "SAME",  "fd1.img", "--label", "same",    "fd2.img"};
  }

  TempDir dir;
  const fs::path d = dir.path();
};

TEST_F(SharedLabels, EveryMediumIsAVolumeOfItsOwnAndIsReadAgainAsItself) {
  const CommandRun first = Add(d, Sources());
  EXPECT_EQ(kExitFound, first.status) << first.err;
  EXPECT_EQ((std::vector<std::string>{"ISOIMAGE\tcd1.iso\t1 files\t0 directories",
                                      "ISOIMAGE_2\tcd2.iso\t1 files\t0 directories",
                                      "ISOIMAGE_3\tcd3.iso\t1 files\t0 directories",
                                      "ISOIMAGE_4\tcd4.iso\t1 files\t0 directories",
                                      "SAME\tfd1.img\t1 files\t0 directories",
                                      "SAME_2\tfd2.img\t1 files\t0 directories"}),
            first.Lines());
  EXPECT_EQ(
      "quillbox add: cd2.iso: another medium than the volume ISOIMAGE of the index; catalogued "
      "as ISOIMAGE_2 (--replace reads it in its place)\n",
      first.err.substr(0, first.err.find('\n') + 1));
  EXPECT_EQ(4, std::count(first.err.begin(), first.err.end(), '\n')) << first.err;
  EXPECT_EQ((std::vector<std::string>{"ISOIMAGE\t\\CD1.TXT", "ISOIMAGE_2\t\\CD2.TXT",
                                      "ISOIMAGE_3\t\\CD3.TXT", "ISOIMAGE_4\t\\CD4.TXT"}),
            Found(d, "cd*"));
  EXPECT_EQ((std::vector<std::string>{"SAME\t\\FD1.TXT", "SAME_2\t\\FD2.TXT"}), Found(d, "fd*"));

  // A description typed for the third CD stays when all are read again,
  // each as itself, without a word.
  const std::vector<std::string> cd3 = RunWord(d, {"find", "cd3", "DISKS"}).Lines();
  ASSERT_EQ(1u, cd3.size());
  const CommandRun again = Add(d, Sources());
  EXPECT_EQ(kExitFound, again.status) << again.err;
  EXPECT_EQ("", again.err);
  ASSERT_EQ(6u, again.Lines().size());
  for (const std::string& line : again.Lines()) {
    EXPECT_TRUE(line.ends_with("\tread again")) << line;
  }
  EXPECT_EQ(6u, RunWord(d, {"list", "DISKS"}).Lines().size());
}

TEST_F(SharedLabels, ReplaceReadsAnotherMediumInPlaceOfTheVolume) {
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "cd1.iso", "cd2.iso"}).status);
  const CommandRun replaced = Add(d, {"--replace", "DISKS", "cd5.iso"});
  EXPECT_EQ(kExitFound, replaced.status) << replaced.err;
  EXPECT_EQ("ISOIMAGE\tcd5.iso\t1 files\t0 directories\tread again\n", replaced.out);
  EXPECT_EQ((std::vector<std::string>{"ISOIMAGE\t\\CD5.TXT", "ISOIMAGE_2\t\\CD2.TXT"}),
            Found(d, "cd*"));
  // The volume is that medium from now on: the first CD is another one.
  const CommandRun first_again = Add(d, {"DISKS", "cd1.iso"});
  EXPECT_EQ("ISOIMAGE_3\tcd1.iso\t1 files\t0 directories\n", first_again.out);
}

TEST(AddLabels, TheReadmeExampleWorksOnAFreshIndex) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "home" / "projects" / "main.c", "int");
  WriteFile(d / "media" / "usb" / "photo.jpg", "p");
  WriteFile(d / "media" / "my.stick:2" / "a.txt", "p");
  const CommandRun run = Add(d, {"DISKS", "home/projects", "media/usb/", "media/my.stick:2"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ((std::vector<std::string>{"PROJECTS\thome/projects\t1 files\t0 directories",
                                      "USB\tmedia/usb/\t1 files\t0 directories",
                                      "MY_STICK_2\tmedia/my.stick:2\t1 files\t0 directories"}),
            run.Lines());
  // Manual labelling writes nothing into a source.
  EXPECT_FALSE(fs::exists(d / "home" / "projects" / ".quillbox-label"));
  // Another folder of the same name is another medium.
  WriteFile(d / "old" / "projects" / "old.c", "int");
  const CommandRun other = Add(d, {"DISKS", "home/projects", "old/projects"});
  EXPECT_EQ((std::vector<std::string>{"PROJECTS\thome/projects\t1 files\t0 directories\tread again",
                                      "PROJECTS_2\told/projects\t1 files\t0 directories"}),
            other.Lines());
}

TEST(AddLabels, LabelNamesTheSourceAfterIt) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "OWN\n");
  WriteFile(d / "s1" / "A.TXT", "a");
  WriteFile(d / "s2" / "B.TXT", "b");
  const CommandRun run = Add(d, {"DISKS", "--label", "work 2027", "s1", "s2"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("WORK 2027\ts1\t1 files\t0 directories\nS2\ts2\t1 files\t0 directories\n", run.out);
  EXPECT_EQ("OWN\n", ReadFile(d / "s1" / ".quillbox-label"));

  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  } cases[] = {
      {{"--label", "X", "DISKS", "s1"}, "--label X names no SOURCE after it"},
      {{"DISKS", "s1", "--label", "X"}, "--label X names no SOURCE after it"},
      {{"DISKS", "--label", "A", "--label", "B", "s1"}, "two labels for one SOURCE"},
      {{"DISKS", "--label", "TWELVE CHARS", "s1"}, "a label is 1 to 11 characters"},
      {{"DISKS", "--label", "A.B", "s1"}, "a label is 1 to 11 characters"},
      {{"DISKS", "--label", "", "s1"}, "a label is 1 to 11 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const CommandRun refused = Add(d, c.args);
    EXPECT_EQ(kExitTrouble, refused.status);
    EXPECT_NE(std::string::npos, refused.err.find(c.refusal)) << refused.err;
  }
}

TEST(AddLabels, AReadOnlySourceUnderAutomaticLabellingIsReadAgainNotDuplicated) {
  QB_NEEDS_TOOLS("mke2fs", "mkfs.fat", "mcopy");
  TempDir dir;
  const fs::path d = dir.path();
  MakeSampleTree(d / "tree");
  // An ext image takes no label from the program: it is write protected
  // (its lost+found is the second directory).
  MakeExtImage(d / "ro.img", "", d / "tree");
  MakeFatImage(d / "fd.img", 12, "", d / "tree");
  WriteFile(d / "s" / ".quillbox-label", "FIRST\n");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s"}).status);
  AutomaticLabels(d / "DISKS.!21", "VOL");

  EXPECT_EQ("VOL001\tro.img\t3 files\t2 directories\n", Add(d, {"DISKS", "ro.img"}).out);
  EXPECT_EQ("VOL001\tro.img\t3 files\t2 directories\tread again\n",
            Add(d, {"DISKS", "ro.img"}).out);
  // The counter did not move for it: the next medium without a label gets
  // the next one.
  EXPECT_EQ("VOL002\tfd.img\t3 files\t1 directories\n", Add(d, {"DISKS", "fd.img"}).out);
  EXPECT_EQ(3u, RunWord(d, {"list", "DISKS"}).Lines().size());
}

TEST(AddLabels, ADescriptionTypedByAnotherProgramKeepsTheHostNames) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s" / ".quillbox-label", "DOCS\n");
  WriteFile(d / "s" / "Quarterly Report 2026.txt", "q");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s"}).status);
  // Record 1 is the report.
  Patch(d / "DISKS.!21", 1, fields::Description, "Typed elsewhere");
  const std::vector<std::string> found = RunWord(d, {"find", "*quarterly*", "DISKS"}).Lines();
  ASSERT_EQ(1u, found.size());
  EXPECT_NE(std::string::npos, found[0].find("\tTyped elsewhere\t")) << found[0];
  EXPECT_TRUE(found[0].ends_with("/Quarterly Report 2026.txt")) << found[0];
  // Read again, the file is found by its host name and keeps it.
  WriteFile(d / "s" / "Quarterly Report 2025.txt", "older");
  EXPECT_EQ(kExitFound, Add(d, {"DISKS", "s"}).status);
  const std::vector<std::string> again = RunWord(d, {"find", "*2026*", "DISKS"}).Lines();
  ASSERT_EQ(1u, again.size());
  EXPECT_NE(std::string::npos, again[0].find("\tTyped elsewhere\t")) << again[0];
}

}  // namespace
}  // namespace qb::testing
