// Everything one run of the full-screen program knows, shared by its
// screens: the console, the DOS layer, the index, the volume being read,
// the print channel and the run's start-up values. app builds it and hands
// it to the screens; tests build a fresh one per case.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/volume_state.h"
#include "console/console.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "dos/host_fs.h"
#include "report/print_state.h"

namespace qb {

using Environment = std::map<std::string, std::string>;

// What the outside world hands to a run.
struct StartOptions {
  // The DOS start-up option tail: the command-line words that are not
  // GNU-style options, joined with blanks.
  std::string tail;
  Environment environment;
  std::vector<DriveMapping> drives;
  std::string working_directory;
  // Replaces the host's free memory in the capacity rule (tests use it to
  // run a small record table).
  std::optional<std::uint64_t> free_memory;
  // Host names (patterns, --exclude) that every reading leaves out.
  std::vector<std::string> excludes;
  // Every reading keeps its files' content hashes (--hash).
  bool hash = false;
  // Every reading lists archives as directories (--archives), and takes
  // blank descriptions from the medium (--descriptions).
  bool archives = false;
  bool descriptions = false;
};

// Program-wide values fixed at start-up, and the few flags of the spine.
struct AppState {
  char StartDrive = 'C';
  std::string StartDirectory = "\\";
  bool DOption = false;   // the browse shows the control records too
  std::string LimitText;  // RecordCapacity in 5 characters
  // Set when the changes to an index were given up after its save failed:
  // the run then ends with exit status 1, never 0.
  bool WorkLost = false;
};

struct Session {
  // excluded: the host paths every reading leaves out (the matcher of
  // start.excludes, which app builds); empty, none.
  Session(Terminal& terminal, HostFs& host, StartOptions start,
          std::function<bool(std::string_view path)> excluded);

  StartOptions options;
  Console console;
  Dos dos;
  Catalogue index;
  VolumeState volumes;
  PrintState print;
  AppState app;
};

}  // namespace qb
