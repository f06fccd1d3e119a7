// find, list and export over index files that the scan built.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/host_names.h"
#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "support/program_harness.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// Two index files in work/: DISKS.!21 with the volumes GAMES1 and TOOLS,
// MORE.!21 with ARCHIVE.
class ReadCommands : public ::testing::Test {
 protected:
  // Builds both index files once for the whole suite. Each block has a harness of its own, and the
  // finished files are copied to the shared directory while that harness still exists.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    {
      ProgramHarness h;
      IndexBuilder disks(h);
      const fs::path a = disks.DriveA();
      WriteFile(a / "README.TXT", std::string(10, 'r'));
      WriteFile(a / "DOOM" / "DOOM.EXE", std::string(100, 'x'));
      WriteFile(a / "DOOM" / "DOOM1.WAD", std::string(2000, 'w'));
      WriteFile(a / "DOOM" / "SAVE" / "S1.DSG", "12345");
      // DOOM1.WAD and S1.DSG get no date here, so the expectations below state none for them.
      SetDate(a / "DOOM" / "DOOM.EXE", 1993, 12, 21);
      SetDate(a / "README.TXT", 1994, 1, 5);
      // ReadVolume ends one filling of drive A: files written before it belong to GAMES1, those
      // after it to TOOLS. The list test expects 4 files in each, so nothing of the first filling
      // may remain for the second reading.
      disks.ReadVolume("GAMES1");
      WriteFile(a / "PKZIP.EXE", std::string(300, 'z'));
      WriteFile(a / "README", std::string(20, 'r'));
      WriteFile(a / "DOCS" / "MANUAL.DOC", std::string(40, 'm'));
      WriteFile(a / "DOCS" / "READ.ME", "1");
      SetDate(a / "PKZIP.EXE", 1992, 2, 3);
      SetDate(a / "README", 1992, 2, 3);
      SetDate(a / "DOCS" / "MANUAL.DOC", 1995, 6, 7);
      SetDate(a / "DOCS" / "READ.ME", 2001, 10, 11);
      disks.ReadVolume("TOOLS");
      // Descriptions and the host name attach to entries named by directory, name and extension,
      // so they come after the reading and before Save. Byte 82 is an e acute in code page 437;
      // the tests look for it as UTF-8 C3 A9.
      disks.Describe("DOOM", "DOOM", "EXE", "Doom shareware 1.9");
      disks.Describe("DOCS", "MANUAL", "DOC", "Manual, \"zip\" caf\x82");
      disks.Describe("", "README", "TXT", "Read me first");
      disks.KeepHostName("", "README", "", "/srv/tools/Read Me Carefully");
      disks.Save("DISKS.!21");
      fs::copy_file(h.Work() / "DISKS.!21", Dir() / "DISKS.!21");
      // The kept host name lies in a companion file beside the index. Without this second copy the
      // searches by long name would find nothing.
      fs::copy_file(h.Work() / CompanionFileName("DISKS.!21"),
                    Dir() / CompanionFileName("DISKS.!21"));
    }
    {
      ProgramHarness h;
      IndexBuilder more(h);
      WriteFile(more.DriveA() / "README.TXT", "abc");
      more.ReadVolume("ARCHIVE");
      more.Save("MORE.!21");
      // No host name is kept for ARCHIVE, so the index file alone is enough.
      fs::copy_file(h.Work() / "MORE.!21", Dir() / "MORE.!21");
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Dir() { return dir_->path(); }

  // Static, because gtest makes a new fixture object for each test while one directory serves them
  // all. A test that writes here changes what later tests see.
  static TempDir* dir_;
};

TempDir* ReadCommands::dir_ = nullptr;

// "VOLUME PATH" of each find line (after the index name when there is one).
std::vector<std::string> Matches(const CommandRun& run, bool with_index = false) {
  // A line from a single INDEX starts with volume and path; when the index name comes first, both
  // move one column on. With the flag set, the columns DISKS.!21, GAMES1 and \README.TXT become
  // "DISKS.!21 GAMES1 \README.TXT".
  std::vector<std::string> found;
  for (const std::string& line : run.Lines()) {
    std::vector<std::string> columns;
    std::istringstream in(line);
    for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
    const std::size_t first = with_index ? 1 : 0;
    // A line with too few columns fails the test, but the loop goes on so that the remaining lines
    // are still compared.
    if (columns.size() < first + 2) {
      ADD_FAILURE() << "short line: " << line;
      continue;
    }
    found.push_back((with_index ? columns[0] + " " : "") + columns[first] + " " +
                    columns[first + 1]);
  }
  // Sorting frees the tests from the order of the output; the expected lists must therefore be
  // written in byte order.
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(ReadCommands, FindPatternsAndFilters) {
  // The sizes in DISKS are 10, 100, 2000 and 5 in GAMES1, and 300, 20, 40 and 1 in TOOLS. So
  // "+300" leaves out PKZIP.EXE with its exact 300, and "+20" with "-2000" drops both README at 20
  // and DOOM1.WAD at 2000, leaving 100, 40 and 300.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> want;  // sorted
  } cases[] = {
      {{"READ"}, {"GAMES1 \\README.TXT", "TOOLS \\DOCS\\READ.ME", "TOOLS \\README"}},
      {{"readme."}, {"TOOLS \\README"}},
      {{"*.exe"}, {"GAMES1 \\DOOM\\DOOM.EXE", "TOOLS \\PKZIP.EXE"}},
      {{"doom?.wad"}, {"GAMES1 \\DOOM\\DOOM1.WAD"}},
      // Directories are no matches.
      {{"D*"}, {"GAMES1 \\DOOM\\DOOM.EXE", "GAMES1 \\DOOM\\DOOM1.WAD"}},
      {{"*", "--ext", "exe"}, {"GAMES1 \\DOOM\\DOOM.EXE", "TOOLS \\PKZIP.EXE"}},
      {{"*", "--ext", "E"}, {}},
      {{"*.*", "--volume", "gam"},
       {"GAMES1 \\DOOM\\DOOM.EXE", "GAMES1 \\DOOM\\DOOM1.WAD", "GAMES1 \\DOOM\\SAVE\\S1.DSG",
        "GAMES1 \\README.TXT"}},
      {{"READ", "--volume", "T*S"}, {"TOOLS \\DOCS\\READ.ME", "TOOLS \\README"}},
      {{"*", "--desc", "ZIP caf\xC3\xA9"}, {"TOOLS \\DOCS\\MANUAL.DOC"}},
      {{"*", "--desc", "doom", "--desc", "1.9"}, {"GAMES1 \\DOOM\\DOOM.EXE"}},
      {{"*", "--desc", "doom registered"}, {}},
      {{"XYZ"}, {}},
      // The long host name, where one is kept.
      {{"*carefully"}, {"TOOLS \\README"}},
      {{"read me"}, {"TOOLS \\README"}},
      // Sizes and dates; a bound is strict, and every one must hold.
      {{"*", "--size", "+300"}, {"GAMES1 \\DOOM\\DOOM1.WAD"}},
      {{"*", "--size", "-6"}, {"GAMES1 \\DOOM\\SAVE\\S1.DSG", "TOOLS \\DOCS\\READ.ME"}},
      {{"*", "--size=+1K"}, {"GAMES1 \\DOOM\\DOOM1.WAD"}},
      {{"*", "--size", "300"}, {"TOOLS \\PKZIP.EXE"}},
      {{"*", "--size", "+20", "--size", "-2000"},
       {"GAMES1 \\DOOM\\DOOM.EXE", "TOOLS \\DOCS\\MANUAL.DOC", "TOOLS \\PKZIP.EXE"}},
      {{"*", "--older", "1993-12-21"}, {"TOOLS \\PKZIP.EXE", "TOOLS \\README"}},
      {{"*", "--newer", "1995-06-06", "--older", "2001-10-11"}, {"TOOLS \\DOCS\\MANUAL.DOC"}},
      // A regular expression over the DOS name and the long name.
      {{"--regex", "^doom[0-9]*\\.(exe|wad)$"},
       {"GAMES1 \\DOOM\\DOOM.EXE", "GAMES1 \\DOOM\\DOOM1.WAD"}},
      {{"--regex", "me car"}, {"TOOLS \\README"}},
      {{"--regex", "^me"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"find"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // INDEX goes last, after the options. In the --regex cases no PATTERN is given, so DISKS is
    // the only plain word and must still be taken as the INDEX.
    args.push_back("DISKS");
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    const CommandRun run = RunWord(Dir(), args);
    EXPECT_EQ(c.want, Matches(run));
    // An empty result is no error: it has its own exit status, and standard error stays empty in
    // either case.
    EXPECT_EQ(c.want.empty() ? kExitNothingFound : kExitFound, run.status);
    EXPECT_EQ("", run.err);
  }
}

TEST_F(ReadCommands, FindLineFieldsAndEveryIndexOfTheDirectory) {
  const CommandRun one = RunWord(Dir(), {"find", "DOOM.EXE", "DISKS.!21"});
  EXPECT_EQ("GAMES1\t\\DOOM\\DOOM.EXE\t100\t1993-12-21\tDoom shareware 1.9\n", one.out);
  // README has no description, so its column stays empty and two tabs meet before the host path.
  // Dropping the empty column would shift the host path into its place.
  const CommandRun long_name = RunWord(Dir(), {"find", "*CAREFULLY", "DISKS.!21"});
  EXPECT_EQ("TOOLS\t\\README\t20\t1992-02-03\t\t/srv/tools/Read Me Carefully\n", long_name.out);

  // No INDEX: every index file here, each line naming its own.
  const CommandRun all = RunWord(Dir(), {"find", "README.TXT"});
  EXPECT_EQ(kExitFound, all.status);
  EXPECT_EQ(
      (std::vector<std::string>{"DISKS.!21 GAMES1 \\README.TXT", "MORE.!21 ARCHIVE \\README.TXT"}),
      Matches(all, true));
}

TEST_F(ReadCommands, FindCountsLimitsAndEndsPathsWithNul) {
  // Without an INDEX the count covers both files: 4 in GAMES1, 4 in TOOLS and 1 in ARCHIVE make 9.
  const CommandRun count = RunWord(Dir(), {"find", "*", "--count"});
  EXPECT_EQ("9\n", count.out);
  EXPECT_EQ(kExitFound, count.status);
  // A count of zero is still printed, while the exit status says that nothing was found.
  EXPECT_EQ("0\n", RunWord(Dir(), {"find", "XYZ", "--count"}).out);
  EXPECT_EQ(kExitNothingFound, RunWord(Dir(), {"find", "XYZ", "--count"}).status);

  // The limit holds across index files, and with the count.
  EXPECT_EQ(2u, RunWord(Dir(), {"find", "*", "--limit", "2"}).Lines().size());
  EXPECT_EQ("2\n", RunWord(Dir(), {"find", "README.TXT", "--limit=5", "--count"}).out);
  EXPECT_EQ("1\n", RunWord(Dir(), {"find", "README.TXT", "--limit=1", "--count"}).out);

  // The long host path where one is kept, else VOLUME:\PATH; NUL after each.
  const CommandRun null = RunWord(Dir(), {"find", "READ", "-0", "DISKS"});
  std::vector<std::string> paths;
  // Cuts the output at each NUL and starts again one byte after it. Text behind the last NUL would
  // be left out of the list, which is why the final byte is checked separately below.
  for (std::size_t at = 0, end; (end = null.out.find('\0', at)) != std::string::npos;
       at = end + 1) {
    paths.push_back(null.out.substr(at, end - at));
  }
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ((std::vector<std::string>{"/srv/tools/Read Me Carefully", "GAMES1:\\README.TXT",
                                      "TOOLS:\\DOCS\\READ.ME"}),
            paths);
  EXPECT_EQ('\0', null.out.back());
  EXPECT_EQ(null.out, RunWord(Dir(), {"find", "READ", "--null", "DISKS"}).out);
}

TEST_F(ReadCommands, TroubleIsExitTwoWithOneLine) {
  // One good index lies beside two broken ones, 300 bytes and 6 bytes long. Both broken files must
  // give the same message, and neither may keep the good one from being searched.
  TempDir other;
  fs::copy_file(Dir() / "DISKS.!21", other.path() / "DISKS.!21");
  WriteFile(other.path() / "BAD.!21", std::string(300, 'x'));
  WriteFile(other.path() / "SHORT.!21", "Config");
  TempDir empty;
  // clang-format off
  struct Case {
    fs::path directory;
    std::vector<std::string> args;
    std::string err;
    std::string out_holds;  // "" when nothing may be written
  } cases[] = {
      {other.path(), {"find", "X", "BAD"}, "quillbox find: BAD.!21: not an index file\n", ""},
      {other.path(), {"find", "X", "SHORT.!21"}, "quillbox find: SHORT.!21: not an index file\n",
       ""},
      {other.path(), {"find", "X", "NOPE"}, "quillbox find: NOPE.!21: No such file or directory\n",
       ""},
      // The readable index is still searched.
      {other.path(), {"find", "PKZIP"},
       "quillbox find: BAD.!21: not an index file\nquillbox find: SHORT.!21: not an index file\n",
       "PKZIP.EXE"},
      {empty.path(), {"list"},
       "quillbox list: no index file (*.!21) in " + empty.path().string() + "\n", ""},
      {other.path(), {"export", "nope/DISKS"},
       "quillbox export: nope/DISKS.!21: No such file or directory\n", ""},
      {other.path(), {"find"}, "quillbox find: a PATTERN is needed (try quillbox help find)", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const CommandRun run = RunWord(c.directory, c.args);
    // Trouble outranks a match: the PKZIP search prints its line from DISKS.!21 and still exits
    // with kExitTrouble because of the two broken files.
    EXPECT_EQ(kExitTrouble, run.status);
    EXPECT_EQ(c.err, run.err);
    // An empty out_holds demands empty output. A plain search for it would succeed on any text, so
    // it needs this branch.
    if (c.out_holds.empty()) {
      EXPECT_EQ("", run.out);
    } else {
      EXPECT_NE(std::string::npos, run.out.find(c.out_holds)) << run.out;
    }
  }
}

// An INDEX that is a symbolic link is read through to the file it names,
// with the host names kept beside that file; add never writes through one.
TEST_F(ReadCommands, AnIndexNamedByALinkIsReadThroughIt) {
  TempDir other;
  // Only the link is made here, not a companion file, so a long name in the output can come only
  // from beside the target.
  fs::create_symlink(Dir() / "DISKS.!21", other.path() / "SHELF.!21");
  // GONE.!21 is never created, so this link leads nowhere.
  fs::create_symlink(other.path() / "GONE.!21", other.path() / "DANGLING.!21");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"find", "READ", "-0", "SHELF"},
        {"list", "SHELF"},
        {"export", "SHELF", "--format", "csv"}}) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> direct = args;
    // Puts DISKS in the place of SHELF. In the find call that is word 3, after the pattern and -0;
    // in list and export it is word 1. The export call also has four words, so the size alone does
    // not tell them apart.
    direct[direct.size() == 4 && args.front() == "find" ? 3 : 1] = "DISKS";
    const CommandRun through = RunWord(other.path(), args);
    const CommandRun target = RunWord(Dir(), direct);
    EXPECT_EQ(kExitFound, through.status) << through.err;
    EXPECT_EQ("", through.err);
    // With a single INDEX none of these three outputs names the index, so the text read through
    // the link can equal the direct one byte for byte.
    EXPECT_EQ(target.out, through.out);
  }
  // The long host name comes from the companion beside the file named.
  EXPECT_NE(std::string::npos,
            RunWord(other.path(), {"find", "README", "SHELF"}).out.find("Read Me Carefully"));

  // The message must name the link that the user typed, not the absent file it points to.
  const CommandRun dangling = RunWord(other.path(), {"find", "X", "DANGLING"});
  EXPECT_EQ(kExitTrouble, dangling.status);
  EXPECT_EQ("quillbox find: DANGLING.!21: No such file or directory\n", dangling.err);

  // The bytes of the target are kept so that the refused add can be shown to have changed nothing.
  const std::string before = ReadFile(Dir() / "DISKS.!21");
  TempDir source;
  WriteFile(source.path() / "NEW.TXT", "n");
  // The source has a label and a file, so add has a volume to read; the error text then has to
  // show that the link stopped it.
  WriteFile(source.path() / ".quillbox-label", "NEWVOL\n");
  const CommandRun add = RunWord(other.path(), {"add", "SHELF", source.path().string()});
  EXPECT_EQ(kExitTrouble, add.status);
  EXPECT_NE(std::string::npos, add.err.find("symbolic link")) << add.err;
  EXPECT_EQ(before, ReadFile(Dir() / "DISKS.!21"));
  // The link must still be a link: a save that put a new regular file under its name would leave
  // the target intact and yet lose the link.
  EXPECT_TRUE(fs::is_symlink(other.path() / "SHELF.!21"));
}

TEST_F(ReadCommands, ListShowsTheVolumeLines) {
  const CommandRun run = RunWord(Dir(), {"list", "DISKS"});
  EXPECT_EQ(kExitFound, run.status);
  // An assertion, because the lines below are taken by position and a shorter output would be read
  // past its end.
  ASSERT_EQ(2u, run.Lines().size());
  // Label, directories, files, used bytes (10 + 100 + 2000 + 5), free.
  EXPECT_TRUE(run.Lines()[0].starts_with("GAMES1               2         4        2115"))
      << run.out;
  // The 361 bytes are 300 + 20 + 40 + 1, and the one directory is DOCS; the root is not counted.
  EXPECT_TRUE(run.Lines()[1].starts_with("TOOLS                1         4         361"))
      << run.out;

  const CommandRun both = RunWord(Dir(), {"list"});
  // Two volumes from DISKS.!21 and one from MORE.!21 make three lines, and the index name with a
  // tab now leads each checked line.
  ASSERT_EQ(3u, both.Lines().size());
  EXPECT_TRUE(both.Lines()[2].starts_with("MORE.!21\tARCHIVE ")) << both.out;
}

// JSON lines, read back by python's json module.
TEST_F(ReadCommands, JsonLinesParse) {
  TempDir work;
  const fs::path find_out = work.path() / "find.json";
  const fs::path list_out = work.path() / "list.json";
  const fs::path export_out = work.path() / "export.json";
  WriteFile(find_out, RunWord(Dir(), {"find", "--json", "*"}).out);
  WriteFile(list_out, RunWord(Dir(), {"list", "--json"}).out);
  WriteFile(export_out, RunWord(Dir(), {"export", "--format=json", "DISKS"}).out);
  // Every line must parse by itself, or json.loads raises and the status is not 0. The script
  // reads all three outputs with one set of keys; o.get gives None for a key that a record lacks,
  // so a list line shows None for path and size.
  const std::string script =
      "import json, sys\n"
      "for name in sys.argv[1:]:\n"
      "    for line in open(name, encoding='utf-8'):\n"
      "        o = json.loads(line)\n"
      "        print('|'.join(str(o.get(k)) for k in\n"
      "              ('index', 'volume', 'path', 'size', 'date', 'description', 'files', "
      "'used')))\n";
  WriteFile(work.path() / "read.py", script);
  int status = 0;
  const std::string lines =
      Shell("python3 " + (work.path() / "read.py").string() + " " + find_out.string() + " " +
                list_out.string() + " " + export_out.string() + " 2>&1",
            status);
  ASSERT_EQ(0, status) << lines;
  // The last text starts with None in place of the index, which marks it as a line of the export;
  // find and list lines carry the index name there.
  for (const char* want : {
           "DISKS.!21|TOOLS|\\DOCS\\MANUAL.DOC|40|",
           "|Manual, \"zip\" caf\xC3\xA9|None|None\n",
           "MORE.!21|ARCHIVE|\\README.TXT|3|",
           "DISKS.!21|GAMES1|None|None|None|None|4|2115\n",
           "None|GAMES1|\\DOOM\\DOOM.EXE|100|1993-12-21|Doom shareware 1.9|None|None\n",
       }) {
    EXPECT_NE(std::string::npos, lines.find(want)) << want << "\nin\n" << lines;
  }
}

// CSV read back by python's csv module gives the records, descriptions
// with commas, quotes and code page 437 letters included.
TEST_F(ReadCommands, CsvReadsBackToTheRecords) {
  TempDir work;
  // The label is TOOLS, so the lower-case filter also shows that --volume ignores case.
  const CommandRun run = RunWord(Dir(), {"export", "DISKS", "--volume", "tools"});
  ASSERT_EQ(kExitFound, run.status) << run.err;
  WriteFile(work.path() / "out.csv", run.out);
  // newline='' leaves the CR LF line ends to the csv module. Printing with repr keeps quotes and
  // backslashes visible: the root directory, a single backslash, appears as two.
  WriteFile(work.path() / "read.py",
            "import csv, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
            "    for row in csv.reader(f):\n"
            "        print(repr(row))\n");
  int status = 0;
  const std::string rows = Shell("python3 " + (work.path() / "read.py").string() + " " +
                                     (work.path() / "out.csv").string() + " 2>&1",
                                 status);
  ASSERT_EQ(0, status) << rows;
  // The whole output is compared, so the header and the order of the rows count too: the root
  // files come before those of DOCS.
  EXPECT_EQ(
      "['volume', 'directory', 'name', 'ext', 'size', 'date', 'description', 'host_path']\n"
      "['TOOLS', '\\\\', 'PKZIP.EXE', 'EXE', '300', '1992-02-03', '', '']\n"
      "['TOOLS', '\\\\', 'README', '', '20', '1992-02-03', '', '/srv/tools/Read Me Carefully']\n"
      "['TOOLS', '\\\\DOCS', 'MANUAL.DOC', 'DOC', '40', '1995-06-07', 'Manual, \"zip\" "
      "caf\xC3\xA9', '']\n"
      "['TOOLS', '\\\\DOCS', 'READ.ME', 'ME', '1', '2001-10-11', '', '']\n",
      rows);
}

// The ncdu export, read by ncdu itself and written out again.
TEST_F(ReadCommands, NcduReadsTheExport) {
  int status = 0;
  // The probe's exit status tells whether ncdu can be run; a machine without it skips the test
  // rather than failing it.
  Shell("command -v ncdu >/dev/null", status);
  if (status != 0) GTEST_SKIP() << "ncdu is not installed";
  TempDir work;
  const CommandRun run = RunWord(Dir(), {"export", "--format", "ncdu", "DISKS"});
  ASSERT_EQ(kExitFound, run.status) << run.err;
  WriteFile(work.path() / "disks.ncdu", run.out);
  // With -e ncdu keeps the extended information, mtime included; without it the written copy would
  // lose the dates checked below. "-o -" writes that copy to standard output instead of opening
  // the browser.
  const std::string again = Shell(
      "ncdu -e -f " + (work.path() / "disks.ncdu").string() + " -o - </dev/null 2>&1", status);
  ASSERT_EQ(0, status) << again;
  WriteFile(work.path() / "again.json", again);
  // In this format an array is a directory whose first element describes it, and an object is a
  // file. The root directory is element 3, after two version numbers and the metadata object.
  WriteFile(work.path() / "walk.py",
            "import json, sys\n"
            "data = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "def walk(node, path):\n"
            "    if isinstance(node, list):\n"
            "        here = path + '/' + node[0]['name']\n"
            "        print(here + '/')\n"
            "        for child in node[1:]:\n"
            "            walk(child, here)\n"
            "    else:\n"
            "        print(path + '/' + node['name'], node['asize'], node.get('mtime'))\n"
            "walk(data[3], '')\n");
  const std::string tree = Shell("python3 " + (work.path() / "walk.py").string() + " " +
                                     (work.path() / "again.json").string() + " 2>&1",
                                 status);
  ASSERT_EQ(0, status) << again << tree;
  // The space after a size closes the number, so 2000 cannot match the start of 20001. Only
  // DOOM.EXE is checked with its mtime, the value for noon UTC on 1993-12-21.
  for (const char* want :
       {"/DISKS.!21/GAMES1/DOOM/SAVE/\n", "/DISKS.!21/GAMES1/DOOM/DOOM1.WAD 2000 ",
        "/DISKS.!21/GAMES1/DOOM/DOOM.EXE 100 756475200\n", "/DISKS.!21/TOOLS/DOCS/READ.ME 1 ",
        "/DISKS.!21/TOOLS/README 20 "}) {
    EXPECT_NE(std::string::npos, tree.find(want)) << want << "\nin\n" << tree;
  }
}

// The program itself: the word runs without a terminal and exits as grep.
TEST_F(ReadCommands, TheProgramRunsTheWordsWithoutATerminal) {
  // Changing to the shared directory first lets the bare names DISKS and MORE resolve there.
  const std::string program =
      std::string("cd ") + Dir().string() + " && TERM=dumb " + QUILLBOX_BINARY;
  struct Case {
    std::string args;
    int status;
    std::string out_starts;
  } cases[] = {
      {"find doom.exe DISKS", 0, "GAMES1\t\\DOOM\\DOOM.EXE\t100\t"},
      {"find nothing DISKS", 1, ""},
      {"find --bogus x 2>/dev/null", 2, ""},
      {"list MORE", 0, "ARCHIVE "},
      {"help list", 0, "Usage: quillbox list "},
      {"export --help", 0, "Usage: quillbox export "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    int status = 0;
    const std::string out = Shell(program + " " + c.args + " </dev/null", status);
    EXPECT_EQ(c.status, status);
    EXPECT_TRUE(out.starts_with(c.out_starts)) << out;
    // Any text starts with an empty string, so the cases that must print nothing need this second
    // check.
    if (c.out_starts.empty()) {
      EXPECT_EQ("", out);
    }
  }
}

// An output that takes nothing (a full disk, a closed standard output) is
// trouble, never a result written: exit 2 and one line on stderr. A closed
// standard output takes none of the files the program opens, so add's
// lines never reach the index.
TEST_F(ReadCommands, AFailedWriteOfTheOutputIsTrouble) {
  const std::string program =
      std::string("cd ") + Dir().string() + " && TERM=dumb " + QUILLBOX_BINARY;
  // The source lies inside the shared directory, so the command can name it as plain src. The add
  // case really stores NEWVOL in the shared DISKS.!21, so the counts and listings in the tests
  // above hold only while this test runs after them.
  WriteFile(Dir() / "src" / ".quillbox-label", "NEWVOL\n");
  WriteFile(Dir() / "src" / "NEW.TXT", "n");
  // clang-format off
  struct Case {
    // Writes to /dev/full fail with a full-disk error, while ">&-" starts the program with
    // descriptor 1 closed. The system gives out the lowest free number, so a file opened later
    // could become standard output unless the program prevents it.
    std::string args;
    std::string output;
    std::string word;
  } cases[] = {
      {"export DISKS", ">/dev/full", "export"},
      {"export --format ncdu DISKS", ">&-", "export"},
      {"find '*' DISKS", ">/dev/full", "find"},
      {"list DISKS", ">&-", "list"},
      {"help add", ">/dev/full", "help"},
      {"add DISKS src", ">&-", "add"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.output);
    int status = 0;
    // Standard error to the pipe, then standard output away.
    const std::string err =
        Shell(program + " " + c.args + " 2>&1 " + c.output + " </dev/null", status);
    EXPECT_EQ(kExitTrouble, status);
    EXPECT_TRUE(err.starts_with("quillbox " + c.word + ": cannot write the output: ")) << err;
    // Exactly one newline means one message, even when several writes fail.
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
  }
  // The add's reading was saved, and the index is whole.
  const CommandRun found = RunWord(Dir(), {"find", "NEW.TXT", "DISKS"});
  // Finding NEW.TXT shows both that the add was stored before its output failed and that the index
  // can still be read.
  EXPECT_EQ(kExitFound, found.status) << found.err;
  // A reader that goes away ends the output without a word.
  int status = 0;
  // head leaves after one byte, and the 2>&1 outside the parentheses would catch a complaint from
  // the program. The status is that of head, the last command of the pipeline, so it is not
  // checked.
  EXPECT_EQ("", Shell("(" + program +
                          " export --format json DISKS </dev/null | head -c 1 >/dev/null) 2>&1",
                      status));
}

}  // namespace
}  // namespace qb::testing
