// The built program in a pane of a private tmux server, for tests that
// drive the real terminal: send keys, wait for texts, read the screen and
// the cursor. The server goes when the session object goes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb::testing {

// True when tmux can be run here; tests skip without it.
bool TmuxAvailable();

// Runs a shell command line; returns its exit status and fills output with
// what it wrote to stdout (and stderr).
int RunCommand(const std::string& command, std::string* output = nullptr);

// The text quoted for /bin/sh.
std::string ShellQuote(std::string_view text);

class TmuxSession {
 public:
  struct Options {
    int columns = 80;
    int rows = 25;
    std::string directory;  // the program's working directory; "" = the test's
    // Variables set for the program (on top of TERM=tmux-256color).
    std::vector<std::pair<std::string, std::string>> environment;
    // Types the program's command line at the prompt of an interactive
    // bash (with job control, as a user starts it) instead of running it
    // from sh -c.
    bool interactive_bash = false;
    // As interactive_bash, but the program's command alone is typed, so
    // that it is the shell's job: stopped with Ctrl-Z, brought back with
    // fg. Nothing reports its end (WaitForEnd does not apply): the shell's
    // prompt comes back instead.
    bool job_control = false;
    // A shell command line run instead of the program (with the
    // variables above set for it); the arguments are then not used.
    std::string command;
  };

  // Starts the program (QUILLBOX_BINARY) with the arguments, under a shell
  // that stays after the program ends, so the screen, the cursor and the
  // terminal modes it left behind can be read.
  TmuxSession(const std::vector<std::string>& args, const Options& options);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // One send-keys call with a tmux key name ("Enter", "Down", "F1", "C-Home",
  // "M-c"). An Escape followed by a letter sent before the program has
  // answered the Escape reads as Alt-letter: wait for the answer first.
  void Press(std::string_view key);
  // The text as typed, character by character.
  void Type(std::string_view text);
  // Changes the size of the window, as a user dragging its corner.
  void Resize(int columns, int rows);

  // The whole pane, one line per row (a line the terminal wrapped is joined
  // again), trailing blanks kept.
  std::string Screen();
  // One row (1-based), trailing blanks kept.
  std::string Row(int row);
  // The pane's title, as the program set it.
  std::string Title();
  // One row (1-based) with its colours as the terminal's SGR sequences
  // (capture-pane -e), trailing blanks kept.
  std::string StyledRow(int row);

  // Waits until the text shows anywhere on the pane; the failure carries
  // the pane as it was at the deadline.
  ::testing::AssertionResult WaitFor(std::string_view text,
                                     std::chrono::milliseconds deadline = std::chrono::seconds(30));
  // How the program ended, as the shell around it saw it.
  struct Ending {
    int status = -1;              // the exit status; 128 + n after signal n
    bool modes_restored = false;  // the terminal modes are as before the start
  };
  // Waits until the program has ended. The pane then shows what the program
  // left on the normal screen, followed by a line "[exit N, modes same]".
  ::testing::AssertionResult WaitForEnd(
      Ending& ending, std::chrono::milliseconds deadline = std::chrono::seconds(30));

  struct Cursor {
    int row = 0;  // 1-based
    int col = 0;
    bool visible = false;
    bool alternate_screen = false;
  };
  Cursor ReadCursor();
  // The process id of the program; 0 when it is not running.
  int ProgramPid();
  // Ends the tmux server at once, as closing the terminal window does: the
  // pane's terminal hangs up under the shell and the program.
  void KillServer();
  // The terminal modes of the pane now, as stty -g gives them.
  std::string Modes();

 private:
  std::string Tmux(const std::string& arguments, int* status = nullptr);
  std::string name_;
};

}  // namespace qb::testing
