// The real terminal, through ncursesw: draws the screen's code page 437
// cells in colour, reads keys as the program's key codes, and hands the
// terminal to the shell and back.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "console/terminal.h"

namespace qb {

class NcursesTerminal : public Terminal {
 public:
  // The terminal of standard input and output, of the type TERM names. It
  // is guarded: every way out of the process restores it.
  NcursesTerminal();
  // A terminal of the given type over the given streams, not guarded (the
  // key decoding tests feed bytes through a pipe this way).
  NcursesTerminal(const std::string& type, std::FILE* out, std::FILE* in);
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
  KeyCode ReadKey() override;
  KeyCode PollKey() override;
  int EndRequest() const override;
  void FlushInput() override;
  void Beep() override;
  void Suspend() override;
  void Resume() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Why the program cannot run on the terminal of standard input and output
// with the type term, as one line for stderr; empty when it can. Nothing is
// sent to the terminal.
std::string TerminalRefusal(std::string_view term, int min_rows, int min_columns);

}  // namespace qb
