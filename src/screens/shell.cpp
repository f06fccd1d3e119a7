#include "screens/shell.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_table.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "screens/main_menu.h"
#include "screens/title_line.h"

namespace qb {

namespace {

constexpr std::string_view kEnterExit = "Enter EXIT to return........";
constexpr std::string_view kOnlyAbout = "There will be only about";
constexpr std::string_view kMemoryAvailable = " K of Memory available to operate with....";
constexpr std::string_view kHitEnter = "Hit [ENTER] for DOS";
constexpr std::string_view kActiveFile = "Active File -->";
constexpr std::string_view kDefaultInterpreter = "/bin/sh";

// Kilobytes left after the interpreter's own share, right-aligned in four
// positions; no minimum applies. A host with more memory than four digits
// hold gets the figure scaled in those positions, as every number that
// does not fit ("19M" kilobytes for 20 GB).
std::string FreeMemoryFigure(Session& session) {
  const std::uint64_t free_bytes = WorkingMemory(session.dos, session.options.free_memory);
  const std::int64_t kilobytes = (static_cast<std::int64_t>(free_bytes) - 3000) / 1024;
  return FormatCount(kilobytes, 4);
}

// COMSPEC names the interpreter; on a host without it the user's SHELL,
// else the system shell.
std::string CommandInterpreter(const Environment& environment) {
  for (const char* name : {"COMSPEC", "SHELL"}) {
    auto it = environment.find(name);
    if (it != environment.end() && !it->second.empty()) return it->second;
  }
  return std::string(kDefaultInterpreter);
}

}  // namespace

void ShellToDos(Session& session) {
  Console& console = session.console;
  Screen& screen = console.screen;
  ClearBlock(screen, 1, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  const std::string figure = FreeMemoryFigure(session);
  PrintHighlight(session.console, kEnterExit, 2, 2);
  PrintHighlight(session.console, std::string(kOnlyAbout) + figure + std::string(kMemoryAvailable),
                 3, 2);
  PrintHighlight(session.console, kHitEnter, 5, 8);
  console.LastKey = WaitKey(console);

  CursorOn(screen);
  console.Present();
  console.terminal.Suspend();
  // An interpreter that cannot start is not reported: the screen simply
  // comes back.
  session.dos.RunCommandInterpreter(CommandInterpreter(session.options.environment));
  console.terminal.Resume();

  ShowTitleLine(console);
  PrintNormal(session.console, kActiveFile, 2, 27);
  PrintHighlight(session.console, session.index.IndexFileName, 2, 43);
  CursorOff(screen);
}

}  // namespace qb
