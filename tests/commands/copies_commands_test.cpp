// dups, unique, plan and verify over one shelf of known answers: volumes
// ONE and TWO in A.!21 (read with --hash), THREE in B.!21 (without).
//
//   ONE    common.txt "shared", sub/dup.txt "shared", big.bin, only1.txt
//   TWO    common.txt "shared", big.bin, two.txt
//   THREE  only1.txt (as ONE's: name, size and date), three.txt
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// Builds the three volumes and both indexes anew in a temporary directory for each test, so a test
// may alter the media without touching the others. If an add fails in SetUp, its fatal assertion
// keeps the test body from running.
class Shelf : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path d = dir_.path();
    const std::string big(5000, 'B');
    Volume("s1", "ONE",
           {{"common.txt", "shared"},
            {"sub/dup.txt", "shared"},
            {"big.bin", big},
            {"only1.txt", "one"}});
    Volume("s2", "TWO", {{"common.txt", "shared"}, {"big.bin", big}, {"two.txt", "two"}});
    Volume("s3", "THREE", {{"only1.txt", "one"}, {"three.txt", "three"}});
    // Only A gets hashes. A copy shared between A and B can therefore be recognised by name, size
    // and date alone, which is what only1.txt is there to show.
    ASSERT_EQ(kExitFound, RunWord(d, {"add", "--hash", "A", "s1", "s2"}).status);
    ASSERT_EQ(kExitFound, RunWord(d, {"add", "B", "s3"}).status);
  }

  void Volume(const std::string& folder, const std::string& label,
              const std::vector<std::pair<std::string, std::string>>& files) {
    WriteFile(dir_.path() / folder / ".quillbox-label", label + "\n");
    for (const auto& [name, bytes] : files) {
      WriteFile(dir_.path() / folder / name, bytes);
      // Set after the write, since writing stamps the file with the current time. With one fixed
      // date everywhere, only1.txt on ONE and THREE agrees in date as well as in name and size.
      SetDate(dir_.path() / folder / name, 2020, 5, 17);
    }
  }

  CommandRun Run(const std::vector<std::string>& args) { return RunWord(dir_.path(), args); }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }

 private:
  TempDir dir_;
};

TEST_F(Shelf, DupsFindsTheSetsByHashAndByNameAcrossTwoIndexes) {
  const CommandRun run = Run({"dups", "A", "B"});
  ASSERT_EQ(kExitFound, run.status) << run.err;
  const std::vector<std::string> lines = run.Lines();
  // Each set takes one heading and one line per copy, and the totals take one more: (1 + 2) + (1 +
  // 3) + (1 + 2) + 1 = 11. The headings are thus at 0, 3 and 7.
  ASSERT_EQ(11u, lines.size()) << run.out;
  EXPECT_EQ("hash\t2 copies\t5000 bytes\t5000 bytes in copies\tA.!21:ONE, A.!21:TWO", lines[0]);
  // Searching from position 12 skips the tabs at 0 and 10, so the cut falls at the first tab after
  // the path and leaves out the columns behind it.
  EXPECT_EQ("\tA.!21:ONE\t\\BIG.BIN", lines[1].substr(0, lines[1].find('\t', 12)));
  // Two of the three copies are extra, 2 * 6 = 12 bytes. ONE holds two of them, common.txt and
  // sub/dup.txt, but is listed once.
  EXPECT_EQ("hash\t3 copies\t6 bytes\t12 bytes in copies\tA.!21:ONE, A.!21:TWO", lines[3]);
  EXPECT_EQ("name\t2 copies\t3 bytes\t3 bytes in copies\tA.!21:ONE, B.!21:THREE", lines[7]);
  // The extra bytes of the three sets add up: 5000 + 12 + 3 = 5015.
  EXPECT_EQ(
      "3 sets (2 by hash, 1 by name, size and date), 7 files, 5015 bytes in copies beyond the "
      "first",
      lines[10]);

  // JSON that python reads: three sets and the totals.
  const CommandRun json = Run({"dups", "--json", "A", "B"});
  WriteFile(Path("dups.json"), json.out);
  // Each output line is a JSON object of its own and the last holds the totals, hence len(o)-1
  // sets. The second set, o[1], is the one with three files.
  const ToolRun read = RunTool(
      "python3 -c 'import json,sys; o=[json.loads(l) for l in open(sys.argv[1])]; "
      "print(len(o)-1, o[-1][\"totals\"][\"copy_bytes\"], o[0][\"match\"], "
      "len(o[1][\"files\"]))' " +
      Quoted(Path("dups.json")));
  EXPECT_EQ("3 5015 hash 3\n", read.output);

  // One volume alone holds no copies of another.
  EXPECT_EQ(kExitNothingFound, Run({"dups", "B"}).status);
}

TEST_F(Shelf, UniqueIsWhatNoOtherVolumeHolds) {
  // The volume name is matched without regard to case, as "one" shows. The same volume gives
  // different answers by the indexes searched: only1.txt is unique to ONE within A, but not once B
  // brings in THREE. With two indexes each line starts with the index name.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first;  // the first line's volume and path
  } cases[] = {
      {{"unique", "one", "A", "B"}, kExitNothingFound, "0 files, 0 bytes held on no other volume"},
      {{"unique", "ONE", "A"}, kExitFound, "ONE\t\\ONLY1.TXT"},
      {{"unique", "TWO", "A", "B"}, kExitFound, "A.!21\tTWO\t\\TWO.TXT"},
      {{"unique", "THREE", "A", "B"}, kExitFound, "B.!21\tTHREE\t\\THREE.TXT"},
      {{"unique", "FOUR", "A", "B"}, kExitTrouble, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const CommandRun run = Run(c.args);
    EXPECT_EQ(c.status, run.status) << run.err;
    if (c.status == kExitTrouble) continue;
    EXPECT_EQ(c.first, run.Lines().at(0).substr(0, c.first.size()));
    // One unique file and the totals make two lines; with nothing unique only the totals are left.
    EXPECT_EQ(c.status == kExitFound ? 2u : 1u, run.Lines().size()) << run.out;
  }
}

TEST_F(Shelf, PlanTakesTheFewestVolumesTiesToTheSmallerOne) {
  // ONE and TWO hold three of the five wanted each: TWO has fewer files.
  const CommandRun all = Run({"plan", "*", "A", "B"});
  ASSERT_EQ(kExitFound, all.status) << all.err;
  const std::vector<std::string> lines = all.Lines();
  // Four lines for TWO (a heading and three files), three for THREE and one total. Had ONE been
  // taken first, two.txt and three.txt would still need a volume each, three in all instead of
  // two.
  ASSERT_EQ(8u, lines.size()) << all.out;
  EXPECT_EQ("A.!21:TWO\t3 files\t5009 bytes", lines[0]);
  EXPECT_EQ("B.!21:THREE\t2 files\t8 bytes", lines[4]);
  EXPECT_EQ("\t\\ONLY1.TXT", lines[5].substr(0, 11));
  EXPECT_EQ("2 volumes for 5 files, 5017 bytes", lines[7]);

  // ONE and THREE both hold the single file wanted, and the tie goes to THREE with its two files
  // against ONE's four.
  EXPECT_EQ("B.!21:THREE\t1 files\t3 bytes", Run({"plan", "only1*", "A", "B"}).Lines().at(0));
  EXPECT_EQ(kExitNothingFound, Run({"plan", "nothing*", "A", "B"}).status);
}

TEST_F(Shelf, VerifyTellsChangesAndNeverChangesTheIndex) {
  EXPECT_EQ("ONE: 4 files match, 0 changed, 0 missing, 0 new\n", Run({"verify", "A", "s1"}).out);

  // Kept byte for byte, to show at the end that verify wrote neither to the index nor to the two
  // files beside it.
  const std::string index = ReadFile(Path("A.!21"));
  const std::string names = ReadFile(Path("A.!HN"));
  const std::string hashes = ReadFile(Path("A.!HS"));
  // Other bytes of the same size and date: only the hashes tell.
  WriteFile(Path("s1/only1.txt"), "uno");
  // "uno" is as long as "one", and the date is put back because the write changed it. Without this
  // the file would differ by date too, and the hash comparison would go untested.
  SetDate(Path("s1/only1.txt"), 2020, 5, 17);
  WriteFile(Path("s1/common.txt"), "shared, and more");
  fs::remove(Path("s1/sub/dup.txt"));
  WriteFile(Path("s1/new.txt"), "new");
  const CommandRun run = Run({"verify", "A", "s1"});
  // Differences answer with the nothing-found status; trouble is kept for a run that could not
  // compare at all, as with s4 below.
  EXPECT_EQ(kExitNothingFound, run.status) << run.err;
  const std::vector<std::string> lines = run.Lines();
  ASSERT_EQ(5u, lines.size()) << run.out;
  EXPECT_TRUE(lines[0].starts_with("changed\t\\COMMON.TXT\t")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\tsize 6 -> 16")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("changed\t\\ONLY1.TXT\t") && lines[1].ends_with("\tcontent"))
      << lines[1];
  EXPECT_TRUE(lines[2].starts_with("missing\t\\SUB\\DUP.TXT")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("new\t\\NEW.TXT")) << lines[3];
  // ONE's four files are all accounted for: 1 matching (big.bin), 2 changed and 1 missing. The new
  // file is counted apart.
  EXPECT_EQ("ONE: 1 files match, 2 changed, 1 missing, 1 new", lines[4]);
  EXPECT_EQ(index, ReadFile(Path("A.!21")));
  EXPECT_EQ(names, ReadFile(Path("A.!HN")));
  EXPECT_EQ(hashes, ReadFile(Path("A.!HS")));

  // A medium of no volume of the index.
  WriteFile(Path("s4/x.txt"), "x");
  const CommandRun stranger = Run({"verify", "A", "s4"});
  EXPECT_EQ(kExitTrouble, stranger.status);
  EXPECT_NE(std::string::npos, stranger.err.find("no volume of A.!21")) << stranger.err;
}

}  // namespace
}  // namespace qb::testing
