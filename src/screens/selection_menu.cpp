#include "screens/selection_menu.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/search_run.h"
#include "catalogue/sort_records.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "screens/file_status.h"
#include "screens/search.h"
#include "screens/volume_list.h"

namespace qb {

namespace {

constexpr std::string_view kMenuHeading = "Sort/Selection Options:";
constexpr std::string_view kVolumeNote = "Note: Selecting Volume will sequence by Directory also.";
constexpr std::string_view kSortingNotice = "Sorting......";

// Every item is 28 characters. The first three are also the selection
// texts of the print headings, indexed by the selection number.
constexpr std::string_view kFileNameItem = "        File Name           ";
constexpr std::string_view kExtensionItem = "        Extension           ";
constexpr std::string_view kVolumeItem = "          Volume            ";
constexpr std::string_view kSummaryItem = "    Volume List Summary     ";
constexpr std::string_view kReturnItem = "    Return to Main Menu     ";

std::vector<std::string> MenuItems(bool print_mode) {
  std::vector<std::string> items{std::string(kFileNameItem), std::string(kExtensionItem),
                                 std::string(kVolumeItem)};
  if (print_mode) items.emplace_back(kSummaryItem);
  items.emplace_back(kReturnItem);
  return items;
}

// Sorts the table with the notice box on rows 19 to 21 while it runs.
void SortWithNotice(Console& console, Catalogue& index, SortKey key) {
  const Attr normal = console.colours.normal;
  ClearBlock(console.screen, 19, 1, 21, kScreenColumns, normal);
  DrawBox(console.screen, 19, 30, 21, 50, 1, console.colours.highlight);
  PrintAt(console.screen, kSortingNotice, 20, 33, normal);
  // A large table takes a moment: let the user see why nothing moves.
  console.Present();
  SortRecords(index, key);
  ClearBlock(console.screen, 19, 1, 21, kScreenColumns, normal);
}

// Shows the menu frame and picks an item; ESC counts as the last item.
int PickItem(Session& session, const std::vector<std::string>& items) {
  Console& console = session.console;
  ClearBlock(console.screen, 6, 1, 18, kScreenColumns, console.colours.normal);
  ShowPointPrompt(console, kUpDownArrows, 6, [&] { ShowFileStatus(session); });
  DrawBox(console.screen, 8, 24, 14, 56, 1, console.colours.highlight);
  PrintAt(console.screen, kMenuHeading, 7, 24, console.colours.highlight);
  PrintAt(console.screen, kVolumeNote, 16, 10, console.colours.highlight);

  return PickListItem(console, items, 9, 27);
}

}  // namespace

std::string SelectionItemText(int selection) {
  switch (selection) {
    case kSelectFileName: return std::string(kFileNameItem);
    case kSelectExtension: return std::string(kExtensionItem);
    case kSelectVolume: return std::string(kVolumeItem);
    default: return std::string(kFileNameItem.size(), ' ');
  }
}

void RunSelectionMenu(Session& session, SearchMode mode) {
  const bool print_mode = mode == SearchMode::kPrint;
  const std::vector<std::string> items = MenuItems(print_mode);
  for (;;) {
    const int chosen = PickItem(session, items);
    std::string key_name;
    switch (chosen) {
      case kSelectFileName:
        key_name = "File";
        SortWithNotice(session.console, session.index, FileNameKey);
        break;
      case kSelectExtension:
        key_name = "Ext";
        SortWithNotice(session.console, session.index, ExtensionKey);
        break;
      case kSelectVolume:
        // The standing order already is volume order.
        key_name = "Volume";
        break;
      default:
        if (print_mode && chosen == 4) ShowVolumeList(session, true);
        return;  // Return to Main Menu
    }
    const bool backed_out = RunSearch(session, key_name, chosen, mode);
    if (chosen != kSelectVolume) SortWithNotice(session.console, session.index, VolumeKey);
    if (!backed_out) return;
  }
}

}  // namespace qb
