/*
 * Turns a catalogue's control records into text lines of 80 columns and prints those lines as a
 * paged report. BuildVolumeList comes first: it reads the fields of each volume, keeps running
 * sums and leaves the result in the caller's vector. WriteVolumeSummary takes that vector with the
 * returned v and sends it to the sink between page headers; it indexes up to v + 2 without a
 * check, so both must come from the same build. Element 0 never reaches the sink.
 */
#include "report/volume_summary.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "report/print_channel.h"

namespace qb {

namespace {

constexpr std::string_view kPrintedHeading =
    "Volume            Dirs     Files        Used    Est Free";
constexpr std::string_view kVolumesTotal = " Volumes Total ";
constexpr std::string_view kReportName = "Volume List";

constexpr std::size_t kLineWidth = 80;
constexpr int kVolumeLineColumn = 15;
// The summary's line count starts at 4 after the 5 header lines and a page
// break follows the line that brings it above 54: 51 list lines a page.
constexpr int kSummaryHeaderCount = 4;
constexpr int kSummaryPageLimit = 54;

// The control records, volume k being record FileRecordCount + k; a
// counter that points outside the table gives fewer volumes, never a read
// past it.
struct VolumeRange {
  int first = 1;  // record of volume 1
  int count = 0;
};

// The table's size counts record 0, so the highest usable record is size - 1. With a table of 10,
// FileRecordCount 6 and RecordsInUse 12, last is min(12, 9) = 9 and first is 7, which gives 3
// volumes. An empty table or crossed counters give a count of 0.
VolumeRange VolumesOf(const Catalogue& index) {
  const int highest = static_cast<int>(index.RecordTable.size()) - 1;
  const int last = std::min(index.RecordsInUse, highest);
  const int first = std::max(index.FileRecordCount, 0) + 1;
  return {first, std::max(last - first + 1, 0)};
}

}  // namespace

int BuildVolumeList(const Catalogue& index, std::vector<std::string>& lines) {
  const VolumeRange range = VolumesOf(index);
  const int v = range.count;
  if (lines.size() < static_cast<std::size_t>(v + 3)) lines.resize(static_cast<std::size_t>(v + 3));
  for (std::string& line : lines) line.resize(kLineWidth, ' ');

  std::int64_t dirs = 0;
  std::int64_t files = 0;
  std::int64_t used = 0;
  std::int64_t free = 0;
  for (int k = 1; k <= v; ++k) {
    const Record& record = index.At(range.first + k - 1);
    const std::string dir_tally = ReadField(record, fields::DirTally);
    const std::string file_tally = ReadField(record, fields::FileTally);
    const std::string used_bytes = ReadField(record, fields::UsedBytes);
    const std::string free_bytes = ReadField(record, fields::FreeBytes);
    const std::string text = ReadField(record, fields::Volume) + "  " + dir_tally + "  " +
                             file_tally + "    " + used_bytes + "    " + free_bytes;
    PlaceText(lines[static_cast<std::size_t>(k)], text, kVolumeLineColumn);
    // Summed in 64 bits: three volumes of 1,000,000,000 each already pass the range of a 32-bit
    // int.
    dirs += NumericValue(dir_tally);
    files += NumericValue(file_tally);
    used += NumericValue(used_bytes);
    free += NumericValue(free_bytes);
  }
  const std::string totals = std::string(8, ' ') + FormatCount(index.VolumeCount, 5) +
                             std::string(kVolumesTotal) + FormatCount(dirs, 8) + "  " +
                             FormatCount(files, 8) + "  " + FormatCount(used, 10) + "  " +
                             FormatCount(free, 10);
  // The resize above keeps a line's old text, so a vector reused from another build may still hold
  // a volume here; the blanks wipe it.
  PlaceText(lines[static_cast<std::size_t>(v + 1)], std::string(kLineWidth, ' '), 1);
  PlaceText(lines[static_cast<std::size_t>(v + 2)], totals, 1);
  return v;
}

int WriteVolumeSummary(const Catalogue& index, const std::vector<std::string>& lines, int v,
                       const PrintState& print, LineSink& sink) {
  const SetupValues& setup = index.setup;
  int pages = 0;
  int line_count = 0;
  auto print_header = [&](bool first_page) {
    if (!first_page) sink.Line(kFormFeedLine);
    ++pages;
    sink.Line(TitleLine(print, false, pages));
    std::string line = BlankReportLine(false);
    PlaceText(line, index.IndexFileName, 5);
    PlaceText(line, kReportName, 34);
    if (setup.HardDiskMode) PlaceText(line, setup.PcName.substr(0, 8), 65);
    sink.Line(line);
    sink.Line(kBlankLine);
    std::string headings = BlankReportLine(false);
    PlaceText(headings, kPrintedHeading, kVolumeLineColumn);
    sink.Line(headings);
    sink.Line(kBlankLine);
    line_count = kSummaryHeaderCount;
  };

  print_header(true);
  for (int k = 1; k <= v + 2; ++k) {
    sink.Line(lines[static_cast<std::size_t>(k)]);
    ++line_count;
    // The test follows the line just sent. With v = 60 there are 62 lines: 51 go on page 1, the
    // count reaches 55 and a new header resets it to 4, then 11 go on page 2, and 2 is returned.
    if (line_count > kSummaryPageLimit) print_header(false);
  }
  sink.Line(kFormFeedLine);
  return pages;
}

}  // namespace qb
