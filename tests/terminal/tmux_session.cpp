#include "terminal/tmux_session.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

namespace qb::testing {

namespace {

// Between two looks at the pane while waiting for it to change.
constexpr std::chrono::milliseconds kPollInterval(20);

}  // namespace

int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool TmuxAvailable() { return RunCommand("tmux -V") == 0; }

TmuxSession::TmuxSession(const std::vector<std::string>& args, const Options& options) {
  std::random_device random;
  name_ = "quillbox-test-" + std::to_string(random()) + std::to_string(random());

  // The shell around the program compares the terminal modes before and
  // after it and reports the exit status, then stays so that the pane keeps
  // the terminal as the program left it. No core files from the tests that
  // end the program by a crash signal.
  std::string program = "env TERM=tmux-256color";
  for (const auto& [name, value] : options.environment)
    program += " " + ShellQuote(name + "=" + value);
  if (!options.command.empty()) {
    program += " " + options.command;
  } else {
    program += " " + ShellQuote(QUILLBOX_BINARY);
    for (const std::string& arg : args) program += " " + ShellQuote(arg);
  }
  // The shell lives on after a Ctrl-C that was meant for the program.
  const std::string run =
      "trap : INT; ulimit -c 0; before=$(stty -g); " + program +
      "; status=$?; if [ \"$(stty -g)\" = \"$before\" ]; then modes=same; else modes=changed; fi; "
      "echo \"[exit $status, modes $modes]\"";
  const std::string shell = run + "; exec sleep 3600";
  const bool typed = options.interactive_bash || options.job_control;

  // remain-on-exit is set before the pane starts, so even a program that
  // ends at once leaves its screen and status behind.
  std::string start =
      "start-server \\; set-option -g remain-on-exit on \\; new-session -d -s s -x " +
      std::to_string(options.columns) + " -y " + std::to_string(options.rows);
  if (!options.directory.empty()) start += " -c " + ShellQuote(options.directory);
  start += " " + ShellQuote(typed ? "PS1='bash-ready> ' exec bash --norc --noprofile -i" : shell);
  int status = 0;
  const std::string said = Tmux(start, &status);
  if (status != 0) ADD_FAILURE() << "tmux did not start: " << said;
  if (typed) {
    if (!WaitFor("bash-ready> ")) ADD_FAILURE() << "bash did not start";
    // With job control the program is typed alone, as a user starts it:
    // the shell waits for it as its job, stops it and brings it back.
    Type(options.job_control ? program : shell);
    Press("Enter");
  }
}

void TmuxSession::KillServer() { Tmux("kill-server"); }

TmuxSession::~TmuxSession() { Tmux("kill-server"); }

std::string TmuxSession::Tmux(const std::string& arguments, int* status) {
  std::string output;
  const int code = RunCommand("tmux -L " + name_ + " -f /dev/null " + arguments, &output);
  if (status != nullptr) *status = code;
  return output;
}

void TmuxSession::Press(std::string_view key) { Tmux("send-keys -t s " + ShellQuote(key)); }

void TmuxSession::Type(std::string_view text) {
  // tmux takes a final ";" as a command separator.
  std::string literal(text);
  if (!literal.empty() && literal.back() == ';') literal.insert(literal.size() - 1, "\\");
  Tmux("send-keys -t s -l " + ShellQuote(literal));
}

void TmuxSession::Resize(int columns, int rows) {
  Tmux("resize-window -t s -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::string TmuxSession::Modes() {
  std::string tty = Tmux("display -p -t s '#{pane_tty}'");
  while (!tty.empty() && tty.back() == '\n') tty.pop_back();
  std::string modes;
  RunCommand("stty -g < " + ShellQuote(tty), &modes);
  return modes;
}

std::string TmuxSession::Screen() { return Tmux("capture-pane -p -J -t s"); }

std::string TmuxSession::Title() {
  std::string title = Tmux("display -p -t s '#{pane_title}'");
  while (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

std::string TmuxSession::Row(int row) {
  const std::string n = std::to_string(row - 1);
  std::string line = Tmux("capture-pane -p -N -t s -S " + n + " -E " + n);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

std::string TmuxSession::StyledRow(int row) {
  const std::string n = std::to_string(row - 1);
  std::string line = Tmux("capture-pane -p -e -N -t s -S " + n + " -E " + n);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

::testing::AssertionResult TmuxSession::WaitFor(std::string_view text,
                                                std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const std::string screen = Screen();
    if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= until) {
      return ::testing::AssertionFailure() << "\"" << text << "\" did not show; the pane:\n"
                                           << screen;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

::testing::AssertionResult TmuxSession::WaitForEnd(Ending& ending,
                                                   std::chrono::milliseconds deadline) {
  const std::regex report(R"(\[exit (\d+), modes (same|changed)\])");
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const std::string screen = Screen();
    std::smatch found;
    if (std::regex_search(screen, found, report)) {
      ending.status = std::stoi(found[1]);
      ending.modes_restored = found[2] == "same";
      return ::testing::AssertionSuccess();
    }
    if (std::chrono::steady_clock::now() >= until) {
      return ::testing::AssertionFailure() << "the program did not end; the pane:\n" << screen;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

TmuxSession::Cursor TmuxSession::ReadCursor() {
  std::istringstream state(
      Tmux("display -p -t s '#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}'"));
  int x = 0, y = 0, visible = 0, alternate = 0;
  state >> x >> y >> visible >> alternate;
  return Cursor{y + 1, x + 1, visible == 1, alternate == 1};
}

int TmuxSession::ProgramPid() {
  std::istringstream state(Tmux("display -p -t s '#{pane_pid}'"));
  int shell = 0;
  state >> shell;
  // The program is the process below the pane's shell that runs the
  // built binary (with job control there is a subshell between them).
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::canonical(QUILLBOX_BINARY, error);
  std::vector<int> pending = {shell};
  while (!pending.empty()) {
    const int pid = pending.back();
    pending.pop_back();
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    std::ifstream in(task + "/children");
    for (int child = 0; in >> child;) {
      const std::string exe = "/proc/" + std::to_string(child) + "/exe";
      if (std::filesystem::read_symlink(exe, error) == binary) return child;
      pending.push_back(child);
    }
  }
  return 0;
}

}  // namespace qb::testing
