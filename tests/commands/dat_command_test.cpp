// dat: a DAT written as preservation projects write them, read to the
// known counts against an index read with --hash; and DATs that are
// hostile, malformed or huge, refused at once with one line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// alpha, beta and gamma are files of DISK1; the hashes are those
// sha1sum, md5sum and zlib.crc32 give for them.
constexpr std::string_view kCollection = R"(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
	<header>
		<name>Test Collection</name>
		<description>Test Collection (20270101)</description>
		<version>20270101</version>
	</header>
	<game name="Complete Game">
		<description>Both files held, one known by its SHA-1, one by its MD5</description>
		<rom name="alpha.bin" size="5" crc="d0e0396a" sha1="be76331b95dfc399cd776d2fc68021e0db03cc4f"/>
		<rom name="beta.bin" size="4" md5="987bcab01b929eb2c07877b224215c92"/>
	</game>
	<game name="Partial Game">
		<rom name="gamma.bin" size="5" crc="c443d071"/>
		<rom name="lost.bin" size="4" crc="12345678" md5="00000000000000000000000000000000" sha1="0000000000000000000000000000000000000000"/>
	</game>
	<game name="Missing Game">
		<rom name="x.bin" size="1" crc="00000001" sha1="1111111111111111111111111111111111111111"/>
		<rom name="y.bin" size="2" crc="00000002"/>
	</game>
	<machine name="Nodump Machine">
		<rom name="alpha.bin" size="5" sha1="BE76331B95DFC399CD776D2FC68021E0DB03CC4F"/>
		<rom name="never.bin" size="1024" status="nodump"/>
	</machine>
</datafile>
)";

// Catalogues one small hashed disk and puts the DAT beside it, outside the scanned folder. The
// files on disk have no extension while the DAT calls them alpha.bin and so on, so a match cannot
// come from the name and has to come from size and checksums.
class Collection : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(Path("disk/.quillbox-label"), "DISK1\n");
    WriteFile(Path("disk/alpha"), "alpha");
    WriteFile(Path("disk/sub/beta"), "beta");
    WriteFile(Path("disk/gamma"), "gamma");
    ASSERT_EQ(kExitFound, RunWord(dir_.path(), {"add", "--hash", "DISKS", "disk"}).status);
    WriteFile(Path("collection.dat"), kCollection);
  }
  fs::path Path(const std::string& name) const { return dir_.path() / name; }
  CommandRun Run(const std::vector<std::string>& args) { return RunWord(dir_.path(), args); }

 private:
  TempDir dir_;
};

TEST_F(Collection, ReadsAPublishedDatToTheKnownCounts) {
  const CommandRun run = Run({"dat", "collection.dat", "DISKS"});
  ASSERT_EQ(kExitFound, run.status) << run.err;
  // Each entry of the DAT is matched by what it carries: alpha by SHA-1, beta by MD5, gamma by
  // size and CRC alone. The machine element counts as a game, its upper-case SHA-1 still matches,
  // and its nodump entry is left out, giving 1 of 1. In total 2 + 1 + 0 + 1 = 4 are held of 2 + 2
  // + 2 + 1 = 7, with alpha counted once in each game that lists it.
  EXPECT_EQ(
      "complete\tComplete Game\t2 of 2 files\n"
      "\talpha.bin\tDISK1\t\\ALPHA\n"
      "\tbeta.bin\tDISK1\t\\SUB\\BETA\n"
      "partial\tPartial Game\t1 of 2 files\n"
      "\tgamma.bin\tDISK1\t\\GAMMA\n"
      "\tlost.bin\tmissing\n"
      "missing\tMissing Game\t0 of 2 files\n"
      "complete\tNodump Machine\t1 of 1 files\n"
      "\talpha.bin\tDISK1\t\\ALPHA\n"
      "Test Collection: 4 games: 2 complete, 1 partial, 1 missing; 4 of 7 files held\n",
      run.out);

  const CommandRun missing = Run({"dat", "--missing", "collection.dat", "DISKS"});
  EXPECT_EQ(kExitFound, missing.status);
  // Complete games and held files drop out of the listing, but the totals still cover the whole
  // DAT.
  EXPECT_EQ(
      "partial\tPartial Game\t1 of 2 files\n"
      "\tlost.bin\tmissing\n"
      "missing\tMissing Game\t0 of 2 files\n"
      "\tx.bin\tmissing\n"
      "\ty.bin\tmissing\n"
      "Test Collection: 4 games: 2 complete, 1 partial, 1 missing; 4 of 7 files held\n",
      missing.out);
}

TEST_F(Collection, RefusesHostileMalformedAndHugeDatsAtOnce) {
  const std::string head = "<?xml version=\"1.0\"?>\n";
  // The entity points at a file that exists, so the refusal must come from the declaration itself
  // and not from a failed read.
  WriteFile(Path("external.dat"), head + "<!DOCTYPE datafile [<!ENTITY secret SYSTEM \"file://" +
                                      Path("disk/alpha").string() +
                                      "\">]>\n<datafile><game name=\"&secret;\"><rom name=\"a\" "
                                      "size=\"5\"/></game></datafile>\n");
  // Each level repeats the one below eight times: 10 characters become 80, 640 and 5120, and the
  // game name would reach 40960. The DAT is refused for declaring entities.
  WriteFile(
      Path("laughs.dat"),
      head +
          "<!DOCTYPE datafile [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]>\n"
          "<datafile><game name=\"&d;&d;&d;&d;&d;&d;&d;&d;\"/></datafile>\n");
  // Nothing is declared here, so the refusal has to come from the use of the unknown entity.
  WriteFile(Path("undeclared.dat"), head + "<datafile><game name=\"&nothing;\"/></datafile>\n");
  WriteFile(Path("cut.dat"), head + "<datafile><game name=\"a\"><rom name=\"b\"");
  WriteFile(Path("other.dat"), head + "<html><body/></html>\n");
  std::string deep = head + "<datafile>";
  // The forty elements are never closed either, yet the expected message is about depth: the limit
  // must strike before the end of the input is noticed.
  for (int k = 0; k < 40; ++k) deep += "<x>";
  WriteFile(Path("deep.dat"), deep);
  // 200 MB: a header, and the rest not written (a sparse file).
  WriteFile(Path("huge.dat"), head + "<datafile>\n");
  // 200 << 20 is 209715200 bytes. The braces make the shift happen in std::uintmax_t, the type
  // resize_file takes.
  fs::resize_file(Path("huge.dat"), std::uintmax_t{200} << 20);
  // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here. If
  // the file type were not checked without such an open, the test would hang instead of failing.
  ASSERT_EQ(0, mkfifo(Path("fifo.dat").c_str(), 0600));

  const struct {
    const char* dat;
    const char* says;
  } cases[] = {
      {"external.dat", "declares entities"},  {"laughs.dat", "declares entities"},
      {"undeclared.dat", "undefined entity"}, {"cut.dat", "line 2:"},
      {"other.dat", "not <datafile>"},        {"deep.dat", "nested too deep"},
      {"huge.dat", "200 MB, larger than"},    {"fifo.dat", "not a regular file"},
      {"absent.dat", "No such file"},
  };
  // Every refusal has the same shape: the trouble status, nothing on standard output, and exactly
  // one line on standard error that starts with the word and the DAT's name as given.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dat);
    const CommandRun run = Run({"dat", c.dat, "DISKS"});
    EXPECT_EQ(kExitTrouble, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_TRUE(run.err.starts_with(std::string("quillbox dat: ") + c.dat + ": ")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
  }
}

}  // namespace
}  // namespace qb::testing
