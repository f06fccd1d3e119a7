/*
 * Checks the print channel below the listings: page numbers, title lines, and the print file from
 * its first line to the closing notice, with failed writes and a missing printer. Apart from one
 * whole run, the tests that need a session get it from Started and call the print functions
 * directly, then read QUILLBOX.PRN back or look at the session's screen. The state they share with
 * those functions is p.print, whose page count, pending lines and output choice are set by hand to
 * bring a case about. ClosePrintFile comes last, because its notice reports what the earlier calls
 * left there.
 */
#include "screens/printing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "screens/session.h"
#include "support/program_harness.h"
#include "support/report_fixture.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::ProgramHarness;

// Up to 999 the number is right-aligned in three positions behind a blank, so 42 gives "  42";
// 1000 grows to five characters.
TEST(FormatPageNumber, BlankAndDigitsInFourPositions) {
  struct Case {
    int n;
    const char* want;
  } cases[] = {
      {1, "   1"},
      {7, "   7"},
      {42, "  42"},
      {999, " 999"},
      // Past its positions the number keeps its blank and every digit.
      {1000, " 1000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, FormatPageNumber(c.n)) << c.n;
}

TEST(PrintTitles, DateThenTheTitleFieldEndingInPage) {
  ProgramHarness h;
  Session& p = Started(h);
  const DosDate today = p.dos.Today();
  char date[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month, today.day, today.year);
  // "Date : " has 7 characters and the date 10, which makes the 17 that split off the start of the
  // wide title below.
  const std::string start = std::string("Date : ") + date;

  // 17 + 8 + 15 + 20 + 4 = 64 characters. Printed from column 5 they end in column 68, right
  // before the page number.
  const std::string want80 = start + "        Q U I L L B O X" + std::string(20, ' ') + "Page";
  EXPECT_EQ(want80, p.print.TitleText80);
  const std::string& wide = p.print.TitleText129;
  ASSERT_EQ(17u + 100u, wide.size());
  EXPECT_EQ(start, wide.substr(0, 17));
  EXPECT_EQ("Page", wide.substr(wide.size() - 4));
  EXPECT_NE(std::string::npos, wide.find("Q U I L L B O X"));

  // From column 5 with the page number: "Page" in 65-68 and 118-121, the
  // number in the four positions after it.
  PrintTitleLine(p, false, 7);
  PrintTitleLine(p, true, 12);
  const auto lines = testing::LinesOf(testing::ReadFile(h.Work() / "QUILLBOX.PRN"));
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(80u, lines[0].size());
  EXPECT_EQ("Page   7", lines[0].substr(64, 8));
  EXPECT_EQ(129u, lines[1].size());
  EXPECT_EQ("Page  12", lines[1].substr(117, 8));
}

TEST(PrintFile, EmptiedByTheFirstLineAndReportedOrLeftAlone) {
  struct Case {
    const char* subdirectory;  // "" starts in the drive's root
    int pages;
    const char* where;  // the notice's first line; nullptr: no notice
    const char* total;  // the notice's second line
  } cases[] = {
      {"", 0, nullptr, nullptr},
      {"", 3, "Print File output is on : D:\\QUILLBOX.PRN", ">     3 Total Pages"},
      {"reports", 12, "Print File output is on : D:\\REPORTS\\QUILLBOX.PRN", ">    12 Total Pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    ProgramHarness h;
    const fs::path dir = h.Work() / c.subdirectory;
    fs::create_directories(dir);
    h.options.working_directory = dir.string();
    // A print file left by an earlier run stays as it is until this run
    // prints its first line.
    testing::WriteFile(dir / "QUILLBOX.PRN", "old report\r\n");
    Session& p = Started(h);
    EXPECT_EQ("old report\r\n", testing::ReadFile(dir / "QUILLBOX.PRN"));

    if (c.pages > 0) PrintLine(p, "a line");
    // The notice takes its total from this field, not from the lines printed: one line goes out,
    // yet 3 or 12 pages are reported.
    p.print.PrintFilePages = c.pages;
    const int rows = p.console.ScreenRows;
    // Text left on row 2 and on the bottom row shows that ClosePrintFile clears both, with a
    // notice or without one.
    PrintAt(p.console.screen, "left over", 2, 1, 0x17);
    PrintAt(p.console.screen, "left over", rows, 1, 0x17);
    ClosePrintFile(p);

    const Screen& s = p.console.screen;
    EXPECT_EQ(std::string(9, ' '), s.Text(2, 1, 9));
    EXPECT_EQ(std::string(9, ' '), s.Text(rows, 1, 9));
    // Without a notice both pointers are null and must not be made into strings, hence the
    // continue.
    if (c.where == nullptr) {
      EXPECT_EQ("old report\r\n", testing::ReadFile(dir / "QUILLBOX.PRN"));
      EXPECT_EQ(std::string(80, ' '), s.RowText(5));
      continue;
    }
    EXPECT_EQ("a line\r\n", testing::ReadFile(dir / "QUILLBOX.PRN"));
    const std::string where = c.where;
    const std::string total = c.total;
    EXPECT_EQ(where, s.Text(5, 5, static_cast<int>(where.size())));
    EXPECT_EQ(total, s.Text(7, 5, static_cast<int>(total.size())));
    EXPECT_EQ(p.console.colours.highlight, s.At(5, 5).attr);
    EXPECT_EQ(p.console.colours.highlight, s.At(7, 5).attr);
    // Row 9 is where lost lines would be told of, so it stays blank when the writing went well.
    EXPECT_EQ(std::string(80, ' '), s.RowText(9));
  }
}

TEST(PrintFile, WholeRunThatPrintsNothingMakesNoFileAndLeavesAnOldOne) {
  for (bool old : {false, true}) {
    SCOPED_TRACE(old);
    ProgramHarness h;
    if (old) testing::WriteFile(h.Work() / "QUILLBOX.PRN", "old report\r\n");
    h.terminal.Keys({KeyEsc});  // leave at the index selection
    EXPECT_EQ(0, h.Run());
    EXPECT_EQ(old, fs::exists(h.Work() / "QUILLBOX.PRN"));
    if (old) {
      EXPECT_EQ("old report\r\n", testing::ReadFile(h.Work() / "QUILLBOX.PRN"));
    }
  }
}

TEST(PrintFile, FailedWritesAreReturnedAndTheNoticeTellsOfTheLoss) {
  ProgramHarness h;
  // A directory in the way: the print file can be neither made nor written.
  fs::create_directories(h.Work() / "QUILLBOX.PRN");
  Session& p = Started(h);
  EXPECT_TRUE(FlushPrintFile(p.dos, p.print));  // nothing held, nothing tried
  EXPECT_FALSE(p.print.PrintFileTried);
  p.print.PendingLines = "first\r\n";
  EXPECT_FALSE(FlushPrintFile(p.dos, p.print));
  // Lines that could not be written are dropped, not held for another try.
  EXPECT_TRUE(p.print.PendingLines.empty());
  const int first_error = p.print.PrintFileError;
  PrintLine(p, "second");  // the report goes on, keeping the first error
  EXPECT_TRUE(p.print.PrintFileWriteFailed);
  EXPECT_NE(0, first_error);
  EXPECT_EQ(first_error, p.print.PrintFileError);
  p.print.PrintFilePages = 1;
  ClosePrintFile(p);
  const std::string lost = "Not every line reached the Print File: ";
  EXPECT_EQ(lost, p.console.screen.Text(9, 5, static_cast<int>(lost.size())));
}

TEST(Printer, MissingPrinterLosesLinesWithoutAFailure) {
  ProgramHarness h;
  // The directories on this path do not exist, so no printer can be opened there.
  h.options.environment["QUILLBOX_PRINTER"] = (h.Work() / "no" / "such" / "device").string();
  Session& p = Started(h);
  p.print.OutputToPrinter = true;
  PrintLine(p, "lost");
  PrintLine(p, "lost too");
  // A missing printer must not set the print file's failure flag, and the lost lines must not turn
  // up in the print file instead.
  EXPECT_FALSE(p.print.PrintFileWriteFailed);
  EXPECT_EQ("", testing::ReadFile(h.Work() / "QUILLBOX.PRN"));
}

}  // namespace
}  // namespace qb
