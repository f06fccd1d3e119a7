#include "app/run_program.h"

#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/orderly_end.h"
#include "app/record_table.h"
#include "app/start_up.h"
#include "catalogue/catalogue.h"
#include "commands/name_pattern.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "report/print_channel.h"
#include "screens/failure.h"
#include "screens/index_selection.h"
#include "screens/printing.h"
#include "screens/title_line.h"

namespace qb {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The computer's name: the first 8 characters of PCNAME, blank-padded.
std::string PcNameFrom(const Environment& environment) {
  auto it = environment.find("PCNAME");
  std::string name = it == environment.end() ? std::string() : it->second;
  name.resize(8, ' ');
  return name;
}

// Start-up, then the index selection for the rest of the run.
[[noreturn]] void Run(Session& session) {
  Console& console = session.console;
  AppState& app = session.app;

  // The drive and directory current at start-up come back at the end.
  app.StartDrive = static_cast<char>(session.dos.GetCurrentDrive());
  app.StartDirectory = session.dos.GetCurrentDirectory("");
  if (app.StartDirectory.empty()) app.StartDirectory = "\\";
  const std::string tail = Upper(session.options.tail);
  session.index.setup.PcName = PcNameFrom(session.options.environment);

  StartUpFlags flags = ParseStartUpOptions(tail);
  if (NoColourAsked(tail, session.options.environment)) flags.monochrome = true;
  console.colours = ColoursFor(flags);
  app.DOption = flags.d_option;

  CursorOff(console.screen);
  OpenPrintFile(session.dos, session.print);
  CreateRecordTable(session);

  ShowTitleLine(console);
  RunIndexSelection(session);
}

}  // namespace

Session OpenSession(Terminal& terminal, HostFs& host, StartOptions start) {
  std::function<bool(std::string_view path)> excluded;
  if (!start.excludes.empty()) excluded = HostPathExclusion(start.excludes);
  return Session(terminal, host, std::move(start), std::move(excluded));
}

void RunProgram(Session& session) {
  try {
    Run(session);
  } catch (const EndRequested& request) {
    // SIGINT, SIGTERM and SIGHUP end the run as the user's quit does: the
    // key reader that saw the request has unwound everything above the run.
    EndRunOnRequest(session, request.signal_number);
  }
}

}  // namespace qb
