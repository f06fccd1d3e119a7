/*
 * Builds the volume list once as text lines, then either scrolls them in a window on the screen
 * until ESC or writes them to the output the user picks. Both ways share those lines and the
 * volume count v, which fixes where the list ends.
 */
#include "screens/volume_list.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/formats.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "report/print_state.h"
#include "report/volume_summary.h"
#include "screens/output_choice.h"
#include "screens/printing.h"

namespace qb {

namespace {

constexpr std::string_view kDoneHint = "  [ESC]-Done  ";
constexpr std::string_view kScrollHint = "]-Scroll   ";
constexpr std::string_view kPageHint = "[PageUp]  [PageDown]  [Home]  [End]";
constexpr std::string_view kUpDown = "\x18\x19";
constexpr std::string_view kScreenHeading =
    "__Volume____________Dirs_____Files________Used____Est Free__";
constexpr std::string_view kSummaryTitle = "Print Volume Summary";
constexpr std::string_view kPrinting = "Printing .....";

constexpr std::size_t kLineWidth = 80;
// The window runs from this row to the last one, so the 6 taken off ScreenRows for its height must
// stay one less than this.
constexpr int kFirstWindowRow = 7;

// Lines 1 to v + 2 of the volume list (BuildVolumeList), scrolled on the
// screen until ESC.
void ShowOnScreen(Console& console, const std::vector<std::string>& lines, int v) {
  Screen& screen = console.screen;
  const Attr normal = console.colours.normal;
  const Attr highlight = console.colours.highlight;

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
    // The keys may leave top out of range; it is corrected here before lines is indexed. This test
    // has to come before the one against 1: with v = 5 and w = 19 it sets top to -11, which the
    // next one raises to 1.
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
      // Moving by w - 1 keeps one line of the old window in view.
      case KeyPgUp: top -= w - 1; break;
      case KeyPgDn: top += w - 1; break;
      case KeyHome: top = 1; break;
      case KeyEnd: top = last_top; break;
      default: break;  // any other key changes nothing
    }
  }
}

void PrintSummary(Session& session, const std::vector<std::string>& lines, int v) {
  Console& console = session.console;
  Screen& screen = console.screen;
  const Attr highlight = console.colours.highlight;
  PrintState& print = session.print;

  ClearBlock(screen, 4, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  PrintAt(screen, kSummaryTitle, 5, 30, highlight);
  // A false result returns before the print channel exists, leaving the page count as it was.
  if (!ChooseOutput(session, 7)) return;
  PrintAt(screen, kPrinting, 11, 23, highlight);
  console.Present();  // the print may take a while

  SessionPrint channel(session);
  const int pages = WriteVolumeSummary(session.index, lines, v, print, channel.channel());
  // Pages add up over successive summaries, but only while output does not go to the printer.
  if (!print.OutputToPrinter) print.PrintFilePages += pages;
}

}  // namespace

void ShowVolumeList(Session& session, bool print) {
  std::vector<std::string> lines;
  const int v = BuildVolumeList(session.index, lines);
  if (print) {
    PrintSummary(session, lines, v);
  } else {
    ShowOnScreen(session.console, lines, v);
  }
}

}  // namespace qb
