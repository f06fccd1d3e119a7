#include "screens/search.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/search_run.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "report/print_state.h"
#include "screens/browse_screen.h"
#include "screens/output_choice.h"
#include "screens/printing.h"
#include "screens/selection_menu.h"

namespace qb {

namespace {

constexpr std::string_view kPromptStart = "Search/Select on ";
constexpr std::string_view kAllHint = "[ENTER] with no input will get ALL";
constexpr std::string_view kNoMatches = "No Matches to ";
constexpr std::string_view kPrinting = "Printing ....  - [ESC] to Interrupt";
constexpr std::string_view kPrinterStopped = "Printer stopped....";
constexpr std::string_view kDetailHeading = " Printer Detail Options";

// 47 characters each; items 1 to 4 are the layout numbers.
constexpr std::array<std::string_view, 5> kLayoutItems{
    " Print one line with description, no directory ",
    " Print one line with directory, no description ",
    " Print two lines with all data                 ",
    " Print one line, all data, CONDENSED           ",
    " RETURN to Previous Menu                       ",
};

constexpr std::size_t kCriterionLength = 55;
constexpr int kCriterionShown = 20;

// Entry widths by selection 1 to 3: a file name has 8 characters and a
// label 11, one less than their fields.
constexpr std::array<int, 3> kEntryWidths{8, 3, 11};

// The layout and destination lists of print mode. False when the user
// backed out of either.
bool AskPrintOptions(Session& session) {
  Console& console = session.console;
  const Attr highlight = console.colours.highlight;

  PrintAt(console.screen, kDetailHeading, 7, 30, highlight);
  // The frame around the layouts is drawn once a pick has ended, so the
  // first pick shows the list without it.
  const std::vector<std::string> layouts(kLayoutItems.begin(), kLayoutItems.end());
  const int layout = PickListItem(console, layouts, 9, 15,
                                  [&] { DrawBox(console.screen, 8, 13, 14, 67, 1, highlight); });
  if (layout == static_cast<int>(layouts.size())) return false;
  session.print.PrintLayout = layout;

  if (!ChooseOutput(session, 15)) return false;
  ClearBlock(console.screen, 7, 1, 18, kScreenColumns, console.colours.normal);
  return true;
}

}  // namespace

bool RunSearch(Session& session, const std::string& key_name, int selection, SearchMode mode) {
  Console& console = session.console;
  Screen& screen = console.screen;
  const Attr normal = console.colours.normal;
  const Attr highlight = console.colours.highlight;
  if (selection < 1 || selection > static_cast<int>(kEntryWidths.size())) return true;

  ClearBlock(screen, 4, 1, 5, kScreenColumns, normal);
  ClearBlock(screen, 16, 1, 16, kScreenColumns, normal);
  session.print.PrintLayout = 1;

  const std::string prompt = std::string(kPromptStart) + key_name + " = ";
  PrintAt(screen, prompt, 16, 10, highlight);
  PrintAt(screen, kAllHint, 17, 10, highlight);

  const int width = kEntryWidths[static_cast<std::size_t>(selection - 1)];
  std::string field(static_cast<std::size_t>(width), ' ');
  int content_length = 0;
  int key = kEditNew;
  EditField(console, field, content_length, key, 0, 1, normal, console.colours.input, 16,
            10 + static_cast<int>(prompt.size()));
  CursorOff(screen);
  console.LastKey = key;
  if (key == KeyEsc) return true;

  // Up to the last non-blank character: leading blanks stay and match no
  // stored name, an entry of blanks only is empty and takes everything.
  const std::string entry = field.substr(0, static_cast<std::size_t>(content_length));
  std::string criterion = key_name + " = " + entry + "*";
  criterion.resize(kCriterionLength, ' ');
  PrintAt(screen, std::string_view(criterion).substr(0, kCriterionShown), 3, 59, highlight);
  const std::string selection_text = SelectionItemText(selection);
  if (entry.empty()) selection = kSelectAll;

  ClearBlock(screen, 6, 1, console.ScreenRows, kScreenColumns, normal);
  if (mode == SearchMode::kPrint && !AskPrintOptions(session)) return true;

  const SearchRun run = FindRun(session.index, selection, entry);
  if (!run.found) {
    ShowMessage(console, std::string(kNoMatches) + entry);
    return false;
  }

  if (mode == SearchMode::kView) {
    RunBrowse(session, run.first);
    return false;
  }

  PrintAt(screen, kPrinting, 10, 23, highlight);
  console.Present();  // the print may take a while
  PrintListing(session, run.first, run.last, selection_text);
  if (session.print.Interrupted) {
    session.print.Interrupted = false;
    PrintAt(screen, kPrinterStopped, 12, 23, highlight);
    WaitForEnter(console);
  }
  return false;
}

}  // namespace qb
