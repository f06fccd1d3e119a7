#include "report/listing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "report/print_channel.h"

namespace qb {

namespace {

// The blanks around these words keep them apart from the counts joined on either side.
constexpr std::string_view kVolumesWord = " Volumes  ";
constexpr std::string_view kFilesWord = " Files  ";
constexpr std::string_view kBytesWord = " Bytes";

constexpr int kCondensedLayout = 4;
constexpr int kTwoLineLayout = 3;
// Title, index line, blank, headings, blank; the form feed before a later page is not counted.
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

// Columns count from 1, as PlaceText expects; text running past the line end is cut there.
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
// The columns of a record line that name its file: from the directory (or
// in layout 1 the file name) up to the extension's end, the blank after it
// left standing.
constexpr int kNameColumn = 13;
constexpr int kDirectoryNameWidth = 62 - kNameColumn + 1;
constexpr int kFileNameWidth = 24 - kNameColumn + 1;
// The same columns as kDirectoryLine up to Ext; the description then takes column 64, which moves
// Size and Date 49 columns right (64 to 113, 73 to 122).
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

// One listing in progress: where it goes and what it has counted.
struct Listing {
  // The references and selection_text are borrowed, so what they refer to must outlive the
  // listing.
  const Catalogue& index;
  const PrintState& print;
  LineSink& sink;
  int layout;
  bool wide;
  std::string_view selection_text;
  int pages = 0;
  int line_count = 0;

  std::string Blank() const { return BlankReportLine(wide); }

  // A record line: its fields, and where the sink takes long names and the
  // record at the position has one, its long name in the columns of its
  // 8.3 name (the file's own name in layout 1, which has no directory; its
  // path below the volume's source in the others).
  template <std::size_t N>
  void PrintFields(const Record& record, int position, const std::array<Placement, N>& placements) {
    std::string line = Blank();
    for (const Placement& p : placements) PlaceText(line, FieldView(record, p.field), p.col);
    const HostNameTable& names = index.HostNames;
    if (!sink.TakesLongNames() || !names.Known(position)) {
      sink.Line(line);
      ++line_count;
      return;
    }
    const std::string path = names.Path(position);
    std::string_view name = PathBelowSource(names.Source(position), path);
    LineSink::LongName long_name{kNameColumn, kDirectoryNameWidth, name};
    if (layout == 1) {
      name = std::string_view(path).substr(path.rfind('/') + 1);
      long_name = {kNameColumn, kFileNameWidth, name};
    }
    line_count += sink.NamedLine(line, long_name);
  }

  void PrintHeader(bool first_page) {
    if (!first_page) sink.Line(kFormFeedLine);
    // Counted before the title is built, so the first page is number 1.
    ++pages;
    sink.Line(TitleLine(print, wide, pages));
    const SetupValues& setup = index.setup;
    std::string line = Blank();
    PlaceText(line, index.IndexFileName, kIndexNameColumn);
    PlaceText(line, selection_text, wide ? kSelectionColumnWide : kSelectionColumn);
    if (setup.HardDiskMode) {
      // Eight characters at most, so the name ends by column 72, or 125 on the wide line.
      PlaceText(line, setup.PcName.substr(0, 8), wide ? kPcNameColumnWide : kPcNameColumn);
    }
    sink.Line(line);
    sink.Line(kBlankLine);
    std::string headings = Blank();
    // Layout 1 is entry 0; this relies on WriteListing having brought layout into 1 to 4.
    PlaceText(headings, kColumnHeadings[static_cast<std::size_t>(layout - 1)], 1);
    sink.Line(headings);
    sink.Line(kBlankLine);
    // Set, not added to: each page starts its count afresh.
    line_count = kHeaderLines;
  }

  void PrintRecord(const Record& record, int position) {
    switch (layout) {
      case 1: PrintFields(record, position, kLayout1Line); break;
      case 2: PrintFields(record, position, kDirectoryLine); break;
      case kTwoLineLayout: {
        PrintFields(record, position, kDirectoryLine);
        std::string line = Blank();
        PlaceText(line, FieldView(record, fields::Description), kDescriptionLineColumn);
        sink.Line(line);
        ++line_count;
        break;
      }
      default: PrintFields(record, position, kCondensedLine); break;
    }
  }
};

}  // namespace

ListingOutcome WriteListing(const Catalogue& index, int first, int last,
                            std::string_view selection_text, int print_layout,
                            const PrintState& print, LineSink& sink) {
  const SetupValues& setup = index.setup;
  // A layout outside 1 to 4 prints as the first one rather than index the
  // tables out of range.
  const int layout = print_layout >= 1 && print_layout <= 4 ? print_layout : 1;

  if (layout == kCondensedLayout) {
    if (!setup.PrinterHasCodes) return {ListingStatus::kCondensedRefused};
    const std::string condensed = PrinterCondensedSequence(setup.PrinterType);
    if (!condensed.empty()) sink.Line(condensed);
  }

  Listing listing{index, print, sink, layout, layout == kCondensedLayout, selection_text};
  listing.PrintHeader(true);

  // Never read past the table, whatever the range says.
  const int highest = static_cast<int>(index.RecordTable.size()) - 1;
  first = std::max(first, 1);
  last = std::min(last, highest);
  int volumes = 0;
  int files = 0;
  std::int64_t bytes = 0;
  bool interrupted = false;
  for (int i = first; i <= last; ++i) {
    const Record& record = index.At(i);
    if (record[static_cast<std::size_t>(fields::Mark.offset)] == MarkControl) {
      ++volumes;
    } else {
      ++files;
      bytes += NumericValue(FieldView(record, fields::Size));
      listing.PrintRecord(record, i);
      if (listing.line_count > kPageLimit) listing.PrintHeader(false);
    }
    if (sink.Interrupted()) {
      interrupted = true;
      break;
    }
  }

  if (!interrupted) {
    sink.Line(kBlankLine);
    std::string line = BlankReportLine(false);
    const std::string totals = FormatCount(volumes, 5) + std::string(kVolumesWord) +
                               FormatCount(files, 5) + std::string(kFilesWord) +
                               FormatCount(bytes, 10) + std::string(kBytesWord);
    PlaceText(line, totals, kTotalsColumn);
    sink.Line(line);
    sink.Line(kFormFeedLine);
  }
  if (setup.PrinterHasCodes) {
    const std::string reset = PrinterResetSequence(setup.PrinterType);
    if (!reset.empty()) sink.Line(reset);
  }
  return {interrupted ? ListingStatus::kInterrupted : ListingStatus::kPrinted, listing.pages};
}

}  // namespace qb
