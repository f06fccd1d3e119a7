// The real terminal, through ncursesw: draws the screen's code page 437
// cells in colour, reads keys as the program's key codes, and hands the
// terminal to the shell and back.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/key_codes.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qb {

class NcursesTerminal : public Terminal {
 public:
  // The terminal of standard input and output, of the type TERM names. It
  // is guarded: every way out of the process restores it. Its interrupt and
  // suspend keys send their signals: Ctrl-C is an end request, Ctrl-Z (like
  // SIGTSTP) hands the terminal back to the shell and stops the program,
  // and once it is continued the modes and the screen come back. Without
  // colour, attributes are drawn as on a monochrome display.
  explicit NcursesTerminal(bool colour = true);
  // A terminal of the given type and size over the given streams, not
  // guarded (the key decoding tests feed bytes through a pipe this way).
  NcursesTerminal(const std::string& type, std::FILE* out, std::FILE* in, int rows = 25,
                  int columns = 80);
  // Restores the terminal: cursor shape, modes, the normal screen.
  ~NcursesTerminal() override;
  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  int Rows() const override;
  int Columns() const override;
  bool IsColour() const override;
  void Present(const Screen& screen) override;
  // ReadKey returns 0 at once when an end request (SIGINT, SIGTERM,
  // SIGHUP) has come. When the terminal's input has ended (it was closed or
  // hung up) no key can come any more: the guarded terminal takes that as a
  // hang-up (an end request of SIGHUP, unless another came first) and
  // ReadKey returns 0; an unguarded one throws std::runtime_error.
  // A 25-row screen in a window of 80 x 24 shows its rows 2 to 25, and its
  // first row's text is the window's title where the terminal type has one.
  // While the window is smaller than the screen otherwise (80 columns, its
  // rows and at least 25), a notice saying so shows instead of it and keys are not
  // passed on; ESC there is an end request (kQuitRequest). The screen comes
  // back whole once the window is large enough.
  KeyCode ReadKey() override;
  KeyCode PollKey() override;
  int EndRequest() const override;
  void FlushInput() override;
  void ReportRefused(bool on) override;
  void Beep() override;
  void Suspend() override;
  void Resume() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Why the program cannot run on the terminal of standard input and output
// with the type term, as one line for stderr; empty when it can. Nothing is
// sent to the terminal. Its size is not judged: a small window gets the
// notice while it is small.
std::string TerminalRefusal(std::string_view term);

}  // namespace qb
