#include "screens/main_menu.h"

#include <array>
#include <string>

#include "console/keys.h"
#include "console/menu_picker.h"
#include "screens/add_volumes.h"
#include "screens/file_status.h"
#include "screens/remove_volumes.h"
#include "screens/selection_menu.h"
#include "screens/setup_screen.h"
#include "screens/shell.h"
#include "screens/volume_list.h"

namespace qb {

namespace {

constexpr std::string_view kMenuTitle = "     [  M A I N   M E N U  ]     ";
constexpr std::string_view kNoRecords = "No Records on File to work with..";

struct MenuEntry {
  std::string_view item;   // 28 characters, shown exactly
  std::string_view title;  // shown on row 3 when the entry is chosen
  bool needs_records;
};

constexpr std::array<MenuEntry, 8> kEntries{{
    {"     Search/View/Edit       ", "[  S E A R C H / V I E W / E D I T ]", true},
    {"  Add Volume to Index File  ", "    [  A D D   R E C O R D S  ]", false},
    {"        Volume List         ", "    [  V O L U M E   L I S T  ]", true},
    {"    Update/Display SetUp    ", "        [  S E T   U P  ]", false},
    {"  Remove Volume From Index  ", "   [  R E M O V E   V O L U M E  ]", true},
    {"           Print            ", "          [  P R I N T  ]", true},
    {"        Shell to DOS        ", " ", false},
    {"      Quit This Index       ", " ", false},
}};

enum Item { kSearch = 1, kAdd, kVolumeList, kSetup, kRemove, kPrint, kShell, kQuit };

}  // namespace

void RunMainMenu(Program& program) {
  Console& console = program.console;
  static const std::array<std::string, 8> items = [] {
    std::array<std::string, 8> texts;
    for (std::size_t i = 0; i < kEntries.size(); ++i) texts[i] = std::string(kEntries[i].item);
    return texts;
  }();

  for (;;) {
    CursorOff(console.screen);
    ClearBlock(console.screen, 3, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
    PrintHighlight(program.console, kMenuTitle, 4, 24);
    ShowPointPrompt(console, kUpDownArrows, 6, [&] { ShowFileStatus(program); });
    DrawBox(console.screen, 7, 24, 17, 56, 1, console.colours.highlight);

    int chosen = 0;
    for (;;) {
      // ESC is the last item, Quit.
      chosen = PickListItem(console, items, 8, 27);
      const MenuEntry& entry = kEntries[static_cast<std::size_t>(chosen - 1)];
      ClearBlock(console.screen, 3, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
      PrintHighlight(program.console, entry.title, 3, 22);
      if (entry.needs_records && program.index.RecordsInUse < 1) {
        // The refused entry's title stays; only the items come back.
        ShowMessage(console, kNoRecords);
        continue;
      }
      break;
    }

    switch (chosen) {
      case kSearch:
        program.app.PrintMode = false;
        RunSelectionMenu(program);
        break;
      case kAdd:
        AddVolumes(program);
        // The label handling asked for the end of the run: the index
        // selection reports the failure without saving.
        if (program.volumes.EndOfProgramRequest) return;
        break;
      case kVolumeList:
        ShowVolumeList(program, false);
        break;
      case kSetup:
        RunSetup(program);
        break;
      case kRemove:
        RemoveVolumes(program);
        break;
      case kPrint:
        program.app.PrintMode = true;
        RunSelectionMenu(program);
        break;
      case kShell:
        ShellToDos(program);
        break;
      case kQuit:
      default:
        ClearBlock(console.screen, 4, 1, console.ScreenRows, kScreenColumns,
                   console.colours.normal);
        return;
    }
  }
}

}  // namespace qb
