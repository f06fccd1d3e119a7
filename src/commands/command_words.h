// The command words (find, list, export, add, help): which first
// arguments name one, what each word's arguments mean, and each word's
// help. Reading the arguments touches nothing; running a word is
// elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dos/dos.h"

namespace qb {

// The exit statuses of the command words, as grep has them.
inline constexpr int kExitFound = 0;
inline constexpr int kExitNothingFound = 1;
inline constexpr int kExitTrouble = 2;

struct FindRequest {
  std::string pattern;                // UTF-8, as typed
  std::optional<std::string> volume;  // --volume PAT
  std::optional<std::string> ext;     // --ext EXT
  std::vector<std::string> desc;      // every --desc TEXT
  bool json = false;
  std::vector<std::string> indexes;  // none: every index of the directory
  // --regex: pattern is an extended regular expression (any case), searched
  // for in the DOS name and the long host name.
  bool regex = false;
  std::optional<std::uint64_t> limit;  // --limit N: at most N files
  bool count = false;                  // --count: only the number of files
  bool null = false;                   // -0, --null: paths ended by NUL
  // --size: each bound must hold (bytes).
  struct SizeBound {
    enum class Kind { kMore, kLess, kExactly } kind;
    std::uint64_t bytes;
  };
  std::vector<SizeBound> sizes;
  std::optional<DosDate> newer;  // --newer DATE: dated after DATE
  std::optional<DosDate> older;  // --older DATE: dated before DATE
};

// The regular expression of find --regex: extended syntax, any case (of
// ASCII letters). Throws std::regex_error for a malformed one.
std::regex FindRegex(const std::string& pattern);

struct ListRequest {
  bool json = false;
  std::vector<std::string> indexes;
};

enum class ExportFormat { kCsv, kJson, kNcdu };

struct ExportRequest {
  ExportFormat format = ExportFormat::kCsv;
  std::optional<std::string> volume;  // --volume LABEL
  std::string index;
};

struct AddRequest {
  std::vector<std::string> excludes;  // every --exclude PAT
  // --replace: a volume already in the index takes the new reading as it
  // is, in place of the old one, even where it read fewer files.
  bool replace = false;
  bool hash = false;          // --hash: keep the files' content hashes
  bool archives = false;      // --archives: archives read as directories
  bool descriptions = false;  // --descriptions: blank descriptions from the medium
  std::string index;
  std::vector<std::string> sources;  // at least one
  // labels[k]: the --label given for sources[k], "" when none.
  std::vector<std::string> labels;
};

struct DupsRequest {
  bool json = false;
  std::vector<std::string> indexes;  // none: every index of the directory
};

struct UniqueRequest {
  std::string volume;  // a label, case not mattering
  std::vector<std::string> indexes;
};

struct VerifyRequest {
  std::string index;
  std::string source;  // a directory or a disk image
};

struct DatRequest {
  std::string dat;       // the DAT file's host path
  bool missing = false;  // --missing: only what is not held
  std::vector<std::string> indexes;
};

struct PlanRequest {
  std::string pattern;  // as find's
  std::vector<std::string> indexes;
};

// help, help COMMAND, or COMMAND --help: the text to print.
struct HelpRequest {
  std::string text;
};

using CommandRequest =
    std::variant<FindRequest, ListRequest, ExportRequest, AddRequest, DupsRequest, UniqueRequest,
                 VerifyRequest, DatRequest, PlanRequest, HelpRequest>;

// What the arguments ask for: a request, or a refusal with its one-line
// message ("quillbox find: ..."), for exit status 2.
struct ParsedCommand {
  std::optional<CommandRequest> request;
  std::string refusal;
};

// True when the argument names a command word.
bool IsCommandWord(std::string_view arg);
// The one line that refuses a first word that is no command word:
// "quillbox: no command 'fnd' (find, list, export, add, help)".
std::string NoSuchCommand(std::string_view word);

// Reads the arguments of a command word; args[0] is the word. Options may
// come before, between and after the operands; "--opt VALUE" and
// "--opt=VALUE" are the same; "--" ends the options; --help anywhere asks
// for the word's help.
ParsedCommand ParseCommandWord(const std::vector<std::string>& args);

// The help of a command word ("find" ...); "" for a word that is none.
std::string CommandHelp(std::string_view word);
// The lines of the program's --help that list the words.
std::string CommandWordsSummary();

}  // namespace qb
