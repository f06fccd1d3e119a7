// add: sources catalogued without the screen, checked with find and list.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sstream>
#include <thread>

#include "catalogue/companion_file.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "commands/run_command.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/posix_host_fs.h"
#include "support/disk_images.h"
#include "support/fault_fs.h"
#include "support/other_user.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// Runs the add word in-process on small source trees and checks its exit status, its output and
// the index file it leaves. The results are mostly read back through find and list, so the tests
// cover what a later command sees. Several tests add twice, since reading a volume again must keep
// what the index already holds. Settings that add does not take here are patched into the saved
// file between two runs. Runs that are stopped or shut out are compared with the file's earlier
// bytes.
CommandRun Add(const fs::path& directory, const std::vector<std::string>& args,
               const std::function<void(CommandContext&)>& adjust = {}) {
  std::vector<std::string> words = {"add"};
  words.insert(words.end(), args.begin(), args.end());
  return RunWord(directory, words, adjust);
}

// Changes one byte range of record k of the index file in place.
void Patch(const fs::path& index, int k, FieldSpec field, std::string_view text) {
  std::string bytes = ReadFile(index);
  // Record 0 is the header, so k counts records from 1. As many bytes are replaced as the text
  // has, which keeps the file's length; the rest of the field keeps its old contents, so a shorter
  // text needs its own padding.
  bytes.replace(static_cast<std::size_t>(k * kRecordLength + field.offset), text.size(), text);
  WriteFile(index, bytes);
}

TEST(AddCommand, ThreeSourcesExcludedNamesAndARefusedOne) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "GAMES1\n");
  WriteFile(d / "s1" / "DOOM" / "DOOM.EXE", "12345");
  WriteFile(d / "s2" / ".quillbox-label", "CODE\n");
  WriteFile(d / "s2" / "MAIN.C", "int");
  WriteFile(d / "s2" / "node_modules" / "LIB.JS", "x");
  WriteFile(d / "s2" / ".git" / "HEAD", "x");
  WriteFile(d / "s3" / "NOLABEL.TXT", "x");
  // s3 has no label: in manual labelling it is named after its folder.
  const CommandRun run =
      Add(d, {"--exclude", "node_modules", "--exclude=.g?t", "DISKS", "s1", "s2", "s3", "absent"});
  EXPECT_EQ(kExitNothingFound, run.status);
  EXPECT_EQ(
      "GAMES1\ts1\t1 files\t1 directories\nCODE\ts2\t1 files\t0 directories\n"
      "S3\ts3\t1 files\t0 directories\n",
      run.out);
  EXPECT_TRUE(run.err.starts_with("quillbox add: absent: Drive not ready")) << run.err;
  EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n'));

  const CommandRun all = RunWord(d, {"find", "*", "DISKS"});
  EXPECT_EQ("CODE\t\\MAIN.C", all.Lines().at(0).substr(0, 12));
  EXPECT_EQ(3u, all.Lines().size()) << all.out;
  EXPECT_EQ(3u, RunWord(d, {"list", "DISKS"}).Lines().size());
}

// Any number of sources in one run, read one after the other; a source
// that is the index's own directory leaves the index where it is.
TEST(AddCommand, AnyNumberOfSources) {
  TempDir dir;
  const fs::path d = dir.path();
  std::vector<std::string> args = {"DISKS"};
  for (int k = 1; k <= 30; ++k) {
    const std::string name = "s" + std::to_string(k);
    WriteFile(d / name / ".quillbox-label", "V" + std::to_string(k) + "\n");
    WriteFile(d / name / (name + ".TXT"), name);
    args.push_back(name);
  }
  WriteFile(d / ".quillbox-label", "HOME\n");
  args.push_back(".");
  const CommandRun run = Add(d, args);
  EXPECT_EQ(kExitFound, run.status) << run.err;
  ASSERT_EQ(31u, run.Lines().size());
  EXPECT_EQ("V30\ts30\t1 files\t0 directories", run.Lines()[29]);
  EXPECT_TRUE(run.Lines()[30].starts_with("HOME\t.\t")) << run.Lines()[30];
  EXPECT_EQ(31u, RunWord(d, {"list", "DISKS"}).Lines().size());
  EXPECT_EQ("V17\t\\S17.TXT",
            RunWord(d, {"find", "s17", "--volume", "V17"}).Lines().at(0).substr(0, 12));
  EXPECT_FALSE(fs::exists(d / "s30" / "DISKS.!21"));
}

// --exclude with a "/" leaves out one path below the source, and only it.
TEST(AddCommand, ExcludedPathsAreBelowTheSource) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "usr" / ".quillbox-label", "USR\n");
  for (const char* file : {"share/man/man1/LS.1", "local/share/man/X.1", "share/doc/README",
                           "home/cache/C.DAT", "cache/TOP.DAT"}) {
    WriteFile(d / "usr" / file, "x");
  }
  const CommandRun run = Add(d, {"--exclude", "share/man", "--exclude", "*/cache", "DISKS", "usr"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  std::vector<std::string> found;
  for (const std::string& line : RunWord(d, {"find", "*", "DISKS"}).Lines()) {
    found.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ((std::vector<std::string>{"USR\t\\CACHE\\TOP.DAT", "USR\t\\LOCAL\\SHARE\\MAN\\X.1",
                                      "USR\t\\SHARE\\DOC\\README"}),
            found);
}

// A volume too large for the table names the records it needed and the
// room there was, and nothing is stored of it.
TEST(AddCommand, AVolumeTooLargeSaysWhatItNeeded) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "small" / ".quillbox-label", "SMALL\n");
  WriteFile(d / "big" / ".quillbox-label", "BIG\n");
  for (int k = 0; k < 10; ++k) WriteFile(d / "small" / ("S" + std::to_string(k)), "s");
  for (int k = 0; k < 20; ++k) WriteFile(d / "big" / ("B" + std::to_string(k)), "b");
  for (int k = 0; k < 50; ++k) WriteFile(d / "big" / "SUB" / ("C" + std::to_string(k)), "c");
  // A table of 60 records.
  const auto small_table = [](CommandContext& c) { c.free_memory = 2000 + 384 * 30; };
  const CommandRun run = Add(d, {"DISKS", "small", "big", "small"}, small_table);
  EXPECT_EQ(kExitNothingFound, run.status);
  EXPECT_EQ("SMALL\tsmall\t10 files\t0 directories\n", run.out);
  EXPECT_EQ(
      "quillbox add: big: needs 71 records, the index has room for 48 (it holds at most 60);"
      " not catalogued, and nothing after it; --exclude leaves files out\n",
      run.err);
  EXPECT_EQ(1u, RunWord(d, {"list", "DISKS"}).Lines().size());
  // Left out, the rest fits.
  const CommandRun fits = Add(d, {"--exclude", "SUB", "DISKS", "big"}, small_table);
  EXPECT_EQ(kExitFound, fits.status) << fits.err;
}

// Directories left out, nine levels down or refused, make the exit status
// 1, with a count per reason; the rest of the volume is catalogued.
TEST(AddCommand, DirectoriesLeftOutAreCountedPerReason) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "deep" / ".quillbox-label", "DEEP\n");
  WriteFile(d / "deep" / "L1/L2/L3/L4/L5/L6/L7/L8/EIGHT.TXT", "8");
  WriteFile(d / "deep" / "L1/L2/L3/L4/L5/L6/L7/L8/L9/NINE.TXT", "9");
  WriteFile(d / "deep" / "LOCKED" / "SECRET.TXT", "x");
  PosixHostFs real;
  FaultFs host(real);
  Fault refused(HostCall::kListDirectory, 1, EACCES, true);
  refused.path_end = "/LOCKED";
  host.Add(refused);
  std::ostringstream out;
  std::ostringstream err;
  CommandContext context(host, d.string(), out, err);
  context.free_memory = 2000 + 384 * 500;
  const ParsedCommand parsed = ParseCommandWord({"add", "DISKS", "deep"});
  EXPECT_EQ(kExitNothingFound, RunAdd(std::get<AddRequest>(*parsed.request), context));
  EXPECT_EQ(
      "quillbox add: deep: \\LOCKED may not be read; left out\n"
      "quillbox add: deep: 1 directories that may not be read left out\n"
      "quillbox add: deep: 1 directories nine levels down not read (8 levels are read)\n",
      err.str());
  EXPECT_EQ(1u, RunWord(d, {"find", "eight"}).Lines().size());
  EXPECT_EQ(0u, RunWord(d, {"find", "nine"}).Lines().size());
}

TEST(AddCommand, ReadingAgainKeepsDescriptionsAndAutomaticLabelsAreWritten) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "GAMES1\n");
  WriteFile(d / "s1" / "DOOM.EXE", "12345");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
  const fs::path index = d / "DISKS.!21";
  // Record 1 is DOOM.EXE; describe it and turn on automatic labelling.
  Patch(index, 1, fields::Description, "Doom, the first");
  Patch(index, 0, fields::LabelMode, "A");
  Patch(index, 0, fields::LabelStarter, "ARC     ");

  WriteFile(d / "s1" / "NEW.TXT", "n");
  // s2 has no label. With automatic labelling on it gets one, where the unlabelled source in the
  // test above was refused.
  WriteFile(d / "s2" / "X.TXT", "x");
  const CommandRun again = Add(d, {"DISKS.!21", "s1", "s2"});
  EXPECT_EQ(kExitFound, again.status) << again.err;
  EXPECT_EQ("GAMES1\ts1\t2 files\t0 directories\tread again\nARC001\ts2\t1 files\t0 directories\n",
            again.out);
  // The new label is also written into the source itself, so a later reading finds it there.
  EXPECT_EQ("ARC001\n", ReadFile(d / "s2" / ".quillbox-label").substr(0, 7));
  const CommandRun doom = RunWord(d, {"find", "DOOM", "DISKS"});
  // The tabs on both sides show that the description is a whole column and was kept unshortened.
  EXPECT_NE(std::string::npos, doom.out.find("\tDoom, the first\t")) << doom.out;
  // DOOM.EXE, NEW.TXT and X.TXT. A second reading that added to the old records instead of
  // replacing them would give 4.
  EXPECT_EQ(3u, RunWord(d, {"find", "*", "DISKS"}).Lines().size());
}

TEST(AddCommand, TroubleLeavesTheIndexAsItWas) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "BAD.!21", std::string(256, 'x'));
  const CommandRun bad = Add(d, {"BAD", "s1"});
  EXPECT_EQ(kExitTrouble, bad.status);
  // The source s1 does not exist either, yet the bad index is the sole complaint.
  EXPECT_EQ("quillbox add: BAD: not an index file\n", bad.err);
  EXPECT_EQ(std::string(256, 'x'), ReadFile(d / "BAD.!21"));
  // Nothing catalogued: no index file is made.
  const CommandRun none = Add(d, {"NEW", "missing"});
  EXPECT_EQ(kExitNothingFound, none.status);
  EXPECT_FALSE(fs::exists(d / "NEW.!21"));
}

// A run that is stopped, or an index another program holds, leaves the
// index file byte for byte as it was.
TEST(AddCommand, StoppedOrHeldLeavesTheIndexAsItWas) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "GAMES1\n");
  WriteFile(d / "s1" / "A" / "ONE.TXT", "1");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
  const std::string before = ReadFile(d / "DISKS.!21");
  // Gives s1 its third directory, after the root and A, so the fourth question falls on the root
  // of s2.
  WriteFile(d / "s1" / "A" / "B" / "TWO.TXT", "2");
  WriteFile(d / "s2" / ".quillbox-label", "OTHER\n");

  // Stopped before the first directory, before the root of the second
  // source (the first has three directories), and after the last one.
  for (int stop_at : {1, 4, 5}) {
    SCOPED_TRACE(stop_at);
    int asked = 0;
    const CommandRun stopped = Add(d, {"DISKS", "s1", "s2"}, [&](CommandContext& context) {
      // Answers yes exactly once, at the chosen question, so a single yes must be enough to end
      // the run.
      context.stop_requested = [&] { return ++asked == stop_at; };
    });
    EXPECT_EQ(kExitTrouble, stopped.status);
    EXPECT_EQ("quillbox add: stopped; DISKS is as it was\n", stopped.err);
    // At stops 4 and 5 the new contents of s1 have already been read, and they must be dropped
    // with the rest.
    EXPECT_EQ(before, ReadFile(d / "DISKS.!21"));
  }

  PosixHostFs host;
  // A second Dos on the same directory plays the other program.
  Dos other(host, {}, d.string(), std::nullopt);
  ASSERT_EQ(Dos::FileLock::kLocked, other.LockFile("DISKS.!21", false));
  const CommandRun held = Add(d, {"DISKS", "s2"});
  EXPECT_EQ(kExitTrouble, held.status);
  EXPECT_EQ("quillbox add: DISKS: in use by another program (another QUILLBOX?)\n", held.err);
  // Once the lock is released the same command succeeds, which shows that the lock was what held
  // it up.
  other.UnlockFile();
  EXPECT_EQ(before, ReadFile(d / "DISKS.!21"));
  EXPECT_EQ(kExitFound, Add(d, {"DISKS", "s2"}).status);
}

// A disk image is a source as a directory is: an unlabelled FAT image in
// an index that labels automatically gets its label written into the
// image, as mlabel reads it back.
TEST(AddCommand, ADiskImageIsOneVolume) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mlabel");
  TempDir dir;
  const fs::path d = dir.path();
  MakeSampleTree(d / "tree");
  MakeFatImage(d / "floppy.img", 12, "", d / "tree");
  WriteFile(d / "s1" / ".quillbox-label", "FIRST\n");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
  Patch(d / "DISKS.!21", 0, fields::LabelMode, "A");
  Patch(d / "DISKS.!21", 0, fields::LabelStarter, "FLOP    ");

  const CommandRun run = Add(d, {"DISKS", "floppy.img"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("FLOP001\tfloppy.img\t3 files\t1 directories\n", run.out);
  const ToolRun label = RunTool("mlabel -s -i " + Quoted(d / "floppy.img") + " ::");
  EXPECT_NE(std::string::npos, label.output.find("FLOP001")) << label.output;
  EXPECT_EQ((std::vector<std::string>{"FLOP001\t\\README.TXT", "FLOP001\t\\SUB\\DATA.BIN"}), [&] {
    std::vector<std::string> found;
    for (const std::string& line : RunWord(d, {"find", "*", "--volume", "FLOP"}).Lines()) {
      if (line.find("README") != std::string::npos || line.find("DATA") != std::string::npos) {
        found.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }());
}

TEST(AddCommand, ACueSheetWhoseTrackFileIsMissingIsRefusedNamingIt) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "game.cue",
            "FILE \"GAME.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
  const CommandRun run = Add(d, {"DISKS", "game.cue"});
  EXPECT_EQ(kExitNothingFound, run.status);
  EXPECT_NE(std::string::npos, run.err.find("game.cue: Device I/O error: GAME.BIN is missing"))
      << run.err;
  EXPECT_FALSE(fs::exists(d / "DISKS.!21"));
}

// The long host names of the files read are kept beside the index, also
// through a second reading and the reading of another volume, and find
// matches them.
TEST(AddCommand, LongHostNamesAreKeptBesideTheIndex) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "ONE\n");
  WriteFile(d / "s1" / "My Docs" / "Quarterly Report.txt", "q");
  WriteFile(d / "s2" / ".quillbox-label", "TWO\n");
  WriteFile(d / "s2" / "Holiday Photo.jpeg", "p");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
  WriteFile(d / "s1" / "Second Report.txt", "r");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1", "s2"}).status);

  // Resolved first, because the temporary directory may be reached through a symbolic link and
  // find prints the resolved path.
  const std::string s1 = fs::canonical(d / "s1").string();
  struct Case {
    // The patterns are in lower case, so case must not matter. "*quarterly*" and "*.jpeg" cannot
    // match the short names QUARTE~1.TXT and HOLIDA~1.JPE, so a hit has to come from the kept host
    // name.
    std::string pattern;
    std::string line;
  } cases[] = {
      {"*quarterly*", "ONE\t\\MYDOCS~1\\QUARTE~1.TXT\t1\t"},
      {"second*", "ONE\t\\SECOND~1.TXT\t1\t"},
      {"*.jpeg", "TWO\t\\HOLIDA~1.JPE\t1\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const CommandRun run = RunWord(d, {"find", c.pattern, "DISKS"});
    ASSERT_EQ(1u, run.Lines().size()) << run.out;
    EXPECT_TRUE(run.Lines()[0].starts_with(c.line)) << run.out;
  }
  // The host path is the last column, with its spaces and capitals as they are on disk.
  EXPECT_TRUE(RunWord(d, {"find", "*quarterly*", "DISKS"})
                  .out.ends_with("\t" + s1 + "/My Docs/Quarterly Report.txt\n"));
}

// Twenty programs adding to one new index at once: every volume a program
// said it catalogued (exit 0) is in the index, and every other program
// said it did not (a non-zero exit).
TEST(AddCommand, ParallelAddsOnANewIndexLoseNoVolumeSilently) {
  TempDir dir;
  const fs::path d = dir.path();
  constexpr int kPrograms = 20;
  for (int k = 0; k < kPrograms; ++k) {
    const std::string source = "s" + std::to_string(k);
    WriteFile(d / source / ".quillbox-label", "VOL" + std::to_string(k) + "\n");
    WriteFile(d / source / "FILE.TXT", source);
  }
  std::vector<int> statuses(kPrograms, -1);
  std::vector<std::thread> programs;
  for (int k = 0; k < kPrograms; ++k) {
    programs.emplace_back([&, k] {
      int status = -1;
      Shell("cd " + d.string() + " && " + std::string(QUILLBOX_BINARY) + " add DISKS s" +
                std::to_string(k) + " >/dev/null 2>&1",
            status);
      statuses[static_cast<std::size_t>(k)] = status;
    });
  }
  for (std::thread& program : programs) program.join();

  const CommandRun list = RunWord(d, {"list", "DISKS"});
  ASSERT_EQ(kExitFound, list.status) << list.err;
  int saved = 0;
  for (int k = 0; k < kPrograms; ++k) {
    SCOPED_TRACE(k);
    const std::string label = "VOL" + std::to_string(k) + " ";
    const std::vector<std::string> lines = list.Lines();
    const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with(label);
    });
    EXPECT_NE(-1, statuses[static_cast<std::size_t>(k)]);
    if (statuses[static_cast<std::size_t>(k)] == kExitFound) {
      EXPECT_TRUE(listed) << list.out;
    }
    saved += listed ? 1 : 0;
  }
  EXPECT_GE(saved, 1);
  EXPECT_EQ(static_cast<std::size_t>(saved), list.Lines().size());
}

// The companion of a shared index replaced by a link (made by another
// user) to a file only root may write: root's add saves the index, says
// that the host names were not saved, and the file the link names keeps
// its bytes and its mode.
TEST(AddCommand, ACompanionThatIsALinkIsRefusedAndReported) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root, to make the link as another user";
  TempDir dir;
  const fs::path d = dir.path() / "shared";
  WriteFile(d / "s1" / ".quillbox-label", "GAMES1\n");
  WriteFile(d / "s1" / "Long Name.txt", "1");
  const fs::path secret = dir.path() / "secret";
  WriteFile(secret, "root's own words\n");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(OtherUserLink(d, "DISKS.!HN", secret));

  const CommandRun run = Add(d, {"DISKS", "s1"});
  EXPECT_EQ(kExitTrouble, run.status);
  EXPECT_EQ(
      "quillbox add: DISKS: saved, but not the host names beside it (Symbolic link refused)\n",
      run.err);
  EXPECT_EQ("root's own words\n", ReadFile(secret));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(secret).permissions() & fs::perms::all);
  EXPECT_EQ(1u, RunWord(d, {"list", "DISKS"}).Lines().size());
}

}  // namespace
}  // namespace qb::testing

namespace qb::testing {
namespace {

// A reading again that reads fewer files than the volume had: a file with a
// description, or more than one in ten of the files, is not dropped unasked
// (the old records stay, exit 1, a line on stderr); --replace takes the new
// reading as it is; a small loss of files without descriptions is taken.
TEST(AddCommand, ReadingFewerFilesKeepsWhatItDidNotRead) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before DISKS s1
    const char* gone;               // removed from the source before the reading again
    int status;
    std::size_t files_after;
    bool description_kept;
  } cases[] = {
      {"a described file gone", {}, "A.TXT", kExitNothingFound, 21, true},
      {"the same, replaced", {"--replace"}, "A.TXT", kExitFound, 20, false},
      {"a new exclusion", {"--exclude", "SUB"}, "", kExitNothingFound, 21, true},
      {"the same, replaced", {"--exclude", "SUB", "--replace"}, "", kExitFound, 1, true},
      {"one file of 21, undescribed", {}, "SUB/S07.TXT", kExitFound, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.args.empty() ? "" : " " + c.args.back()));
    TempDir dir;
    const fs::path d = dir.path();
    WriteFile(d / "s1" / ".quillbox-label", "GAMES1\n");
    WriteFile(d / "s1" / "A.TXT", "a");
    for (int k = 1; k <= 20; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "S%02d.TXT", k);
      WriteFile(d / "s1" / "SUB" / name, "s");
    }
    ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
    // Record 1 is A.TXT, the root's only file.
    Patch(d / "DISKS.!21", 1, fields::Description, "The first file");
    if (*c.gone != '\0') fs::remove(d / "s1" / c.gone);

    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"DISKS", "s1"});
    const CommandRun again = Add(d, args);
    EXPECT_EQ(c.status, again.status) << again.err;
    if (c.status == kExitNothingFound) {
      EXPECT_NE(std::string::npos, again.err.find("s1: ")) << again.err;
      EXPECT_NE(std::string::npos, again.err.find("old records are kept")) << again.err;
      EXPECT_EQ(1, std::count(again.err.begin(), again.err.end(), '\n')) << again.err;
    } else {
      EXPECT_EQ("", again.err);
    }
    EXPECT_EQ(c.files_after, RunWord(d, {"find", "*", "DISKS"}).Lines().size());
    EXPECT_EQ(c.description_kept,
              RunWord(d, {"find", "--desc", "first", "*", "DISKS"}).Lines().size() == 1);
    // The volume's control record counts the files it holds now.
    const CommandRun list = RunWord(d, {"list", "--json", "DISKS"});
    EXPECT_NE(std::string::npos, list.out.find("\"files\":" + std::to_string(c.files_after)))
        << list.out;
  }
}

// Damaged media read again: an ext4 image whose root directory's block is
// zeroed reads as no files, and a FAT image whose subdirectory's cluster is
// marked bad cannot be read there. Neither drops what the index held.
TEST(AddCommand, DamagedImagesReadAgainLoseNothing) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mke2fs", "debugfs", "dumpe2fs", "mshowfat");
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "tree" / "R.TXT", "r");
  for (int k = 1; k <= 30; ++k)
    WriteFile(d / "tree" / "SUB" / ("S" + std::to_string(k) + ".TXT"), "s");
  MakeExtImage(d / "ext.img", "EXTVOL", d / "tree");
  MakeFatImage(d / "fat.img", 12, "FATVOL", d / "tree");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "ext.img", "fat.img"}).status);
  const std::size_t before = RunWord(d, {"find", "*", "DISKS"}).Lines().size();
  ASSERT_EQ(62u, before);

  // ext4: the root's first data block, as debugfs tells it, zeroed.
  const ToolRun blocks =
      RunTool("debugfs -R 'blocks <2>' " + Quoted(d / "ext.img") + " 2>/dev/null | cat");
  const ToolRun block_size = RunTool("dumpe2fs -h " + Quoted(d / "ext.img") +
                                     " 2>/dev/null | sed -n 's/^Block size: *//p'");
  ASSERT_EQ(0, blocks.status);
  const long root_block = std::stol(blocks.output);
  const long size = std::stol(block_size.output);
  {
    std::string bytes = ReadFile(d / "ext.img");
    bytes.replace(static_cast<std::size_t>(root_block * size), static_cast<std::size_t>(size),
                  std::string(static_cast<std::size_t>(size), '\0'));
    WriteFile(d / "ext.img", bytes);
  }
  // FAT12: SUB's first cluster marked bad (0xFF7) in both tables.
  const ToolRun cluster = RunTool("mshowfat -i " + Quoted(d / "fat.img") + " ::/SUB");
  ASSERT_EQ(0, cluster.status);
  const unsigned first =
      static_cast<unsigned>(std::stoul(cluster.output.substr(cluster.output.find('<') + 1)));
  {
    std::string bytes = ReadFile(d / "fat.img");
    auto le16 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    const std::size_t sector = le16(0x0B);
    const std::size_t table = le16(0x0E) * sector;
    const std::size_t table_bytes = le16(0x16) * sector;
    for (std::size_t fat : {table, table + table_bytes}) {
      const std::size_t at = fat + first + first / 2;
      unsigned pair =
          static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
      pair = (first & 1) ? (pair & 0x000F) | (0xFF7 << 4) : (pair & 0xF000) | 0xFF7;
      bytes[at] = static_cast<char>(pair & 0xFF);
      bytes[at + 1] = static_cast<char>(pair >> 8);
    }
    WriteFile(d / "fat.img", bytes);
  }

  const CommandRun again = Add(d, {"DISKS", "ext.img", "fat.img"});
  EXPECT_EQ(kExitNothingFound, again.status);
  EXPECT_NE(std::string::npos, again.err.find("ext.img: ")) << again.err;
  EXPECT_NE(std::string::npos, again.err.find("fat.img: ")) << again.err;
  EXPECT_EQ(before, RunWord(d, {"find", "*", "DISKS"}).Lines().size());
}

// Directories of an image that share their data are one directory: a web
// of 16 links on each of four levels (69,904 paths) is read as five
// directories, and add says so.
TEST(AddCommand, AWebOfDirectoriesIsReadOncePerDirectory) {
  if (RunTool("command -v mkfs.fat mmd mcopy >/dev/null").status != 0) {
    GTEST_SKIP() << "mkfs.fat, mmd or mcopy is not installed";
  }
  TempDir dir;
  const fs::path d = dir.path();
  MakeFatWebImage(d / "web.img", 4, 16);
  const CommandRun run = Add(d, {"DISKS", "web.img"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("WEB\tweb.img\t1 files\t64 directories\n", run.out);
  EXPECT_EQ(
      "quillbox add: web.img: 60 directories reached again through another link; not read "
      "again\n",
      run.err);
}

// The index and the files beside it as a save stopped at some moment
// leaves them: only the renames change the set, so a save killed before
// each of them leaves what is on disk then. Every such set, and the one
// the save ends with, loads with every host name its index had: the old
// index with its names, or the new one with its own.
TEST(AddCommand, ASaveStoppedAtAnyStepLeavesTheIndexWithItsOwnHostNames) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s1" / ".quillbox-label", "ONE\n");
  WriteFile(d / "s1" / "Long Alpha.txt", "a");
  WriteFile(d / "s1" / "Long Beta.txt", "b");
  WriteFile(d / "s2" / ".quillbox-label", "TWO\n");
  WriteFile(d / "s2" / "Other Name.txt", "o");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1", "s2"}).status);
  // Read again with a name that comes first: every alias of ONE shifts.
  WriteFile(d / "s1" / "Long Alpha 2.txt", "a2");
  WriteFile(d / "s3" / ".quillbox-label", "THREE\n");
  WriteFile(d / "s3" / "Third Name.txt", "t");

  const std::vector<std::string> kept = {"DISKS.!21", "DISKS.!HN", "DISKS.!HS"};
  const auto keep = [&](const fs::path& to) {
    fs::create_directories(to);
    for (const std::string& name : kept) {
      if (fs::exists(d / name)) fs::copy_file(d / name, to / name);
    }
  };
  keep(d / "sets" / "before");
  PosixHostFs real;
  FaultFs host(real);
  int renames = 0;
  host.on_rename = [&](const std::string&, const std::string& to) {
    if (to.starts_with(d.string() + "/") && to.find("/sets/") == std::string::npos) {
      keep(d / "sets" / ("stop" + std::to_string(++renames)));
    }
  };
  std::ostringstream out;
  std::ostringstream err;
  CommandContext context(host, d.string(), out, err);
  context.free_memory = 2000 + 384 * 500;
  AddRequest request;
  request.index = "DISKS";
  request.sources = {"s1", "s3"};
  ASSERT_EQ(kExitFound, RunAdd(request, context)) << err.str();
  host.on_rename = nullptr;
  keep(d / "sets" / "after");
  ASSERT_GE(renames, 2);

  // The host paths of every file record of the set in a folder.
  struct Loaded {
    std::string index;
    std::vector<std::string> paths;
  };
  const auto load = [&](const fs::path& set) {
    Loaded loaded;
    loaded.index = ReadFile(set / "DISKS.!21");
    Dos dos(real, {}, set.string(), std::nullopt);
    const IndexContents contents = ReadIndexWithHostNames(dos, "DISKS.!21");
    for (const IndexedFile& file : contents.Files()) loaded.paths.push_back(file.host.path);
    return loaded;
  };
  const Loaded before = load(d / "sets" / "before");
  const Loaded after = load(d / "sets" / "after");
  ASSERT_NE(before.index, after.index);
  for (const Loaded& set : {before, after}) {
    for (const std::string& path : set.paths) EXPECT_FALSE(path.empty());
  }
  for (int k = 1; k <= renames; ++k) {
    SCOPED_TRACE("stopped before rename " + std::to_string(k));
    const Loaded stopped = load(d / "sets" / ("stop" + std::to_string(k)));
    ASSERT_TRUE(stopped.index == before.index || stopped.index == after.index);
    EXPECT_EQ(stopped.index == before.index ? before.paths : after.paths, stopped.paths);
  }
}

}  // namespace
}  // namespace qb::testing

namespace qb::testing {
namespace {

// add --archives: members are files of the volume, found by find and
// exported with their full host paths; a damaged archive is named once on
// standard error and the rest is catalogued.
TEST(AddCommand, ArchivesAreReadAsDirectories) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "work" / "docs" / "Read Me.txt", "read me\n");
  WriteFile(d / "work" / "ONE.TXT", std::string(3000, '1'));
  WriteFile(d / "work" / "TWO.TXT", std::string(3000, '2'));
  ASSERT_EQ(0, std::system(("cd '" + (d / "work").string() +
                            "' && 7zz a -bd PACK.7Z docs >/dev/null && arj a -m0 CUT.ARJ ONE.TXT "
                            "TWO.TXT >/dev/null")
                               .c_str()));
  WriteFile(d / "s1" / ".quillbox-label", "CD1\n");
  WriteFile(d / "s1" / "PACK.7Z", ReadFile(d / "work" / "PACK.7Z"));
  const std::string arj = ReadFile(d / "work" / "CUT.ARJ");
  WriteFile(d / "s1" / "CUT.ARJ", arj.substr(0, arj.size() - 1500));

  const CommandRun run = Add(d, {"--archives", "DISKS", "s1"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  // The two archives and their members (the cut one keeps both headers);
  // the archives and the folder inside as directories.
  EXPECT_EQ("CD1\ts1\t5 files\t3 directories\n", run.out);
  EXPECT_EQ(
      "quillbox add: CD1: \\CUT.ARJ: a damaged archive; the members before the damage are read\n",
      run.err);

  const CommandRun found = RunWord(d, {"find", "READ*", "DISKS"});
  ASSERT_EQ(1u, found.Lines().size()) << found.out;
  EXPECT_TRUE(found.Lines()[0].starts_with("CD1\t\\PACK.7Z\\DOCS\\README~1.TXT")) << found.out;
  const CommandRun exported = RunWord(d, {"export", "DISKS"});
  EXPECT_NE(std::string::npos,
            exported.out.find("," + (d / "s1" / "PACK.7Z" / "docs" / "Read Me.txt").string()))
      << exported.out;
  // Without the option the archives are files like any other.
  const CommandRun plain = Add(d, {"OTHER", "s1"});
  EXPECT_EQ("CD1\ts1\t2 files\t0 directories\n", plain.out);
  EXPECT_EQ("", plain.err);
}

// Inside a disk image an archive is read as on a directory, with a
// description taken from the DESCRIPT.ION beside it.
TEST(AddCommand, ArchivesInsideADiskImage) {
  QB_NEEDS_TOOLS("mkfs.fat", "mcopy", "mlabel");
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "work" / "README.TXT", "hello\n");
  WriteFile(d / "tree" / "DESCRIPT.ION", "GAME.ZIP The game\r\n");
  ASSERT_EQ(0, std::system(("cd '" + (d / "work").string() +
                            "' && zip -q ../tree/GAME.ZIP README.TXT >/dev/null")
                               .c_str()));
  MakeFatImage(d / "floppy.img", 12, "FLOPPY", d / "tree");
  const CommandRun run = Add(d, {"--archives", "--descriptions", "DISKS", "floppy.img"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("FLOPPY\tfloppy.img\t3 files\t1 directories\n", run.out);
  const CommandRun found = RunWord(d, {"find", "*", "DISKS"});
  ASSERT_EQ(3u, found.Lines().size()) << found.out;
  EXPECT_NE(std::string::npos, found.out.find("FLOPPY\t\\GAME.ZIP\\README.TXT")) << found.out;
  const CommandRun described = RunWord(d, {"find", "*", "--desc", "game", "DISKS"});
  EXPECT_EQ(1u, described.Lines().size()) << described.out;
}

// An automatic label that cannot be written whole (a full disk under the
// image at its first write, the backup boot sector) is told and makes the
// exit status 1; the image keeps the label it had (none, as mlabel reads
// it), and the volume is read under the new label all the same.
TEST(AddCommand, ALabelWriteThatFailsIsTold) {
  if (RunTool("command -v mkfs.fat mcopy mlabel >/dev/null").status != 0) {
    GTEST_SKIP() << "mkfs.fat, mcopy or mlabel is not installed";
  }
  TempDir dir;
  const fs::path d = dir.path();
  MakeSampleTree(d / "tree");
  MakeFatImage(d / "disk.img", 32, "", d / "tree");
  WriteFile(d / "s1" / ".quillbox-label", "FIRST\n");
  ASSERT_EQ(kExitFound, Add(d, {"DISKS", "s1"}).status);
  Patch(d / "DISKS.!21", 0, fields::LabelMode, "A");
  Patch(d / "DISKS.!21", 0, fields::LabelStarter, "FLOP    ");
  const std::string image_before = ReadFile(d / "disk.img");

  PosixHostFs real;
  FaultFs host(real);
  host.Add(Fault(HostCall::kWrite, 1, ENOSPC, false, fs::canonical(d / "disk.img").string()));
  const CommandRun run = RunWordOn(host, d, {"add", "DISKS", "disk.img"});
  EXPECT_EQ(kExitNothingFound, run.status);
  EXPECT_EQ("quillbox add: disk.img: the label FLOP001 could not be written to it (" +
                DosErrorText(kErrDiskFull) + "); read under it all the same\n",
            run.err);
  EXPECT_EQ("FLOP001\tdisk.img\t3 files\t1 directories\n", run.out);
  EXPECT_EQ(image_before, ReadFile(d / "disk.img"));
  const ToolRun label = RunTool("mlabel -s -i " + Quoted(d / "disk.img") + " ::");
  EXPECT_EQ(std::string::npos, label.output.find("FLOP001")) << label.output;
}

// Opening a partitioned image loses no memory, as valgrind counts it: a
// GPT disk (whose protective MBR The Sleuth Kit's detection read and lost)
// and an MBR disk, each read by the program itself.
TEST(AddCommand, PartitionedImagesLoseNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "valgrind cannot run a program built with AddressSanitizer";
#endif
  if (RunTool("command -v valgrind sfdisk mkfs.fat >/dev/null").status != 0) {
    GTEST_SKIP() << "valgrind, sfdisk or mkfs.fat is not installed";
  }
  TempDir dir;
  const fs::path d = dir.path();
  struct Case {
    const char* name;
    const char* table;
  } cases[] = {
      {"gpt.img", "label: gpt\nstart=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"},
      {"mbr.img", "start=2048, type=c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path image = d / c.name;
    WriteFile(d / "table", c.table);
    ASSERT_EQ(0, RunTool("truncate -s 16M " + Quoted(image) + " && sfdisk -q " + Quoted(image) +
                         " < " + Quoted(d / "table") + " && mkfs.fat --offset 2048 -n PART " +
                         Quoted(image) + " 3000")
                     .status);
    const ToolRun run = RunTool("cd " + Quoted(d) +
                                " && valgrind -q --leak-check=full --errors-for-leak-kinds=definite"
                                " --error-exitcode=9 " QUILLBOX_BINARY " add DISKS " +
                                Quoted(image));
    EXPECT_EQ(0, run.status) << run.output;
  }
}

}  // namespace
}  // namespace qb::testing
