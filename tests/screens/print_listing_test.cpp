/*
 * Runs PrintListing over small tables and checks what reaches the print file or the printer:
 * record lines, headings, page breaks, totals, printer sequences, interruption and writing in
 * blocks. A test starts a session, fills its table with LoadTable, sets the printer type or layout
 * it depends on, and only then prints a range of record numbers. LoadTable puts the file records
 * first and the control records of the volumes after them, which decides what a range takes in.
 * The results are read from the bytes written and from p.print, whose page count and interrupted
 * flag PrintListing leaves behind.
 */
#include "screens/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/posix_host_fs.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "screens/session.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/report_fixture.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::FileEntry;
using testing::LinesOf;
using testing::LineWith;
using testing::ProgramHarness;

const std::string kSelection = "  Search on File Name       ";  // 28 characters
// 48 characters: character 37 is 'k', character 46 is 't'.
const std::string kDescription = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv";

// Indexed by layout - 1. The last two literals join into one string, so there are four headings
// for the four layouts.
const char* const kHeadings[] = {
    "Volume      FileName      Description                             Size   Date",
    "Volume      Directory                             FileName         Size   Date",
    "Volume      Directory/Description                 FileName         Size   Date",
    "Volume      Directory                             FileName     Description      "
    "                                    Size   Date",
};

// Volume and date are not set here; the expected lines show their defaults, VOL1 and 12-21-93. The
// cut path goes with the byte FB expected in column 50.
FileEntry Doom() {
  FileEntry e;
  e.directory = "GAMES\\DOOM";
  e.path_cut = true;
  e.name = "DOOM";
  e.ext = "EXE";
  e.description = kDescription;
  e.size = "  123456";
  return e;
}

// Records named F1, F2, ... of one volume.
std::vector<Record> ManyFiles(int n) {
  std::vector<Record> records;
  for (int i = 1; i <= n; ++i) {
    FileEntry e;
    e.name = "F" + std::to_string(i);
    records.push_back(testing::FileRecord(e));
  }
  return records;
}

void UsePrinterType(Session& p, int type) {
  // The two fields must agree: type 3 is the one without codes, and setting the type alone would
  // leave the other as it was.
  p.index.setup.PrinterType = type;
  p.index.setup.PrinterHasCodes = type != 3;
}

std::string PrintFileBytes(ProgramHarness& h) {
  return testing::ReadFile(h.Work() / "QUILLBOX.PRN");
}

TEST(Listing, RecordLinesOfEachLayout) {
  // The description starts in column 26 and the size in 63, which leaves 37 characters. Character
  // 46 falls in column 26 + 45 = 71, the gap between the size (63-70) and the date (72-79).
  const std::string first37 = kDescription.substr(0, 37);
  const std::string dir_line = LineWith({{1, "VOL1"},
                                         {13, "GAMES\\DOOM"},
                                         {50, "\xFB"},
                                         {51, "DOOM"},
                                         {60, "EXE"},
                                         {64, "  123456"},
                                         {73, "12-21-93"}});
  struct Case {
    int layout;
    std::vector<std::string> want;
  } cases[] = {
      // The description is covered by the size and the date, save its
      // 46th character in column 71.
      {1,
       {LineWith({{1, "VOL1"},
                  {13, "DOOM"},
                  {22, "EXE"},
                  {26, first37},
                  {63, "  123456"},
                  {71, "t"},
                  {72, "12-21-93"}})}},
      {2, {dir_line}},
      {3, {dir_line, LineWith({{23, kDescription}})}},
      {4,
       {LineWith({{1, "VOL1"},
                  {13, "GAMES\\DOOM"},
                  {50, "\xFB"},
                  {51, "DOOM"},
                  {60, "EXE"},
                  {64, kDescription},
                  {113, "  123456"},
                  {122, "12-21-93"}},
                 129)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ProgramHarness h;
    Session& p = testing::Started(h);
    testing::LoadTable(p, {testing::FileRecord(Doom())}, {});
    UsePrinterType(p, 1);
    p.print.PrintLayout = c.layout;
    PrintListing(p, 1, 1, kSelection);
    const auto lines = LinesOf(PrintFileBytes(h));
    // Layout 4 begins with the condensed sequence.
    const std::size_t first_record = c.layout == 4 ? 6 : 5;
    // Title, selection line, blank, heading and blank come first, so the records begin at index 5,
    // or at 6 behind the condensed sequence, and the heading is two lines before them. The count
    // is asserted because the lines are indexed below.
    ASSERT_GE(lines.size(), first_record + c.want.size());
    EXPECT_EQ(LineWith({{1, kHeadings[c.layout - 1]}}, c.layout == 4 ? 129 : 80),
              lines[first_record - 2]);
    for (std::size_t k = 0; k < c.want.size(); ++k) {
      EXPECT_EQ(c.want[k], lines[first_record + k]) << "line " << k + 1;
    }
  }
}

TEST(Listing, WholeListingByteForByte) {
  struct Case {
    int layout;
    bool hard_disk;
    std::string before;  // the bytes before the title
    std::string second_line;
  } cases[] = {
      {1, true, "", LineWith({{5, "CATALOG.!21 "}, {25, kSelection}, {65, "MYPC    "}})},
      {2, false, "", LineWith({{5, "CATALOG.!21 "}, {25, kSelection}})},
      {4, true, "\x1b@\x0f\r\n",
       LineWith({{5, "CATALOG.!21 "}, {50, kSelection}, {118, "MYPC    "}}, 129)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    ProgramHarness h;
    Session& p = testing::Started(h);
    FileEntry small;
    small.name = "README";
    small.ext = "";
    small.description = "notes";
    small.date = " 1-05-94";
    testing::LoadTable(p, {testing::FileRecord(Doom()), testing::FileRecord(small)},
                       {testing::ControlRecord({"VOL1"})});
    UsePrinterType(p, 1);
    p.index.setup.HardDiskMode = c.hard_disk;
    p.index.setup.PcName = "MYPC    ";
    p.print.PrintLayout = c.layout;
    PrintListing(p, 1, 3, kSelection);

    const bool wide = c.layout == 4;
    const int width = wide ? 129 : 80;
    const std::string& title = wide ? p.print.TitleText129 : p.print.TitleText80;
    // clang-format off
    std::vector<std::string> lines{
        LineWith({{5, title + "   1"}}, width),
        c.second_line,
        " ",
        LineWith({{1, kHeadings[c.layout - 1]}}, width),
        " ",
    };
    // clang-format on
    const std::string bytes = PrintFileBytes(h);
    ASSERT_TRUE(bytes.starts_with(c.before));
    const auto got = LinesOf(bytes.substr(c.before.size()));
    // Five header lines, two records, then a blank, the totals, the form feed and the reset: 11.
    // The control record, number 3, prints no line of its own.
    ASSERT_EQ(5u + 2u + 4u, got.size());
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(lines[k], got[k]) << "header line " << k + 1;
    EXPECT_EQ(static_cast<std::size_t>(width), got[5].size());
    EXPECT_EQ(static_cast<std::size_t>(width), got[6].size());
    EXPECT_EQ(" ", got[7]);
    // 123456 bytes for DOOM.EXE and 512 for README, whose size is left at its default.
    EXPECT_EQ(LineWith({{6, "    1 Volumes      2 Files      123968 Bytes"}}), got[8]);
    EXPECT_EQ("\f", got[9]);
    EXPECT_EQ("\x1b@", got[10]);
    EXPECT_EQ(1, p.print.PrintFilePages);
    EXPECT_FALSE(p.print.Interrupted);
  }
}

// The escape byte and the E after it are separate literals, since a hex escape would take the E as
// one more digit. Layout 4 is the one that opens with a sequence. Types 1 and 2 close with a
// reset; type 3 closes with the form feed, right after the blanks that pad the totals line.
TEST(Listing, PrinterSequencesOfEachType) {
  // clang-format off
  struct Case {
    int type;
    int layout;
    std::string starts;  // "" when the listing begins with its title
    std::string ends;
  } cases[] = {
      {1, 4, "\x1b@\x0f\r\n", "\f\r\n\x1b@\r\n"},
      {2, 4, "\x1b" "E\x1b(s16.67H\r\n", "\f\r\n\x1b" "E\r\n"},
      {1, 1, "", "\f\r\n\x1b@\r\n"},
      {2, 3, "", "\f\r\n\x1b" "E\r\n"},
      {3, 2, "", "  \r\n\f\r\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " layout " << c.layout);
    ProgramHarness h;
    Session& p = testing::Started(h);
    testing::LoadTable(p, ManyFiles(3), {});
    UsePrinterType(p, c.type);
    p.print.PrintLayout = c.layout;
    PrintListing(p, 1, 3, kSelection);
    const std::string bytes = PrintFileBytes(h);
    if (c.starts.empty()) {
      EXPECT_TRUE(bytes.starts_with("    Date : ")) << bytes.substr(0, 12);
    } else {
      EXPECT_TRUE(bytes.starts_with(c.starts));
    }
    EXPECT_TRUE(bytes.ends_with(c.ends));
    if (c.type == 3) {
      const bool only_line_controls = std::all_of(bytes.begin(), bytes.end(), [](char ch) {
        // char may be signed; without the cast a byte above 127 would be negative and fail the
        // comparison with 32.
        const auto b = static_cast<unsigned char>(ch);
        return b >= 32 || b == '\r' || b == '\n' || b == '\f';
      });
      EXPECT_TRUE(only_line_controls);
    }
  }
}

TEST(Listing, CondensedRefusedWithoutPrinterCodes) {
  ProgramHarness h;
  Session& p = testing::Started(h);
  testing::LoadTable(p, ManyFiles(3), {});
  UsePrinterType(p, 3);
  p.print.PrintLayout = 4;
  const int rows = p.console.ScreenRows;
  PrintAt(p.console.screen, "Printing ....  - [ESC] to Interrupt", 10, 23, 0x1F);
  PrintAt(p.console.screen, "kept", 4, 1, 0x17);
  // The key is scripted before the call, because the message it answers comes up inside
  // PrintListing.
  h.terminal.Keys({KeyEnter});
  PrintListing(p, 1, 3, kSelection);

  const std::string message = "Can't print condensed with this Printer Type";
  EXPECT_EQ(message, h.terminal.Text(rows, 10, static_cast<int>(message.size())));
  EXPECT_EQ(std::string(80, ' '), h.terminal.Shown().RowText(10));
  EXPECT_EQ("kept", h.terminal.Text(4, 1, 4));
  EXPECT_EQ("", PrintFileBytes(h));
  // The refusal comes before the title, so no page is counted and the print file gets nothing.
  EXPECT_EQ(0, p.print.PrintFilePages);
  EXPECT_FALSE(p.print.Interrupted);
}

// The limit is on lines, not records. Layout 3 prints two lines a record, so 26 records fill a
// page and 27 leave 2 lines for the next. In layout 2, 105 records are 52 + 52 + 1, which makes
// three pages.
TEST(Listing, PageBreaksAfter52RecordLines) {
  struct Case {
    int layout;
    int records;
    int pages;
    int last_page_lines;  // record lines on the last page
  } cases[] = {
      {1, 51, 1, 51},
      // A last record that fills the page: the totals stand alone on the next.
      {1, 52, 2, 0},
      {1, 53, 2, 1},
      {2, 105, 3, 1},
      {3, 26, 2, 0},
      {3, 27, 2, 2},
      {4, 52, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "layout " << c.layout << ", " << c.records << " records");
    ProgramHarness h;
    Session& p = testing::Started(h);
    testing::LoadTable(p, ManyFiles(c.records), {});
    UsePrinterType(p, 1);
    p.print.PrintLayout = c.layout;
    PrintListing(p, 1, c.records, kSelection);
    auto lines = LinesOf(PrintFileBytes(h));
    // Only the pages: without the condensed and the reset sequence.
    if (c.layout == 4) lines.erase(lines.begin());
    // The last line is the printer reset. What remains must end in a form feed, so that the search
    // for the end of a page has one to stop at.
    lines.pop_back();
    ASSERT_EQ("\f", lines.back());

    int page = 0;
    std::size_t at = 0;
    // at is the index of a page's title. With 53 records in layout 1 the first form feed is at 57,
    // so the body is 57 - 0 - 5 = 52 lines and the next page starts at 58. Its form feed is at 66:
    // 66 - 58 - 5 = 3 lines, one record, a blank and the totals at index 65.
    while (at < lines.size()) {
      ++page;
      SCOPED_TRACE(page);
      ASSERT_NE(std::string::npos, lines[at].find("Page" + FormatPageNumber(page)));
      EXPECT_EQ(" ", lines[at + 4]);
      const auto end = std::find(lines.begin() + static_cast<long>(at), lines.end(), "\f");
      const int body = static_cast<int>(end - lines.begin()) - static_cast<int>(at) - 5;
      if (page < c.pages) {
        EXPECT_EQ(52, body);
      } else {
        EXPECT_EQ(c.last_page_lines + 2, body);  // the record lines, a blank, the totals
        EXPECT_NE(std::string::npos,
                  lines[at + 5 + static_cast<std::size_t>(body) - 1].find(" Files  "));
      }
      at = static_cast<std::size_t>(end - lines.begin()) + 1;
    }
    EXPECT_EQ(c.pages, page);
    EXPECT_EQ(c.pages, p.print.PrintFilePages);
  }
}

// The files are records 1 to 5 and the volumes 6 and 7. Twice 9536M is 19529728K; the 512 and 1024
// bytes add 1.5K, and the sum is rounded to 19529730K. Range 1 to 2 shows that volumes are counted
// from their control records, not from the names on file lines. Record 5 has a blank size: it
// counts as a file of 0 bytes.
TEST(Listing, TotalsCountVolumesFilesAndSizesAndStartFromZero) {
  ProgramHarness h;
  Session& p = testing::Started(h);
  std::vector<Record> files;
  for (const char* size : {"     512", "    1024", "   9536M", "   9536M"}) {
    FileEntry e;
    e.size = size;
    files.push_back(testing::FileRecord(e));
  }
  FileEntry blank_size;
  blank_size.size = "";
  files.push_back(testing::FileRecord(blank_size));
  testing::LoadTable(p, files,
                     {testing::ControlRecord({"VOL1"}), testing::ControlRecord({"VOL2"})});
  UsePrinterType(p, 3);

  struct Case {
    int first;
    int last;
    const char* totals;
  } cases[] = {
      // Every record: both volumes once; bytes past ten digits are scaled.
      {1, 7, "    2 Volumes      5 Files   19529730K Bytes"},
      {1, 2, "    0 Volumes      2 Files        1536 Bytes"},
      {5, 6, "    1 Volumes      1 Files           0 Bytes"},
  };
  std::string expected_tail;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.totals);
    // The three listings add to one file, so each is cut out by the length the file had before it.
    const std::size_t before = PrintFileBytes(h).size();
    PrintListing(p, c.first, c.last, kSelection);
    const std::string added = PrintFileBytes(h).substr(before);
    const auto lines = LinesOf(added);
    ASSERT_GE(lines.size(), 2u);
    // Type 3 prints no reset, so the form feed is the last line and the totals are the one before.
    EXPECT_EQ(LineWith({{6, c.totals}}), lines[lines.size() - 2]);
    // Each report begins on its own first page.
    EXPECT_NE(std::string::npos, lines[0].find("Page   1"));
  }
  // Page numbers start again with each report, but this count runs on: one page from each makes 3.
  EXPECT_EQ(3, p.print.PrintFilePages);
}

// On the printer 'x' is passed over and the ESC behind it takes effect after the second of four
// records. With output to the print file the same keys change nothing.
TEST(Listing, EscStopsOnlyThePrinter) {
  testing::TempDir out;
  const fs::path printed = out.path() / "printer.out";
  // clang-format off
  struct Case {
    bool to_printer;
    int records_printed;
    bool interrupted;
  } cases[] = {
      {true, 2, true},
      {false, 4, false},  // the keys are read and dropped
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_printer);
    std::string file_bytes;
    bool interrupted = false;
    // Copied out of the block below, since the harness is gone by the time they are checked. -1
    // matches neither expected count.
    int pages = -1;
    {
      ProgramHarness h;
      h.options.environment["QUILLBOX_PRINTER"] = "|cat > " + printed.string();
      Session& p = testing::Started(h);
      testing::LoadTable(p, ManyFiles(4), {});
      UsePrinterType(p, 1);
      p.print.OutputToPrinter = c.to_printer;
      // Typed while it prints: a poll finds them.
      h.terminal.TypeAhead({'x', KeyEsc});
      PrintListing(p, 1, 4, kSelection);
      interrupted = p.print.Interrupted;
      pages = p.print.PrintFilePages;
      file_bytes = PrintFileBytes(h);
    }  // the printer pipe is closed with the program
    EXPECT_EQ(c.interrupted, interrupted);
    const std::string bytes = c.to_printer ? testing::ReadFile(printed) : file_bytes;
    const auto lines = LinesOf(bytes);
    const int records = static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("VOL1"); }));
    EXPECT_EQ(c.records_printed, records);
    // Stopped: no totals and no form feed, but the printer is still reset.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("\x1b@", lines.back());
    EXPECT_EQ(!c.interrupted, bytes.find(" Bytes") != std::string::npos);
    // Pages sent to the printer are not counted here, so the field stays 0 for that case.
    EXPECT_EQ(c.to_printer ? 0 : 1, pages);
    if (c.to_printer) {
      EXPECT_EQ("", file_bytes);
    }
  }
}

// A long listing reaches the print file in a few large writes, whole; a
// write that fails on the way is told at the end as any lost line.
TEST(Listing, ReachesThePrintFileInBlocks) {
  struct Case {
    bool fail_second_write;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_second_write);
    PosixHostFs real;
    // Locals are destroyed in reverse order. The host stands before the harness so that it
    // outlives the program that was given its address.
    testing::FaultFs host(real);
    ProgramHarness h(&host);
    Session& p = testing::Started(h);
    testing::LoadTable(p, ManyFiles(3000), {});
    const std::string print_file = (h.Work() / "QUILLBOX.PRN").string();
    if (c.fail_second_write) host.Add({testing::HostCall::kWrite, 2, ENOSPC, false, print_file});
    const int writes_before = host.Uses(testing::HostCall::kWrite);
    PrintListing(p, 1, 3000, kSelection);
    // At most 8 writes, counted from after start-up; one write a line would take more than 3000.
    EXPECT_GE(8, host.Uses(testing::HostCall::kWrite) - writes_before);
    const auto lines = LinesOf(PrintFileBytes(h));
    const auto records = std::count_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.starts_with("VOL1"); });
    if (c.fail_second_write) {
      // The lines of the failed write are gone, so fewer than 3000 arrive; the flag tells of it,
      // since PrintListing itself still returns normally.
      EXPECT_GT(3000, records);
      EXPECT_TRUE(p.print.PrintFileWriteFailed);
    } else {
      EXPECT_EQ(3000, records);
      EXPECT_FALSE(p.print.PrintFileWriteFailed);
    }
  }
}

}  // namespace
}  // namespace qb
