#include "screens/volume_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "support/program_harness.h"
#include "support/report_fixture.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::LinesOf;
using testing::LineWith;
using testing::ProgramHarness;
using testing::VolumeEntry;

// Printed from column 15, its last four titles end in columns 36, 46, 58 and 70, the same columns
// in which the numbers end.
const std::string kPrintedHeading = "Volume            Dirs     Files        Used    Est Free";

std::string Label(int k) {
  char text[16];
  // Two digits at least, so labels up to VOL99 are five characters wide, which the five-column
  // check of the scroll test relies on.
  std::snprintf(text, sizeof text, "VOL%02d", k);
  return text;
}

// An index of n volumes VOL01, VOL02, ... with one file record before them.
void LoadVolumes(Session& p, int n) {
  std::vector<Record> controls;
  for (int k = 1; k <= n; ++k) controls.push_back(testing::ControlRecord({Label(k)}));
  testing::LoadTable(p, {testing::FileRecord({})}, controls);
}

TEST(VolumeList, OnScreenLinesTotalsAndHeadings) {
  ProgramHarness h;
  Session& p = h.Build();
  VolumeEntry first{"DISK01"};
  first.used = "";  // all blank: adds 0
  VolumeEntry second{"DISK02", "      12", "     300", "1464844K", "   65536"};
  testing::LoadTable(p, {testing::FileRecord({})},
                     {testing::ControlRecord(first), testing::ControlRecord(second)});
  h.terminal.Keys({KeyEsc});
  ShowVolumeList(p, false);

  const Screen& s = h.terminal.Shown();
  const Colours& colours = p.console.colours;
  // \x18 and \x19 are the up and down arrows of the PC character set. Each takes one byte and one
  // column, so size() is also the width on the screen.
  const std::string hint = "  [ESC]-Done  [\x18\x19]-Scroll   [PageUp]  [PageDown]  [Home]  [End]";
  EXPECT_EQ(hint, s.Text(4, 8, static_cast<int>(hint.size())));
  EXPECT_EQ(colours.highlight, s.At(4, 8).attr);
  const std::string heading = "__Volume____________Dirs_____Files________Used____Est Free__";
  EXPECT_EQ(heading, s.Text(6, 13, static_cast<int>(heading.size())));
  EXPECT_EQ(colours.highlight, s.At(6, 13).attr);

  // Each number ends in the column where its title ends: 36, 46, 58, 70.
  EXPECT_EQ(LineWith({{15, "DISK01"}, {29, "       2"}, {39, "      10"}, {63, "  100000"}}),
            s.RowText(7));
  EXPECT_EQ(
      LineWith(
          {{15, "DISK02"}, {29, "      12"}, {39, "     300"}, {51, "1464844K"}, {63, "   65536"}}),
      s.RowText(8));
  EXPECT_EQ(std::string(80, ' '), s.RowText(9));
  // A trailing K counts as 1024 bytes in the sum: 1464844 * 1024 = 1500000256, to which the blank
  // figure of DISK01 adds nothing. The other totals are 2 + 12, 10 + 300 and 100000 + 65536.
  EXPECT_EQ(LineWith({{9, "    2 Volumes Total       14       310  1500000256      165536"}}),
            s.RowText(10));
  EXPECT_EQ(colours.normal, s.At(7, 1).attr);
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(std::string(80, ' '), s.RowText(row)) << row;
}

TEST(VolumeList, ScrollKeysMoveTheWindow) {
  // On 25 rows the window holds 19 lines; V volumes make V + 2 lines, so
  // the top goes at most to V + 2 - 18 (14 for 30 volumes, 44 for 60).
  struct Case {
    int volumes;
    std::vector<KeyCode> keys;
    // The list line expected on row 7, counted from 1. A page is 18 lines, one less than the
    // window, so PageDown goes from 1 to 19 to 37, and a third press, which would reach 55, stops
    // at 44.
    int top;
  } cases[] = {
      {30, {KeyEnd}, 14},
      {30, {KeyEnd, KeyDown}, 14},
      {60, {}, 1},
      {60, {KeyEnd}, 44},
      {60, {KeyEnd, KeyHome}, 1},
      {60, {KeyPgDn}, 19},
      {60, {KeyPgDn, KeyPgDn, KeyPgDn}, 44},
      {60, {KeyEnd, KeyPgUp}, 26},
      {60, {KeyPgDn, KeyPgUp}, 1},
      {60, {KeyPgUp}, 1},
      {60, {KeyDown, KeyDown, KeyUp}, 2},
      {60, {KeyUp}, 1},
      {60, {'a', KeyEnter, KeyF1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.volumes << " volumes, " << c.keys.size() << " keys, top " << c.top);
    ProgramHarness h;
    Session& p = h.Build();
    LoadVolumes(p, c.volumes);
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    h.terminal.Keys({KeyEsc});
    ShowVolumeList(p, false);
    const Screen& s = h.terminal.Shown();
    EXPECT_EQ(Label(c.top), s.Text(7, 15, 5));
    // True when the window's last line is also the list's last: for 30 volumes, 14 + 18 = 32 = 30
    // + 2.
    if (c.top + 18 == c.volumes + 2) {
      // The totals line on the last row.
      EXPECT_EQ("           " + std::to_string(c.volumes) + " Volumes Total", s.Text(25, 1, 27));
    }
  }
}

TEST(VolumeList, PrintedSummaryPages) {
  struct Case {
    int volumes;
    bool hard_disk;
    int pages;  // the last holds only its header when the list fills a page
  } cases[] = {
      {1, false, 1},
      {49, true, 2},
      {100, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volumes);
    ProgramHarness h;
    Session& p = testing::Started(h);
    LoadVolumes(p, c.volumes);
    p.index.setup.HardDiskMode = c.hard_disk;
    p.index.setup.PcName = "MYPC    ";
    h.terminal.Keys({KeyEnter});  // the print file, first in the list
    ShowVolumeList(p, true);

    const auto lines = LinesOf(testing::ReadFile(h.Work() / "QUILLBOX.PRN"));
    const int list_lines = c.volumes + 2;
    // Each page adds five header lines and a form feed to the list lines. 49 volumes make 51 list
    // lines, which fill page 1 exactly and leave page 2 with its header alone: 2 * 6 + 51 = 63.
    ASSERT_EQ(static_cast<std::size_t>(c.pages * 6 + list_lines), lines.size());
    std::size_t at = 0;
    int left = list_lines;
    for (int page = 1; page <= c.pages; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(LineWith({{5, p.print.TitleText80 + FormatPageNumber(page)}}), lines[at]);
      EXPECT_EQ(c.hard_disk ? LineWith({{5, "CATALOG.!21"}, {34, "Volume List"}, {65, "MYPC"}})
                            : LineWith({{5, "CATALOG.!21"}, {34, "Volume List"}}),
                lines[at + 1]);
      // Blank header lines hold a single space, unlike the blank line inside the list, which is a
      // full 80 columns.
      EXPECT_EQ(" ", lines[at + 2]);
      EXPECT_EQ(LineWith({{15, kPrintedHeading}}), lines[at + 3]);
      EXPECT_EQ(" ", lines[at + 4]);
      // At most 51 list lines fit on a page; on a last page with only its header this is 0 and the
      // form feed follows at once.
      const int body = std::min(left, 51);
      at += 5 + static_cast<std::size_t>(body);
      left -= body;
      EXPECT_EQ("\f", lines[at]);
      ++at;
    }
    // The list in order: volumes, a blank line, the totals.
    const std::size_t first_list_line = 5;
    EXPECT_EQ(LineWith({{15, "VOL01"},
                        {29, "       2"},
                        {39, "      10"},
                        {51, "    4096"},
                        {63, "  100000"}}),
              lines[first_list_line]);
    // Counts back from the end over the last form feed. The longer cases end in a header-only page
    // of six lines, which is skipped too: with 63 lines the totals are at 63 - 2 - 6 = 55. A case
    // whose last page held list lines would need another sum.
    const std::size_t totals = lines.size() - 2 - (c.pages == 1 ? 0 : 6);
    EXPECT_EQ(std::string(80, ' '), lines[totals - 1]);
    // Eight blanks, a five-column count and the 15 characters of " Volumes Total ". If the text is
    // missing, npos + 6 wraps round to 5 and the check still fails.
    EXPECT_EQ(8 + 5 + 15, static_cast<int>(lines[totals].find("Total ") + 6));
    EXPECT_EQ(c.pages, p.print.PrintFilePages);
  }
}

TEST(VolumeList, OutputToChoosesTheDestinationOrNothing) {
  testing::TempDir out;
  const fs::path printed = out.path() / "printer.out";
  enum Where { kNowhere, kFile, kPrinter };
  struct Case {
    // The usual destination is offered first, so the same keys give different results: Enter alone
    // picks the printer when this is true, and Down is then needed for the file.
    bool usual_printer;
    std::vector<KeyCode> keys;
    Where want;
  } cases[] = {
      {false, {KeyEsc}, kNowhere},
      {false, {KeyDown, KeyDown, KeyEnter}, kNowhere},  // RETURN
      {false, {KeyDown, 'x', KeyEnter}, kFile},         // other keys pick again from the top
      {true, {KeyEnter}, kPrinter},
      {true, {KeyDown, KeyEnter}, kFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.usual_printer << " " << c.keys.size());
    // The directory outlives the cases, so output left by an earlier one would pass for this
    // one's.
    fs::remove(printed);
    std::string file_bytes;
    int pages = -1;
    {
      // The harness ends with this block, before the printer's output is read below. The print
      // file's bytes and the page count are therefore copied out while it still exists.
      ProgramHarness h;
      h.options.environment["QUILLBOX_PRINTER"] = "|cat > " + printed.string();
      Session& p = testing::Started(h);
      LoadVolumes(p, 2);
      p.index.setup.PrintToPrinter = c.usual_printer;
      for (KeyCode k : c.keys) h.terminal.Keys({k});
      ShowVolumeList(p, true);
      const Screen& s = h.terminal.Shown();
      EXPECT_EQ("Print Volume Summary", s.Text(5, 30, 20));
      EXPECT_EQ("Output to:", s.Text(7, 17, 10));
      EXPECT_EQ(c.usual_printer ? " Printer " : " File    ", s.Text(7, 30, 9));
      if (c.want != kNowhere) {
        EXPECT_EQ("Printing .....", p.console.screen.Text(11, 23, 14));
      }
      file_bytes = testing::ReadFile(h.Work() / "QUILLBOX.PRN");
      pages = p.print.PrintFilePages;
    }
    const std::string printer_bytes = fs::exists(printed) ? testing::ReadFile(printed) : "";
    EXPECT_EQ(c.want == kFile, !file_bytes.empty());
    EXPECT_EQ(c.want == kPrinter, !printer_bytes.empty());
    EXPECT_EQ(c.want == kFile ? 1 : 0, pages);
    if (c.want == kPrinter) {
      // The summary sends no printer control sequences.
      EXPECT_TRUE(printer_bytes.starts_with("    Date : "));
      // Lines sent to the printer end in CR LF, and the closing form feed is a line of its own.
      EXPECT_TRUE(printer_bytes.ends_with("\r\n\f\r\n"));
    }
  }
}

TEST(VolumeList, APrinterThatIsNotThereIsSaidAndNothingIsPrinted) {
  ProgramHarness h;
  // A printer device that cannot be opened, as a printer that is not there.
  h.options.environment["QUILLBOX_PRINTER"] = "/nonexistent-printer-dir/lp0";
  Session& p = testing::Started(h);
  LoadVolumes(p, 2);
  p.index.setup.PrintToPrinter = true;
  // The message and the "Printing" notice may show on different screens, so the whole run is
  // recorded and each screen searched.
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyEnter, KeyEnter});  // Printer, then the message taken
  ShowVolumeList(p, true);
  bool said = false;
  for (const Screen& shown : h.terminal.Screens()) {
    said = said || shown.Text(25, 10, 45) == "No printer: set QUILLBOX_PRINTER (see --help)";
    EXPECT_NE("Printing .....", shown.Text(11, 23, 14));
  }
  EXPECT_TRUE(said);
  // The second Enter was used up as well, which shows that the message waited for a key.
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  EXPECT_EQ(0, p.print.PrintFilePages);
  EXPECT_FALSE(p.print.OutputToPrinter);
}

}  // namespace
}  // namespace qb
