// The start-up check of the terminal of standard input and output. Apart
// from the terminal class, since it reads the terminal's description
// through term.h, whose macros (lines, columns, ...) must not meet the rest
// of the console.
#include <unistd.h>

#include <string>
#include <string_view>

#include "console/ncurses_terminal.h"

// curses last: its macros must not meet the standard headers.
#include <curses.h>
#include <term.h>

namespace qb {

std::string TerminalRefusal(std::string_view term) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    return "quillbox: needs a terminal: standard input and output are not one";
  }
  const std::string type(term);
  if (type.empty()) return "quillbox: TERM is not set: the terminal type is unknown";
  // The terminal's description alone tells whether curses knows the type:
  // no screen is set up, so nothing is sent to the terminal, and curses
  // installs none of its signal handlers (its stop handler, once set up,
  // would later stand in the way of the program's own).
  int found = 0;
  if (setupterm(type.c_str(), STDOUT_FILENO, &found) != OK || found != 1) {
    return "quillbox: unknown terminal type \"" + type + "\"";
  }
  const char* cup = tigetstr("cup");
  const bool addressable =
      cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
  del_curterm(cur_term);
  if (!addressable) return "quillbox: terminal type \"" + type + "\" cannot place the cursor";
  return {};
}

}  // namespace qb
