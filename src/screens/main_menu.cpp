#include "screens/main_menu.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "screens/add_volumes.h"
#include "screens/file_status.h"
#include "screens/remove_volumes.h"
#include "screens/search.h"
#include "screens/selection_menu.h"
#include "screens/setup_screen.h"
#include "screens/shell.h"
#include "screens/volume_list.h"

namespace qb {

namespace {

constexpr std::string_view kMenuTitle = "     [  M A I N   M E N U  ]     ";
constexpr std::string_view kNoRecords = "No Records on File to work with..";

// What an entry does once chosen; false leaves the main menu.
using MenuAction = bool (*)(Session&);

struct MenuEntry {
  std::string_view item;   // 28 characters, shown exactly
  std::string_view title;  // shown on row 3 when the entry is chosen
  bool needs_records;
  MenuAction action;
};

bool Browse(Session& session, SearchMode mode) {
  RunSelectionMenu(session, mode);
  return true;
}

constexpr std::array<MenuEntry, 8> kEntries{{
    {"     Search/View/Edit       ", "[  S E A R C H / V I E W / E D I T ]", true,
     [](Session& p) { return Browse(p, SearchMode::kView); }},
    {"  Add Volume to Index File  ", "    [  A D D   R E C O R D S  ]", false,
     [](Session& p) {
       AddVolumes(p);
       return true;
     }},
    {"        Volume List         ", "    [  V O L U M E   L I S T  ]", true,
     [](Session& p) {
       ShowVolumeList(p, false);
       return true;
     }},
    {"    Update/Display SetUp    ", "        [  S E T   U P  ]", false,
     [](Session& p) {
       RunSetup(p);
       return true;
     }},
    {"  Remove Volume From Index  ", "   [  R E M O V E   V O L U M E  ]", true,
     [](Session& p) {
       RemoveVolumes(p.console, p.index);
       return true;
     }},
    {"           Print            ", "          [  P R I N T  ]", true,
     [](Session& p) { return Browse(p, SearchMode::kPrint); }},
    {"        Shell to DOS        ", " ", false,
     [](Session& p) {
       ShellToDos(p);
       return true;
     }},
    {"      Quit This Index       ", " ", false,
     [](Session& p) {
       Console& console = p.console;
       ClearBlock(console.screen, 4, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
       return false;
     }},
}};

}  // namespace

void RunMainMenu(Session& session) {
  Console& console = session.console;
  std::array<std::string, kEntries.size()> items;
  for (std::size_t i = 0; i < kEntries.size(); ++i) items[i] = std::string(kEntries[i].item);

  for (;;) {
    CursorOff(console.screen);
    ClearBlock(console.screen, 3, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
    PrintHighlight(session.console, kMenuTitle, 4, 24);
    ShowPointPrompt(console, kUpDownArrows, 6, [&] { ShowFileStatus(session); });
    DrawBox(console.screen, 7, 24, 17, 56, 1, console.colours.highlight);

    for (;;) {
      // ESC is the last item, Quit.
      const int chosen = PickListItem(console, items, 8, 27);
      const MenuEntry& entry = kEntries[static_cast<std::size_t>(chosen - 1)];
      ClearBlock(console.screen, 3, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
      PrintHighlight(session.console, entry.title, 3, 22);
      if (entry.needs_records && session.index.RecordsInUse < 1) {
        // The refused entry's title stays; only the items come back.
        ShowMessage(console, kNoRecords);
        continue;
      }
      if (!entry.action(session)) return;
      break;
    }
  }
}

}  // namespace qb
