/*
 * Turns the start options into a wired-up program: console, DOS layer with its exclusions, and the
 * volume-reading switches.
 */
#include "app/program.h"

#include "commands/name_pattern.h"

namespace qb {

namespace {

// A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> PrinterSetting(const Environment& environment) {
  auto it = environment.find("QUILLBOX_PRINTER");
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// dos reads options because start has been moved from, so options must be declared before it.
Program::Program(Terminal& terminal, HostFs& host, StartOptions start)
    : options(std::move(start)),
      console(terminal),
      dos(host, options.drives, options.working_directory, PrinterSetting(options.environment)) {
  if (!options.excludes.empty()) dos.ExcludeHostPaths(HostPathExclusion(options.excludes));
  volumes.HashFiles = options.hash;
  volumes.ReadArchives = options.archives;
  volumes.TakeDescriptions = options.descriptions;
}

}  // namespace qb
