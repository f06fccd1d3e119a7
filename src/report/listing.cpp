#include "report/listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "catalogue/formats.h"
#include "console/keys.h"
#include "report/print_channel.h"

namespace qb {

namespace {

constexpr std::string_view kCondensedRefused = "Can't print condensed with this Printer Type";
constexpr std::string_view kVolumesWord = " Volumes  ";
constexpr std::string_view kFilesWord = " Files  ";
constexpr std::string_view kBytesWord = " Bytes";

constexpr int kCondensedLayout = 4;
constexpr int kTwoLineLayout = 3;
constexpr int kHeaderLines = 5;
// A page break follows the record whose lines bring the count above this:
// 5 header lines and 52 record lines to a page.
constexpr int kPageLimit = 56;

// Indexed by PrintLayout 1 to 4.
constexpr std::array<std::string_view, 4> kColumnHeadings{
    "Volume      FileName      Description                             Size   Date",
    "Volume      Directory                             FileName         Size   Date",
    "Volume      Directory/Description                 FileName         Size   Date",
    "Volume      Directory                             FileName     Description        "
    "                                  Size   Date",
};

struct Placement {
  FieldSpec field;
  int col;
};

// Fields of a record line in writing order: a later field covers the
// columns it shares with an earlier one.
constexpr std::array<Placement, 6> kLayout1Line{{
    {fields::Volume, 1},
    {fields::FileName, 13},
    {fields::Ext, 22},
    {fields::Description, 26},
    {fields::Size, 63},
    {fields::Date, 72},
}};
constexpr std::array<Placement, 7> kDirectoryLine{{
    {fields::Volume, 1},
    {fields::Directory, 13},
    {fields::PathCut, 50},
    {fields::FileName, 51},
    {fields::Ext, 60},
    {fields::Size, 64},
    {fields::Date, 73},
}};
constexpr int kDescriptionLineColumn = 23;
constexpr std::array<Placement, 8> kCondensedLine{{
    {fields::Volume, 1},
    {fields::Directory, 13},
    {fields::PathCut, 50},
    {fields::FileName, 51},
    {fields::Ext, 60},
    {fields::Description, 64},
    {fields::Size, 113},
    {fields::Date, 122},
}};

// Second header line: columns of the selection text and of PcName.
constexpr int kIndexNameColumn = 5;
constexpr int kSelectionColumn = 25;
constexpr int kSelectionColumnWide = 50;
constexpr int kPcNameColumn = 65;
// Under "Page" of the 129-column title line, as column 65 is in the
// 80-column reports.
constexpr int kPcNameColumnWide = 118;
constexpr int kTotalsColumn = 6;

// One listing in progress: where it prints and what it has counted.
struct Listing {
  Program& program;
  int layout;
  bool wide;
  std::string_view selection_text;
  int pages = 0;
  int line_count = 0;

  std::string& Buffer() { return wide ? program.print.ReportLine129 : program.print.ReportLine80; }

  template <std::size_t N>
  void PrintFields(const Record& record, const std::array<Placement, N>& placements) {
    std::string& line = Buffer();
    for (const Placement& p : placements) PlaceText(line, ReadField(record, p.field), p.col);
    PrintLine(program, line);
    ++line_count;
  }

  void PrintHeader(bool first_page) {
    if (!first_page) PrintLine(program, kFormFeedLine);
    ++pages;
    PrintTitleLine(program, wide, pages);
    const SetupValues& setup = program.index.setup;
    std::string& line = Buffer();
    PlaceText(line, program.index.IndexFileName, kIndexNameColumn);
    PlaceText(line, selection_text, wide ? kSelectionColumnWide : kSelectionColumn);
    if (setup.HardDiskMode) {
      PlaceText(line, setup.PcName.substr(0, 8), wide ? kPcNameColumnWide : kPcNameColumn);
    }
    PrintLine(program, line);
    PrintLine(program, kBlankLine);
    PlaceText(Buffer(), kColumnHeadings[static_cast<std::size_t>(layout - 1)], 1);
    PrintLine(program, Buffer());
    PrintLine(program, kBlankLine);
    line_count = kHeaderLines;
  }

  void PrintRecord(const Record& record) {
    switch (layout) {
      case 1: PrintFields(record, kLayout1Line); break;
      case 2: PrintFields(record, kDirectoryLine); break;
      case kTwoLineLayout:
        PrintFields(record, kDirectoryLine);
        PlaceText(Buffer(), ReadField(record, fields::Description), kDescriptionLineColumn);
        PrintLine(program, Buffer());
        ++line_count;
        break;
      default: PrintFields(record, kCondensedLine); break;
    }
  }
};

}  // namespace

void PrintListing(Program& program, int first, int last, const std::string& selection_text) {
  PrintState& print = program.print;
  Console& console = program.console;
  const SetupValues& setup = program.index.setup;
  print.Interrupted = false;
  // A layout outside 1 to 4 prints as the first one rather than index the
  // tables out of range.
  const int layout = print.PrintLayout >= 1 && print.PrintLayout <= 4 ? print.PrintLayout : 1;

  if (layout == kCondensedLayout) {
    if (!setup.PrinterHasCodes) {
      ClearBlock(console.screen, 5, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
      ShowMessage(console, kCondensedRefused);
      return;
    }
    const std::string condensed = PrinterCondensedSequence(setup.PrinterType);
    if (!condensed.empty()) PrintLine(program, condensed);
  }

  Listing listing{program, layout, layout == kCondensedLayout, selection_text};
  listing.PrintHeader(true);

  // Never read past the table, whatever the range says.
  const int highest = static_cast<int>(program.index.RecordTable.size()) - 1;
  first = std::max(first, 1);
  last = std::min(last, highest);
  int volumes = 0;
  int files = 0;
  std::int64_t bytes = 0;
  for (int i = first; i <= last; ++i) {
    const Record& record = program.index.At(i);
    if (record[static_cast<std::size_t>(fields::Mark.offset)] == MarkControl) {
      ++volumes;
    } else {
      ++files;
      bytes += NumericValue(ReadField(record, fields::Size));
      listing.PrintRecord(record);
      if (listing.line_count > kPageLimit) listing.PrintHeader(false);
    }
    // Keys typed while printing to the file are read and dropped; only the
    // printer can be stopped.
    // A printer given up while it took nothing has interrupted the print.
    if (print.Interrupted || (PollKeyDos(console) == KeyEsc && print.OutputToPrinter)) {
      print.Interrupted = true;
      break;
    }
  }

  if (!print.Interrupted) {
    PrintLine(program, kBlankLine);
    std::string& line = print.ReportLine80;
    const std::string totals = FormatCount(volumes, 5) + std::string(kVolumesWord) +
                               FormatCount(files, 5) + std::string(kFilesWord) +
                               FormatCount(bytes, 10) + std::string(kBytesWord);
    PlaceText(line, totals, kTotalsColumn);
    PrintLine(program, line);
    PrintLine(program, kFormFeedLine);
    if (!print.OutputToPrinter) print.PrintFilePages += listing.pages;
  }
  if (setup.PrinterHasCodes) {
    const std::string reset = PrinterResetSequence(setup.PrinterType);
    if (!reset.empty()) PrintLine(program, reset);
  }
}

}  // namespace qb
