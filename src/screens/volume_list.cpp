#include "screens/volume_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/formats.h"
#include "console/keys.h"
#include "report/print_channel.h"
#include "screens/output_choice.h"

namespace qb {

namespace {

constexpr std::string_view kDoneHint = "  [ESC]-Done  ";
constexpr std::string_view kScrollHint = "]-Scroll   ";
constexpr std::string_view kPageHint = "[PageUp]  [PageDown]  [Home]  [End]";
constexpr std::string_view kUpDown = "\x18\x19";
constexpr std::string_view kScreenHeading =
    "__Volume____________Dirs_____Files________Used____Est Free__";
constexpr std::string_view kPrintedHeading =
    "Volume            Dirs     Files        Used    Est Free";
constexpr std::string_view kVolumesTotal = " Volumes Total ";
constexpr std::string_view kSummaryTitle = "Print Volume Summary";
constexpr std::string_view kPrinting = "Printing .....";
constexpr std::string_view kReportName = "Volume List";

constexpr std::size_t kLineWidth = 80;
constexpr int kVolumeLineColumn = 15;
constexpr int kFirstWindowRow = 7;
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

VolumeRange VolumesOf(const Catalogue& index) {
  const int highest = static_cast<int>(index.RecordTable.size()) - 1;
  const int last = std::min(index.RecordsInUse, highest);
  const int first = std::max(index.FileRecordCount, 0) + 1;
  return {first, std::max(last - first + 1, 0)};
}

// Fills lines 1 to V of the list and the totals line V + 2; returns V.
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
    dirs += NumericValue(dir_tally);
    files += NumericValue(file_tally);
    used += NumericValue(used_bytes);
    free += NumericValue(free_bytes);
  }
  const std::string totals = std::string(8, ' ') + FormatCount(index.VolumeCount, 5) +
                             std::string(kVolumesTotal) + FormatCount(dirs, 8) + "  " +
                             FormatCount(files, 8) + "  " + FormatCount(used, 10) + "  " +
                             FormatCount(free, 10);
  PlaceText(lines[static_cast<std::size_t>(v + 1)], std::string(kLineWidth, ' '), 1);
  PlaceText(lines[static_cast<std::size_t>(v + 2)], totals, 1);
  return v;
}

void BlankVolumeList(std::vector<std::string>& lines, int v) {
  for (int k = 1; k <= v + 2; ++k) {
    lines[static_cast<std::size_t>(k)].assign(kLineWidth, ' ');
  }
}

void ShowOnScreen(Program& program, int v) {
  Console& console = program.console;
  Screen& screen = console.screen;
  const Attr normal = console.colours.normal;
  const Attr highlight = console.colours.highlight;
  const std::vector<std::string>& lines = program.lists.VolumeListLines;

  ClearBlock(screen, 4, 1, console.ScreenRows, kScreenColumns, normal);
  PrintAt(screen,
          std::string(kDoneHint) + "[" + std::string(kUpDown) + std::string(kScrollHint) +
              std::string(kPageHint),
          4, 8, highlight);
  PrintAt(screen, kScreenHeading, 6, 13, highlight);

  const int w = console.ScreenRows - 6;
  const int last_top = v + 2 - w + 1;
  const std::string blank(kLineWidth, ' ');
  int top = 1;
  for (;;) {
    if (top > last_top) {
      top = last_top;
      ClearBlock(screen, kFirstWindowRow, 1, console.ScreenRows, kScreenColumns, normal);
    }
    if (top < 1) top = 1;
    // Lines after the totals line show blank.
    std::vector<std::string> window;
    window.reserve(static_cast<std::size_t>(w));
    for (int n = top; n < top + w; ++n) {
      window.push_back(n <= v + 2 ? lines[static_cast<std::size_t>(n)] : blank);
    }
    SetCursorPos(screen, kFirstWindowRow, 1);
    ShowLines(screen, window, w, 1, kScreenColumns, normal);

    const KeyCode key = WaitKey(console);
    console.LastKey = key;
    switch (key) {
      case KeyEsc: return;
      case KeyDown:
        if (top < v + 2) ++top;
        break;
      case KeyUp:
        if (top > 1) --top;
        break;
      case KeyPgUp: top -= w - 1; break;
      case KeyPgDn: top += w - 1; break;
      case KeyHome: top = 1; break;
      case KeyEnd: top = last_top; break;
      default: break;  // any other key changes nothing
    }
  }
}

void PrintSummary(Program& program, int v) {
  Console& console = program.console;
  Screen& screen = console.screen;
  const Attr highlight = console.colours.highlight;
  PrintState& print = program.print;
  const SetupValues& setup = program.index.setup;

  ClearBlock(screen, 4, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  PrintAt(screen, kSummaryTitle, 5, 30, highlight);
  if (!ChooseOutput(program, 7)) return;
  PrintAt(screen, kPrinting, 11, 23, highlight);
  console.Present();  // the print may take a while

  int pages = 0;
  int line_count = 0;
  auto print_header = [&](bool first_page) {
    if (!first_page) PrintLine(program, kFormFeedLine);
    ++pages;
    PrintTitleLine(program, false, pages);
    std::string& line = print.ReportLine80;
    PlaceText(line, program.index.IndexFileName, 5);
    PlaceText(line, kReportName, 34);
    if (setup.HardDiskMode) PlaceText(line, setup.PcName.substr(0, 8), 65);
    PrintLine(program, line);
    PrintLine(program, kBlankLine);
    PlaceText(print.ReportLine80, kPrintedHeading, kVolumeLineColumn);
    PrintLine(program, print.ReportLine80);
    PrintLine(program, kBlankLine);
    line_count = kSummaryHeaderCount;
  };

  print_header(true);
  for (int k = 1; k <= v + 2; ++k) {
    PrintLine(program, program.lists.VolumeListLines[static_cast<std::size_t>(k)]);
    ++line_count;
    if (line_count > kSummaryPageLimit) print_header(false);
  }
  PrintLine(program, kFormFeedLine);
  if (!print.OutputToPrinter) print.PrintFilePages += pages;
}

}  // namespace

void ShowVolumeList(Program& program, bool print) {
  std::vector<std::string>& lines = program.lists.VolumeListLines;
  const int v = BuildVolumeList(program.index, lines);
  if (print) {
    PrintSummary(program, v);
  } else {
    ShowOnScreen(program, v);
  }
  BlankVolumeList(lines, v);
}

}  // namespace qb
