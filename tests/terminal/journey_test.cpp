// Whole journeys through the built program on a real terminal: cataloguing,
// searching and describing, re-reading a volume, printing, the volume list,
// removing a volume and the shell, and a write-protected volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/program_harness.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

// Where a text stands in a file's bytes; npos when it is not there.
std::size_t Find(const std::string& bytes, std::string_view text) { return bytes.find(text); }

// A report line of the width with the texts at their columns (1-based).
std::string Line(std::size_t width,
                 std::initializer_list<std::pair<std::size_t, std::string>> texts) {
  std::string line(width, ' ');
  for (const auto& [column, text] : texts) line.replace(column - 1, text.size(), text);
  return line;
}

// The totals of a listing of every record of the sample volumes.
const std::string kListingTotals = "         2 Volumes     13 Files      742858 Bytes";

TEST_F(Journey, CataloguesTwoVolumesWithDescriptions) {
  PutSampleVolumes();
  Start();
  CreateIndex("cat");
  SeeOnRow(2, "Active File ==> CAT.!21");
  SetUpDrivesAB("DISK");
  StatusIs(0, 0, 0);

  StartAdding("y");
  TakeUpDisk(10);
  // A: carries its label; its files come in directory order, root first.
  SeeOnRow(15, "Reading Drive A:   GAMES_1993");
  Describe("AUTOEXEC .BAT", "Boot script");
  Describe("README   .TXT", "Read me first");
  StopDescribing("TETRIS   .EXE");
  SeeOnRow(15, " Finish ");
  StatusIs(1, 7, 8);

  // B: has no label: it gets the first one made from the starter.
  TakeUpDisk(18);
  SeeOnRow(15, "Reading Drive B:   DISK001");
  Describe("README   .TXT", "Notes on disk two");
  StopDescribing("MANUAL   .DOC");
  StatusIs(2, 13, 15);
  StopAdding(10);
  StatusIs(2, 13, 15);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  EXPECT_EQ("DISK001", ReadFile(DriveB() / ".quillbox-label").substr(0, 7));
  const std::string index = ReadFile(Work() / "CAT.!21");
  EXPECT_EQ(16u * 128u, index.size()) << "a header, 13 files and 2 volumes";
  for (std::string_view description : {"Boot script", "Read me first", "Notes on disk two"}) {
    EXPECT_NE(std::string::npos, Find(index, description)) << description;
  }
  EXPECT_FALSE(std::filesystem::exists(Work() / "QUILLBOX.PRN")) << "nothing was printed";
}

TEST_F(Journey, SearchEditsADescriptionThatSurvivesReopening) {
  CatalogueSampleVolumes();
  MainMenu(1);
  Search(1, "read");
  // Both READMEs, then the browse runs on through the later names.
  See("[ENTER] to Edit description of top item");
  SeeOnRow(9, " DISK001                                           README   TXT");
  SeeOnRow(10, " GAMES_1993                                        README   TXT");
  SeeOnRow(11, "TETRIS   EXE");

  Press({"Enter"});
  SeeOnRow(5, std::string(80, '_'));
  Type("Letters and the manual");
  Press({"Enter"});
  SeeGone(std::string(80, '_'));
  // After the edit the list stands panned to the descriptions.
  SeeOnRow(9, "   README   TXT Letters and the manual");
  Press({"Escape"});
  QuitIndex();

  OpenIndex("CAT.!21");
  StatusIs(2, 13, 15);
  MainMenu(1);
  Search(3, "DISK001");
  SeeOnRow(8, " Volume      Directory");
  Press({"End"});
  See("README   TXT Letters and the manual");
  Press({"Escape"});
  QuitIndex();
  QuitProgram();
}

TEST_F(Journey, ReadingAVolumeAgainKeepsDescriptionsAndDropsVanishedFiles) {
  PutSampleVolumes();
  Start();
  CreateIndex("cat");
  SetUpDrivesAB("DISK");
  StartAdding("y");
  TakeUpDisk(10);
  Describe("AUTOEXEC .BAT", "Boot script");
  Describe("README   .TXT", "Read me first");
  StopDescribing("TETRIS   .EXE");
  StopAdding(18);
  StatusIs(1, 7, 8);
  ASSERT_TRUE(Ok());

  // Meanwhile the disk changes: one file more, one file less.
  PutFiles(DriveA(), {{"UTIL/NEW.TXT", 300, 1995, 8, 24}});
  std::filesystem::remove(DriveA() / "UTIL" / "LIST.COM");

  StartAdding("y");
  TakeUpDisk(10);
  // Only the new file is asked about: the others were found again.
  Describe("NEW      .TXT", "Fresh file");
  StopAdding(18);
  StatusIs(1, 7, 8);

  MainMenu(1);
  Search(3, "GAMES");
  SeeOnRow(9, "GAMES_1993");
  Press({"End"});
  // Volume order: root, GAMES, GAMES\DOOM, UTIL, each by name.
  SeeOnRow(9, "   AUTOEXEC BAT Boot script");
  SeeOnRow(10, "   README   TXT Read me first");
  SeeOnRow(14, "   NEW      TXT Fresh file");
  SeeOnRow(15, "   PKZIP    EXE");
  if (Ok()) {
    EXPECT_EQ(std::string::npos, Session().Screen().find("LIST     COM")) << Session().Screen();
  }
  Press({"Escape"});

  MainMenu(3);
  SeeOnRow(7, "GAMES_1993           3         7");
  SeeOnRow(9, "1 Volumes Total");
  Press({"Escape"});
  QuitIndex();
  QuitProgram();
}

// The print file's lines, each with its CR LF taken off.
std::vector<std::string> PrintedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = bytes.find("\r\n", from)) != std::string::npos; from = end + 2) {
    lines.push_back(bytes.substr(from, end - from));
  }
  EXPECT_EQ(bytes.size(), from) << "the file ends with a whole line";
  return lines;
}

TEST_F(Journey, PrintsEveryLayoutAndTheVolumeSummaryToThePrintFile) {
  CatalogueSampleVolumes();
  // Each layout over all records (empty entry), to the print file, which
  // the setup names as the usual destination.
  for (int layout = 1; layout <= 4; ++layout) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    MainMenu(6);
    Search(1, "");
    See(" Printer Detail Options");
    for (int k = 1; k < layout; ++k) Press({"Down"});
    Press({"Enter"});
    SeeOnRow(15, "Output to:    File");
    Press({"Enter"});
    See("[  M A I N   M E N U  ]");
  }
  MainMenu(6);
  See("Volume List Summary");
  Press({"Down", "Down", "Down", "Enter"});
  See("Print Volume Summary");
  SeeOnRow(7, "Output to:    File");
  Press({"Enter"});
  See("[  M A I N   M E N U  ]");
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  const std::string bytes = ReadFile(Work() / "QUILLBOX.PRN");
  const std::vector<std::string> lines = PrintedLines(bytes);
  // clang-format off
  struct Report {
    std::string heading;  // the column heading that opens its records
    std::size_t width;    // the length of its buffer lines
    std::string record;   // one record's line, or its start
    std::string totals;   // the totals line, or its start
  } reports[] = {
      {"Volume      FileName      Description                             Size   Date", 80,
       Line(80, {{1, "GAMES_1993"}, {13, "AUTOEXEC"}, {22, "BAT"}, {63, "     212"},
                 {72, " 1-05-93"}}),
       kListingTotals},
      {"Volume      Directory                             FileName         Size   Date", 80,
       Line(80, {{1, "DISK001"}, {13, "DOCS\\LETTERS"}, {51, "BANK"}, {60, "TXT"}, {64, "    1536"},
                 {73, " 5-02-94"}}),
       kListingTotals},
      {"Volume      Directory/Description                 FileName         Size   Date", 80,
       Line(80, {{1, "GAMES_1993"}, {13, "GAMES\\DOOM"}, {51, "DOOM1"}, {60, "WAD"},
                 {64, "  419602"}, {73, "12-10-93"}}),
       kListingTotals},
      {"Volume      Directory                             FileName     Description      "
       "                                    Size   Date",
       129,
       Line(129, {{1, "GAMES_1993"}, {13, "UTIL"}, {51, "PKZIP"}, {60, "EXE"}, {113, "   42166"},
                  {122, " 2-01-93"}}),
       kListingTotals},
      // The free bytes depend on the host: the volume line up to the used
      // bytes.
      {"              Volume            Dirs     Files        Used    Est Free", 80,
       "              GAMES_1993           3         7      608682",
       "            2 Volumes Total        6        13      742858"},
  };
  // clang-format on
  std::size_t at = 0;
  for (const Report& report : reports) {
    SCOPED_TRACE(report.heading);
    // Each report: title, second line, blank, heading, blank, records,
    // totals, form feed; in the order printed.
    while (at < lines.size() && lines[at].rfind(report.heading, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "heading missing or out of order";
    ASSERT_GE(at, 3u);
    EXPECT_NE(std::string::npos, lines[at - 3].find("Q U I L L B O X")) << lines[at - 3];
    EXPECT_NE(std::string::npos, lines[at - 3].find("Page   1")) << lines[at - 3];
    EXPECT_EQ(0u, lines[at - 2].find("    CAT.!21")) << lines[at - 2];
    std::size_t end = at + 1;
    while (end < lines.size() && lines[end] != "\x0c") ++end;
    ASSERT_LT(end, lines.size()) << "no form feed after the report";
    // Records and blank lines; the totals line is always 80 wide.
    bool found = false;
    for (std::size_t k = at + 1; k + 1 < end; ++k) {
      if (lines[k].size() > 1) {
        EXPECT_EQ(report.width, lines[k].size()) << lines[k];
      }
      if (lines[k].rfind(report.record, 0) == 0) found = true;
    }
    EXPECT_TRUE(found) << report.record;
    EXPECT_EQ(80u, lines[end - 1].size());
    EXPECT_EQ(0u, lines[end - 1].find(report.totals)) << lines[end - 1];
    at = end;
  }
  // Epson: the condensed listing begins with its sequence; every listing
  // ends with the reset; the summary sends none.
  EXPECT_EQ(4, std::count(lines.begin(), lines.end(), "\x1b@"));
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "\x1b@\x0f"));
  EXPECT_EQ(5, std::count(lines.begin(), lines.end(), "\x0c"));
  EXPECT_EQ("\x0c", lines.back()) << "the summary ends the file";
}

TEST_F(Journey, PrintFileNoticeStaysAfterTheEnd) {
  CatalogueSampleVolumes();
  MainMenu(6);
  Search(1, "");
  See(" Printer Detail Options");
  Press({"Enter"});
  SeeOnRow(15, "Output to:    File");
  Press({"Enter"});
  QuitIndex();
  QuitProgram();
  See("Print File output is on : D:\\QUILLBOX.PRN");
  See(">     1 Total Pages");
  // Where that is on this computer, for the user who wants to open it.
  See("    On this computer: " + (Work() / "QUILLBOX.PRN").string() + "\n");
}

TEST_F(Journey, VolumeListRemovalAndTheShellLoseNothing) {
  CatalogueSampleVolumes();
  MainMenu(3);
  See("[  V O L U M E   L I S T  ]");
  SeeOnRow(6, "__Volume____________Dirs_____Files________Used____Est Free__");
  SeeOnRow(7, "              DISK001              3         6      134176");
  SeeOnRow(8, "              GAMES_1993           3         7      608682");
  SeeOnRow(10, "            2 Volumes Total        6        13      742858");
  Press({"Escape"});

  MainMenu(5);
  SeeColoured(8, 8, "..Finished..", kSelectionColours);
  SeeOnRow(9, "  DISK001     ");
  Press({"Down"});
  SeeColoured(9, 8, "DISK001     ", kSelectionColours);
  Press({"Enter"});
  // The removed volume's item turns blank; the highlight moves on.
  SeeColoured(10, 8, "GAMES_1993  ", kSelectionColours);
  if (Ok()) {
    EXPECT_EQ(std::string::npos, Session().Row(9).find("DISK001")) << Session().Screen();
  }
  Press({"Escape"});
  StatusIs(1, 7, 8);

  MainMenu(7);
  See("Enter EXIT to return........");
  See("Hit [ENTER] for DOS");
  Press({"Enter"});
  // The interpreter ends at once; the active index is shown again.
  SeeOnRow(2, "Active File -->");
  SeeOnRow(2, "CAT.!21");
  StatusIs(1, 7, 8);
  if (Ok()) {
    EXPECT_TRUE(std::filesystem::exists(ShellMark())) << "the command interpreter did not run";
  }

  MainMenu(3);
  SeeOnRow(7, "              GAMES_1993           3         7      608682");
  SeeOnRow(9, "            1 Volumes Total        3         7      608682");
  Press({"Escape"});
  QuitIndex();
  OpenIndex("CAT.!21");
  StatusIs(1, 7, 8);
  QuitIndex();
  QuitProgram();
}

TEST_F(Journey, ShellShowsTheMemoryFigureInItsFourPositions) {
  CatalogueSampleVolumes();
  MainMenu(7);
  See("Hit [ENTER] for DOS");
  const std::string row = Session().Row(3);
  EXPECT_EQ(" There will be only about", row.substr(0, 25)) << row;
  EXPECT_EQ(" K of Memory available to operate with....", row.substr(29, 42)) << row;
}

// A drive root that refuses the label file, also to root: a read-only
// filesystem where mounting is allowed, else an immutable directory, else
// (not root) a directory without write permission. The files are put in
// before it is closed.
class UnwritableDrive {
 public:
  UnwritableDrive(const std::filesystem::path& root, const std::vector<VolumeFile>& files)
      : root_(root) {
    const std::string dir = ShellQuote(root.string());
    if (RunCommand("mount -t tmpfs -o size=4m tmpfs " + dir) == 0) {
      PutFiles(root, files);
      if (RunCommand("mount -o remount,ro " + dir) == 0) {
        how_ = How::kReadOnlyMount;
        return;
      }
      RunCommand("umount " + dir);
    }
    PutFiles(root, files);
    if (RunCommand("chattr +i " + dir) == 0 && !Writable()) {
      how_ = How::kImmutable;
      return;
    }
    RunCommand("chattr -i " + dir);
    std::filesystem::permissions(
        root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (!Writable()) {
      how_ = How::kNoPermission;
      return;
    }
    std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  }
  ~UnwritableDrive() {
    const std::string dir = ShellQuote(root_.string());
    if (how_ == How::kReadOnlyMount) RunCommand("umount " + dir);
    if (how_ == How::kImmutable) RunCommand("chattr -i " + dir);
    if (how_ == How::kNoPermission)
      std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
  }
  bool Closed() const { return how_ != How::kOpen; }
  // The DOS error text the label write meets.
  std::string Error() const {
    return how_ == How::kReadOnlyMount ? "Write protect violation" : "Access denied";
  }

 private:
  enum class How { kOpen, kReadOnlyMount, kImmutable, kNoPermission };
  bool Writable() const {
    const std::filesystem::path probe = root_ / ".probe";
    std::FILE* file = std::fopen(probe.c_str(), "w");
    if (file == nullptr) return false;
    std::fclose(file);
    std::filesystem::remove(probe);
    return true;
  }
  std::filesystem::path root_;
  How how_ = How::kOpen;
};

TEST_F(Journey, WriteProtectedVolumeOffersItsOptions) {
  UnwritableDrive protected_a(
      DriveA(), {{"TAXES.WK1", 4000, 1992, 4, 15}, {"OLD/LEDGER.DAT", 900, 1991, 1, 2}});
  if (!protected_a.Closed()) GTEST_SKIP() << "no way to make a directory unwritable here";
  PutFiles(DriveB(), {{"NOTES.TXT", 100, 1994, 1, 5}});
  const std::string refused = protected_a.Error() + "  -  Options follow";
  Start();
  CreateIndex("archive");
  SetUpDrivesAB("ARCH");

  StartAdding("n");
  TakeUpDisk(10);
  SeeOnRow(18, "Creating Label > ARCH001      on A");
  SeeOnRow(25, refused);
  Press({"Enter"});
  SeeOnRow(22, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ");
  SeeOnRow(24, "[SPACEBAR]-Index, but don't write label");
  // Try again: the same refusal, the same options.
  Press({"Enter"});
  SeeGone("[ENTER]-Try again");
  SeeOnRow(25, refused);
  Press({"Enter"});
  SeeOnRow(22, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ");
  // Skip: nothing read, and the label number is given back.
  Press({"s"});
  SeeOnRow(18, "Place disk in drive");
  StatusIs(0, 0, 0);
  TakeUpDisk(18);
  SeeOnRow(10, "Place disk in drive");
  StatusIs(1, 1, 2);

  // The space bar reads the disk under a label it does not carry.
  TakeUpDisk(10);
  SeeOnRow(25, refused);
  Press({"Enter"});
  SeeOnRow(22, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ");
  Press({"Space"});
  SeeOnRow(18, "Place disk in drive");
  StatusIs(2, 3, 5);
  StopAdding(18);

  // The disk that took no label is known by its medium the next time: it
  // is read again under the label it was read under, with no new label
  // and no options.
  StartAdding("n");
  TakeUpDisk(10);
  SeeOnRow(15, "Finish Drive A:   ARCH002");
  StopAdding(18);
  StatusIs(2, 3, 5);

  MainMenu(3);
  SeeOnRow(7, "              ARCH001              0         1");
  SeeOnRow(8, "              ARCH002              1         2");
  Press({"Escape"});
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());
  EXPECT_EQ("ARCH001", ReadFile(DriveB() / ".quillbox-label").substr(0, 7));
  EXPECT_FALSE(std::filesystem::exists(DriveA() / ".quillbox-label"));
}

}  // namespace
}  // namespace qb::testing
