// The command line of the program: GNU-style options and the DOS start-up
// option tail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace qb {

// The exit status of a refused command line.
inline constexpr int kExitUsage = 2;

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kRefuse };
  Action action = Action::kRun;
  // Every argument that is neither an option nor an option's value, joined
  // with blanks.
  std::string tail;
  // The --drive mappings in the order given.
  std::vector<DriveMapping> drives;
  // The --exclude patterns in the order given.
  std::vector<std::string> excludes;
  // --hash: every volume read keeps its files' content hashes.
  bool hash = false;
  bool archives = false;      // --archives
  bool descriptions = false;  // --descriptions
  // kRefuse: why, as one line.
  std::string message;
};

// Reads the arguments after the program's name: --drive L=PATH or
// --drive=L=PATH (repeatable), --exclude PAT (repeatable), --hash, --archives,
// --descriptions, -h or --help,
// -V or --version; "--" ends the options. Any other word beginning with
// "-", a missing value or a malformed mapping refuses the whole line (words
// beginning with "/" are start-up letters), and so does a first word that
// is neither an option nor start-up letters (a mistyped command word).
// --help wins over --version.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The drive mappings of a run: those of the QUILLBOX_DRIVES setting
// ("A=PATH;B=PATH"; empty for none) with the options' laid over them, the
// options winning for their letter; in letter order, a letter given several
// times keeping all its paths in order (a stack of disks). nullopt when the
// setting is malformed.
std::optional<std::vector<DriveMapping>> CombineDrives(std::string_view setting,
                                                       const std::vector<DriveMapping>& options);

// What --help prints.
std::string HelpText();
// What --version prints: "QUILLBOX 2.11".
std::string VersionText();

}  // namespace qb
