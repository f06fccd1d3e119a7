// Runs a command word: reads the index files it names, writes its result
// to the output stream and its troubles, one line each, to the error
// stream, and answers the exit status (0 found, 1 nothing found, 2
// trouble). Never touches the terminal's screen.
#pragma once

#include <ostream>
#include <string>

#include "commands/command_words.h"

namespace qb {

class HostFs;

// What a command word runs with.
struct CommandContext {
  HostFs& host;
  std::string working_directory;  // absolute host path
  std::ostream& out;
  std::ostream& err;
};

// Runs find, list or export (add and help are run by their own callers).
int RunFind(const FindRequest& request, CommandContext& context);
int RunList(const ListRequest& request, CommandContext& context);
int RunExport(const ExportRequest& request, CommandContext& context);

}  // namespace qb
