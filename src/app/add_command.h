// The add command word: catalogues directories and disk images into an
// index without the screen and without questions, and saves the index
// once at the end.
#pragma once

#include <ostream>
#include <string>

#include "app/program.h"
#include "commands/command_words.h"

namespace qb {

class HostFs;

// Runs add: each source becomes one volume of the index (created when it
// does not exist). A line per volume read goes to out, a line per source
// refused to err. 0 when every source was catalogued, 1 when some were
// refused, 2 when the index cannot be read or saved. environment: PCNAME
// for a new index; free_memory as in StartOptions.
int RunAddCommand(const AddRequest& request, HostFs& host, const std::string& working_directory,
                  const Environment& environment, std::ostream& out, std::ostream& err,
                  std::optional<std::uint64_t> free_memory = std::nullopt);

}  // namespace qb
