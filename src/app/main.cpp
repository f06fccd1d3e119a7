// The program's entry: reads the command line and the environment, checks
// the terminal, and runs the program on the real terminal and host.
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/run_program.h"
#include "app/start_up.h"
#include "commands/command_words.h"
#include "commands/output_stream.h"
#include "commands/run_command.h"
#include "console/code_page.h"
#include "console/console.h"
#include "console/ncurses_terminal.h"
#include "console/screen.h"
#include "console/terminal_guard.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "screens/printing.h"
#include "screens/run_ended.h"
#include "screens/session.h"

namespace {

// The environment variables the program reads.
constexpr const char* kSettings[] = {
    "PCNAME",          "COMSPEC", "SHELL", "QUILLBOX_PRINTER", "QUILLBOX_PRINT_CHARSET",
    "QUILLBOX_DRIVES", "NO_COLOR"};

qb::Environment ReadEnvironment() {
  qb::Environment environment;
  for (const char* name : kSettings) {
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  return environment;
}

// What the run's last screen says below its title line (the print-file
// notice), as text for the normal screen: the program draws on the
// terminal's alternate screen, which goes when the terminal is restored.
std::string ClosingNotice(const qb::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 2; row <= screen.Rows(); ++row) {
    std::string text = qb::Cp437ToUtf8(screen.RowText(row));
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(std::move(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string notice;
  bool started = false;
  for (const std::string& row : rows) {
    if (!started && row.empty()) continue;
    started = true;
    notice += row + "\n";
  }
  return notice;
}

// Runs the program; the terminal is restored before anything is written to
// stdout or stderr, whichever way the run ends.
int Run(qb::StartOptions options, bool colour) {
  std::string failure;
  std::string notice;
  int status = 1;
  try {
    qb::NcursesTerminal terminal(colour);
    qb::PosixHostFs host;
    // Long readings inside images answer an end request between pieces.
    host.stop_check = [&terminal] { return terminal.EndRequest() != 0; };
    qb::Session session = qb::OpenSession(terminal, host, std::move(options));
    try {
      qb::RunProgram(session);
    } catch (const qb::RunEnded& ended) {
      status = ended.exit_code;
      notice = ClosingNotice(session.console.screen) + qb::PrintFileHostNotice(session);
    }
  } catch (const std::exception& error) {
    failure = error.what();
  } catch (...) {
    failure = "unexpected failure";
  }
  if (!failure.empty()) {
    std::cerr << "quillbox: " << failure << "\n";
    return 1;
  }
  std::cout << notice << std::flush;
  return status;
}

// Runs a command word on the real host, never touching the terminal's
// screen, writing its result to out; answers the exit status.
int RunCommandWord(const std::vector<std::string>& args, qb::PosixHostFs& host, std::ostream& out) {
  const qb::ParsedCommand parsed = qb::ParseCommandWord(args);
  if (!parsed.request) {
    std::cerr << parsed.refusal << "\n";
    return qb::kExitTrouble;
  }
  if (const auto* help = std::get_if<qb::HelpRequest>(&*parsed.request)) {
    out << (help->text.empty() ? qb::HelpText() : help->text);
    return 0;
  }
  std::error_code error;
  const std::string working_directory = std::filesystem::current_path(error).string();
  if (error) {
    std::cerr << "quillbox: cannot read the working directory: " << error.message() << "\n";
    return qb::kExitTrouble;
  }
  qb::CommandContext context(host, working_directory, out, std::cerr);
  if (const auto* find = std::get_if<qb::FindRequest>(&*parsed.request)) {
    return qb::RunFind(*find, context);
  }
  if (const auto* list = std::get_if<qb::ListRequest>(&*parsed.request)) {
    return qb::RunList(*list, context);
  }
  if (const auto* add = std::get_if<qb::AddRequest>(&*parsed.request)) {
    const qb::Environment environment = ReadEnvironment();
    const auto pc_name = environment.find("PCNAME");
    if (pc_name != environment.end()) context.pc_name = pc_name->second;
    context.progress = qb::PosixHostFs::IsTerminal(2);
    // Ctrl-C, SIGTERM or SIGHUP stop the add between two directories with
    // nothing saved; the process then ends of the signal (once the output
    // is out), as its caller expects.
    qb::TerminalGuard guard(qb::TerminalGuard::EndRequestsOnly{});
    context.stop_requested = [] { return qb::EndRequestSignal() != 0; };
    host.stop_check = context.stop_requested;
    return qb::RunAdd(*add, context);
  }
  if (const auto* dups = std::get_if<qb::DupsRequest>(&*parsed.request)) {
    return qb::RunDups(*dups, context);
  }
  if (const auto* unique = std::get_if<qb::UniqueRequest>(&*parsed.request)) {
    return qb::RunUnique(*unique, context);
  }
  if (const auto* verify = std::get_if<qb::VerifyRequest>(&*parsed.request)) {
    return qb::RunVerify(*verify, context);
  }
  if (const auto* dat = std::get_if<qb::DatRequest>(&*parsed.request)) {
    return qb::RunDat(*dat, context);
  }
  if (const auto* plan = std::get_if<qb::PlanRequest>(&*parsed.request)) {
    return qb::RunPlan(*plan, context);
  }
  return qb::RunExport(std::get<qb::ExportRequest>(*parsed.request), context);
}

// A command word with its standard output checked: a write or a close of
// it that fails is exit status 2 with one line on standard error (a reader
// that went away, EPIPE, ends it without a word, as SIGPIPE would).
int RunCommandWordChecked(const std::vector<std::string>& args) {
  qb::PosixHostFs host;
  qb::HostOutputBuffer output(host, 1);
  std::ostream out(&output);
  int status = RunCommandWord(args, host, out);
  const int error = output.Finish();
  if (error != 0) {
    if (error != EPIPE) {
      std::cerr << "quillbox " << args.front()
                << ": cannot write the output: " << std::generic_category().message(error) << "\n";
    }
    status = qb::kExitTrouble;
  }
  qb::EndProcessOnEndRequest();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Without TZ the C library looks at /etc/localtime again for every time it
  // converts (a stat per file of a disk image); naming the same zone file
  // once reads it once, with the same zone, for us and for what we start.
  setenv("TZ", ":/etc/localtime", /*overwrite=*/0);
  qb::PosixHostFs::HoldStandardDescriptors();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && qb::IsCommandWord(args.front())) {
    return RunCommandWordChecked(args);
  }
  const qb::CommandLine line = qb::ParseCommandLine(args);
  switch (line.action) {
    case qb::CommandLine::Action::kRefuse: std::cerr << line.message << "\n"; return qb::kExitUsage;
    case qb::CommandLine::Action::kHelp: std::cout << qb::HelpText(); return 0;
    case qb::CommandLine::Action::kVersion: std::cout << qb::VersionText() << "\n"; return 0;
    case qb::CommandLine::Action::kRun: break;
  }

  qb::StartOptions options;
  options.tail = line.tail;
  options.excludes = line.excludes;
  options.hash = line.hash;
  options.archives = line.archives;
  options.descriptions = line.descriptions;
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
  const std::string refusal = qb::TerminalRefusal(term ? term : "");
  if (!refusal.empty()) {
    std::cerr << refusal << "\n";
    return 1;
  }
  const bool colour = !qb::NoColourAsked(options.tail, options.environment);
  const int status = Run(std::move(options), colour);
  // A run ended by SIGINT, SIGTERM or SIGHUP has saved and closed in order
  // and restored the terminal; the process still ends of the signal, so
  // that whoever sent it sees how it ended.
  qb::EndProcessOnEndRequest();
  return status;
}
