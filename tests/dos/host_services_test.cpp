#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/posix_host_fs.h"
#include "dos_fixture.h"
#include "support/disk_images.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

class PrinterTest : public DosTest {
 protected:
  Dos& WithPrinter(std::optional<std::string> printer) {
    fs::create_directories(Root());
    // Assigning here destroys the Dos object made before, so a reference from an earlier call is
    // dead after the next one.
    dos_ = std::make_unique<Dos>(host, std::vector<DriveMapping>{{'D', Root().string()}},
                                 Root().string(), std::move(printer));
    return *dos_;
  }
};

TEST_F(PrinterTest, PathPrinterIsAppendedTo) {
  const fs::path device = Temp() / "lp0";
  WriteFile(device, "earlier\r\n");
  Dos& d = WithPrinter(device.string());
  d.WritePrinterLine("first");
  d.WritePrinterLine("");
  d.WritePrinterLine("third");
  dos_.reset();
  // Each line ends in CR LF, an empty line is just that pair, and what the file held before stays
  // in front.
  EXPECT_EQ("earlier\r\nfirst\r\n\r\nthird\r\n", ReadFile(device));
}

TEST_F(PrinterTest, PipePrinterFeedsOneCommandForTheRun) {
  const fs::path out = Temp() / "printed";
  Dos& d = WithPrinter("|cat >> '" + out.string() + "'; echo chatter");
  d.WritePrinterLine("line one");
  d.WritePrinterLine("line two");
  dos_.reset();  // closes the pipe and waits for the command
  EXPECT_EQ("line one\r\nline two\r\n", ReadFile(out));
  // The command appends, so one command per line would leave the same file. The count of started
  // pipes is what tells the two apart.
  EXPECT_EQ(1, host.Uses(HostCall::kStartPipe));
}

TEST_F(PrinterTest, BrokenOrMissingPrinterLosesLinesQuietly) {
  const std::string line(4096, 'x');
  {
    // The command ends at once: writes meet a closed pipe, never a signal.
    Dos& d = WithPrinter("|exit 0");
    // This is 64 times 4096, or 262144 bytes, so writing goes on well after the command has ended.
    // SIGPIPE ends a process by default, so getting past this loop is part of the test.
    for (int i = 0; i < 64; ++i) d.WritePrinterLine(line);
    EXPECT_FALSE(d.DosFailed());
  }
  Dos& d = WithPrinter((Temp() / "no" / "such" / "device").string());
  d.WritePrinterLine("lost");
  EXPECT_FALSE(d.DosFailed());
  dos_.reset();
  EXPECT_FALSE(fs::exists(Temp() / "no"));
}

TEST_F(DosTest, CommandInterpreterRunsInTheCurrentDirectory) {
  MakeDir("Work Dir");
  const fs::path script = Temp() / "shell.sh";
  // $0 is the script's full path, so the output file lands beside the script whatever directory it
  // runs in, and pwd records that directory.
  WriteFile(script, "#!/bin/sh\npwd > \"$0.out\"\nexit 3\n");
  // The script is run as a program, which needs the execute bit.
  chmod(script.c_str(), 0755);
  Dos& d = Make();
  d.ChangeDirectory("WORKDI~1");
  ShellResult result = d.RunCommandInterpreter(script.string());
  EXPECT_TRUE(result.started);
  EXPECT_EQ(3, result.exit_status);
  EXPECT_EQ((Root() / "Work Dir").string() + "\n", ReadFile(script.string() + ".out"));

  result = d.RunCommandInterpreter((Temp() / "no-such-shell").string());
  EXPECT_FALSE(result.started);
  // The string is the program itself, never split by a shell.
  result = d.RunCommandInterpreter("/bin/sh -c 'exit 0'");
  EXPECT_FALSE(result.started);
}

TEST_F(DosTest, HostFacts) {
  Dos& d = Make();
  EXPECT_GT(d.FreeMemory(-1), 0u);
  const DosDate today = d.Today();
  EXPECT_GE(today.year, 2024);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
}

// The listing with the directory's own stat answers as Stat and
// ListDirectory would, one after the other.
TEST_F(DosTest, ListingWithTheDirectorysStatAnswersAsStatAndListing) {
  MakeDir("tree/sub");
  Put("tree/a.txt", "aa");
  Put("plain.txt", "x");
  // The three names cover success, a Stat that works with a listing that fails, and a Stat that
  // fails.
  for (const char* relative : {"tree", "plain.txt", "missing"}) {
    SCOPED_TRACE(relative);
    const std::string path = (Root() / relative).string();
    HostStat want_stat;
    std::vector<HostDirEntry> want;
    int want_err = real.Stat(path, want_stat);
    if (want_err == 0) want_err = real.ListDirectory(path, want);
    HostStat self;
    std::vector<HostDirEntry> got;
    EXPECT_EQ(want_err, real.ListDirectoryAndStat(path, got, self));
    if (want_err != 0) continue;
    EXPECT_EQ(want_stat.kind, self.kind);
    EXPECT_EQ(want_stat.device, self.device);
    EXPECT_EQ(want_stat.inode, self.inode);
    EXPECT_EQ(want_stat.mtime_sec, self.mtime_sec);
    ASSERT_EQ(want.size(), got.size());
    // Names are compared by position, so both calls must also list in the same order.
    for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(want[k].name, got[k].name);
  }
}

// LocalTime keeps its last answer: asked in turn for other times, each
// answer is still that time's own.
TEST(PosixHostFsTest, LocalTimeAnswersEachTimeAsked) {
  PosixHostFs host;
  // The repeated 0 may use the kept answer, while the returns to 0 and to 86400 * 365 fail if an
  // answer is reused for another time.
  const std::int64_t times[] = {0, 86400 * 365, 0, 0, 1700000000, 86400 * 365, 1700000001};
  for (const std::int64_t t : times) {
    SCOPED_TRACE(t);
    PosixHostFs fresh;
    const HostTime want = fresh.LocalTime(t);
    const HostTime got = host.LocalTime(t);
    EXPECT_EQ(want.year, got.year);
    EXPECT_EQ(want.month, got.month);
    EXPECT_EQ(want.day, got.day);
    EXPECT_EQ(want.hour, got.hour);
    EXPECT_EQ(want.minute, got.minute);
    EXPECT_EQ(want.second, got.second);
  }
}

// Whether a file's sync takes the directory's earlier renames with it, as
// findmnt names the file system: ext4 and XFS do, tmpfs and the others
// are not counted on (ext2 and ext3 volumes depend on their driver).
TEST(PosixHostFsTest, ASyncCarriesEarlierRenamesOnTheFileSystemsThatPromiseIt) {
  QB_NEEDS_TOOLS("findmnt");
  TempDir temp;
  int checked = 0;
  for (const fs::path& dir : {temp.path(), fs::path("/dev/shm")}) {
    if (!fs::is_directory(dir)) continue;
    const std::string type =
        RunTool("findmnt -n -o FSTYPE --target " + Quoted(dir) + " | head -1").output;
    if (type.empty() || type.starts_with("ext2") || type.starts_with("ext3")) continue;
    SCOPED_TRACE(dir.string() + ": " + type);
    PosixHostFs host;
    int fd = -1;
    ASSERT_EQ(0, host.Open(dir.string(), HostOpen::kDirectory, 0, fd));
    EXPECT_EQ(type == "ext4\n" || type == "xfs\n", host.SyncCarriesEarlierRenames(fd));
    host.Close(fd);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "findmnt names no file system here";
}

}  // namespace
}  // namespace qb::testing
