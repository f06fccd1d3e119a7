// The program's entry: reads the command line and the environment, checks
// the terminal, and runs the program on the real terminal and host.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/program.h"
#include "app/run_ended.h"
#include "console/ncurses_terminal.h"
#include "console/terminal_guard.h"
#include "dos/posix_host_fs.h"

namespace {

// The environment variables the program reads.
constexpr const char* kSettings[] = {"PCNAME", "COMSPEC", "SHELL", "QUILLBOX_PRINTER",
                                     "QUILLBOX_DRIVES"};

qb::Environment ReadEnvironment() {
  qb::Environment environment;
  for (const char* name : kSettings) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

// Runs the program; the terminal is restored before anything is written to
// stderr, whichever way the run ends.
int Run(qb::StartOptions options) {
  std::string failure;
  try {
    qb::NcursesTerminal terminal;
    qb::PosixHostFs host;
    qb::Program program(terminal, host, std::move(options));
    try {
      qb::RunProgram(program);
    } catch (const qb::RunEnded& ended) {
      return ended.exit_code;
    }
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unexpected failure";
  }
  std::cerr << "quillbox: " << failure << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const qb::CommandLine line = qb::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (line.action) {
    case qb::CommandLine::Action::kRefuse:
      std::cerr << line.message << "\n";
      return qb::kExitUsage;
    case qb::CommandLine::Action::kHelp:
      std::cout << qb::HelpText();
      return 0;
    case qb::CommandLine::Action::kVersion:
      std::cout << qb::VersionText() << "\n";
      return 0;
    case qb::CommandLine::Action::kRun:
      break;
  }

  qb::StartOptions options;
  options.tail = line.tail;
  options.environment = ReadEnvironment();
  const auto setting = options.environment.find("QUILLBOX_DRIVES");
  const std::optional<std::vector<qb::DriveMapping>> drives = qb::CombineDrives(
      setting == options.environment.end() ? std::string_view() : setting->second, line.drives);
  if (!drives) {
    std::cerr << "quillbox: malformed QUILLBOX_DRIVES \"" << setting->second
              << "\": use A=PATH;B=PATH\n";
    return qb::kExitUsage;
  }
  options.drives = *drives;
  std::error_code error;
  options.working_directory = std::filesystem::current_path(error).string();
  if (error) {
    std::cerr << "quillbox: cannot read the working directory: " << error.message() << "\n";
    return 1;
  }

  const char* term = std::getenv("TERM");
  const std::string refusal = qb::TerminalRefusal(term ? term : "", 25, 80);
  if (!refusal.empty()) {
    std::cerr << refusal << "\n";
    return 1;
  }
  const int status = Run(std::move(options));
  // A run ended by SIGINT, SIGTERM or SIGHUP has saved and closed in order
  // and restored the terminal; the process still ends of the signal, so
  // that whoever sent it sees how it ended.
  qb::EndProcessOnEndRequest();
  return status;
}
