#include "screens/output_choice.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "report/print_state.h"

namespace qb {

namespace {

constexpr std::string_view kOutputTo = "Output to:";
constexpr std::string_view kPrinterItem = " Printer ";
constexpr std::string_view kFileItem = " File    ";
constexpr std::string_view kReturnItem = " RETURN  ";
constexpr std::string_view kNoPrinter = "No printer: set QUILLBOX_PRINTER (see --help)";

constexpr int kLabelColumn = 17;
constexpr int kItemsColumn = 30;

}  // namespace

bool ChooseOutput(Session& session, int row) {
  Console& console = session.console;
  PrintAt(console.screen, kOutputTo, row, kLabelColumn, console.colours.highlight);
  const bool usual_is_printer = session.index.setup.PrintToPrinter;
  const std::vector<std::string> items{
      std::string(usual_is_printer ? kPrinterItem : kFileItem),
      std::string(usual_is_printer ? kFileItem : kPrinterItem),
      std::string(kReturnItem),
  };
  const int chosen = PickListItem(console, items, row, kItemsColumn);
  if (chosen == static_cast<int>(items.size())) return false;
  const bool to_printer = items[static_cast<std::size_t>(chosen - 1)] == kPrinterItem;
  if (to_printer && !session.dos.PrinterReachable()) {
    // Printing on would lose every line without a word.
    ShowMessage(console, kNoPrinter);
    return false;
  }
  session.print.OutputToPrinter = to_printer;
  return true;
}

}  // namespace qb
