/*
 * Turns the arguments after the program name into one request for a command word, or into a
 * refusal message. A static table gives each word its options and help text; ReadArguments uses it
 * to sort the arguments into option values and operands, and ParseCommandWord then checks the
 * operands and builds the request for that word. Nothing here opens an index or writes output:
 * results and messages go back to the caller as values. The help texts are plain constants that
 * the parser does not consult, so a change to an option has to be made in both the table and the
 * text.
 */
#include "commands/command_words.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <sstream>
#include <utility>

#include "scan/label_rules.h"

namespace qb {

namespace {

// One row of a word's option table. Matching is by whole string, so "--vol" does not stand for
// "--volume".
struct OptionSpec {
  std::string_view name;  // with its "--"
  // Decides whether ReadArguments consumes a value: the text after "=", or else the whole next
  // argument. A flag given with "=" is refused.
  bool takes_value;
  // Left empty it matches nothing, because the short form is looked up only for arguments of two
  // or more characters.
  std::string_view short_name = {};  // with its "-", where it has one
};

// A command word with the options it accepts. Its views point at string literals, so a copy or
// pointer stays usable for the whole run.
struct WordForm {
  std::string_view word;
  std::vector<OptionSpec> options;
  std::string_view help;
};

// Returned unchanged by "find --help", "help find" and CommandHelp. The limits stated here, such
// as the K, M and G units and the date form, are enforced in ParseSizeBound and ParseIsoDate and
// must agree with them.
constexpr std::string_view kFindHelp =
    "Usage: quillbox find [OPTIONS] PATTERN [INDEX...]\n"
    "Writes every catalogued file whose name matches PATTERN, one line each:\n"
    "volume, path on the volume, size, date, description and, where it is\n"
    "known, the long path on the host, separated by tabs; the index file's\n"
    "name comes first when several were searched.\n"
    "\n"
    "PATTERN: * stands for any characters, ? for one; a pattern without them\n"
    "matches the names that begin with it. Case does not matter. The pattern\n"
    "is matched against the DOS name (NAME.EXT) and the long host name.\n"
    "INDEX: an index file (*.!21), or its name without the extension in the\n"
    "current directory; none: every index file of the current directory.\n"
    "\n"
    "  --volume PAT  only volumes whose label matches PAT (as PATTERN)\n"
    "  --ext EXT     only files with this extension (* and ? allowed)\n"
    "  --desc TEXT   only files whose description holds every word of TEXT\n"
    "  --json        one JSON object per line instead\n"
    "  --regex       PATTERN is an extended regular expression (any case),\n"
    "                found anywhere in the DOS name or the long host name\n"
    "  --size +N|-N|N  only files of more than, less than or exactly N bytes\n"
    "                (N may end in K, M or G: 1024, 1024^2, 1024^3); repeatable\n"
    "  --newer DATE  only files dated after DATE (YYYY-MM-DD)\n"
    "  --older DATE  only files dated before DATE\n"
    "  --limit N     at most N files\n"
    "  --count       only the number of matching files\n"
    "  -0, --null    only each file's long host path (else VOLUME:\\PATH),\n"
    "                each ended by a NUL byte, for xargs -0\n"
    "\n"
    "Exit status: 0 when a file matched, 1 when none did, 2 on bad usage or\n"
    "an index that cannot be read.\n";

constexpr std::string_view kListHelp =
    "Usage: quillbox list [--json] [INDEX...]\n"
    "Writes one line per catalogued volume: label, directories, files, bytes\n"
    "used and free bytes, as the volume list shows them; the index file's\n"
    "name comes first, and a tab, when several were read.\n"
    "INDEX as for find; none: every index file of the current directory.\n"
    "\n"
    "  --json  one JSON object per line instead\n"
    "\n"
    "Exit status: 0 when there was a volume, 1 when there was none, 2 on bad\n"
    "usage or an index that cannot be read.\n";

// The three format names are compared in ParseCommandWord, and csv as the default comes from the
// value_or there.
constexpr std::string_view kExportHelp =
    "Usage: quillbox export [--format csv|json|ncdu] [--volume LABEL] INDEX\n"
    "Writes every file of the index (or of one volume) to standard output:\n"
    "  csv   comma-separated values with a header row, UTF-8 (the default)\n"
    "  json  one JSON object per line\n"
    "  ncdu  the export format of ncdu: browse it with \"ncdu -f FILE\"\n"
    "\n"
    "  --volume LABEL  only the volume of this label (case does not matter)\n"
    "\n"
    "Exit status: 0 when a file was written, 1 when there was none, 2 on bad\n"
    "usage or an index that cannot be read.\n";

// The place of --label matters, unlike that of the other options: ParseCommandWord ties it to the
// next SOURCE by counting the operands in front of it.
constexpr std::string_view kAddHelp =
    "Usage: quillbox add [--exclude PAT]... [--replace] [--hash] [--archives]\n"
    "                    [--descriptions] INDEX [--label NAME] SOURCE...\n"
    "Catalogues each SOURCE, a directory or a disk image, as one volume of\n"
    "INDEX (created when it does not exist), without questions: descriptions\n"
    "stay blank. A volume is its label and its medium (the file system's\n"
    "serial or UUID, a CD's creation time and size, else the path). A SOURCE\n"
    "is read under --label NAME when one comes before it, else under the\n"
    "label the index knows its medium by, else its own label; one without a\n"
    "label gets, in automatic labelling, the next label, written to it where\n"
    "it can be, and in manual labelling a label made from its file name. A\n"
    "medium already in the index is read again and keeps its descriptions;\n"
    "another medium whose label a volume of the index has is catalogued\n"
    "under a label of its own (the next automatic label, or the label with\n"
    "_2, _3, ...), and said so on standard error. A reading again that would\n"
    "drop a file with a description, or more than one in ten of the volume's\n"
    "files and more than one (a damaged medium, read errors, a new\n"
    "--exclude), keeps the old records of the files it did not read and says\n"
    "so. The index is saved once, at the end.\n"
    "\n"
    "  --exclude PAT  leave out files and directories whose host name matches\n"
    "                 PAT (* and ?; repeatable), e.g. --exclude node_modules;\n"
    "                 a PAT with a / is a path below the source, e.g.\n"
    "                 --exclude share/man, --exclude '*/cache' (* and ? never\n"
    "                 match a /)\n"
    "  --label NAME   the label of the SOURCE after it (11 characters at most)\n"
    "  --replace      a volume already in the index takes the new reading as\n"
    "                 it is, in place of the old one: the files not read now\n"
    "                 are dropped with their descriptions; another medium of\n"
    "                 the same label is read in place of the volume\n"
    "  --hash         read each file's content once and keep its CRC-32, MD5\n"
    "                 and SHA-1 beside the index (INDEX.!HS); a file read\n"
    "                 again keeps its hashes unless its size or date changed;\n"
    "                 \"N hashed\" counts the files read, \"M CRC-32 only\" the\n"
    "                 archive members kept by their stored CRC-32 alone\n"
    "  --archives     read each archive found (ZIP, ARJ, LZH, ARC, RAR, 7Z, CAB,\n"
    "                 TAR, ...) as a directory too: its members become files\n"
    "                 under ARCHIVE.EXT\\; an archive that cannot be listed whole\n"
    "                 keeps its record and is named on standard error\n"
    "  --descriptions a file without a description takes the one the medium\n"
    "                 carries: DESCRIPT.ION, FILES.BBS, or an archive's\n"
    "                 FILE_ID.DIZ or DESC.SDI\n"
    "\n"
    "Exit status: 0 when every source was catalogued, 1 when some were\n"
    "refused, kept old records of files not read, or could not take their new\n"
    "label, 2 on bad usage, a failed write of the output, or when the index\n"
    "cannot be read or saved.\n";

constexpr std::string_view kDupsHelp =
    "Usage: quillbox dups [--json] [INDEX...]\n"
    "Writes every set of files held more than once, across all the volumes\n"
    "of the indexes: files whose content hashes (add --hash) are the same,\n"
    "and, where a file has no hashes, files of the same long name, size and\n"
    "date. Each set is a line that says how it was matched (\"hash\" or\n"
    "\"name\"), its copies, the size of one, the bytes the copies beyond the\n"
    "first take and the volumes that hold it, then a line per copy: volume\n"
    "and path (and host path where known), after a tab. A last line gives\n"
    "the totals.\n"
    "INDEX as for find; none: every index file of the current directory.\n"
    "\n"
    "  --json  one JSON object per set instead, and one of the totals\n"
    "\n"
    "Exit status: 0 when there was a set, 1 when there was none, 2 on bad\n"
    "usage or an index that cannot be read.\n";

constexpr std::string_view kUniqueHelp =
    "Usage: quillbox unique VOLUME [INDEX...]\n"
    "Writes the files of the volume VOLUME (its label; case does not matter)\n"
    "that no other volume of the indexes holds, as find writes them: what the\n"
    "loss of that volume would cost. A file is held elsewhere when another\n"
    "volume has one of the same hashes or, where either has none, of the\n"
    "same long name, size and date. A last line gives the totals.\n"
    "INDEX as for find; none: every index file of the current directory.\n"
    "\n"
    "Exit status: 0 when there was such a file, 1 when there was none, 2 on\n"
    "bad usage, no volume VOLUME, or an index that cannot be read.\n";

constexpr std::string_view kVerifyHelp =
    "Usage: quillbox verify INDEX SOURCE\n"
    "Reads SOURCE, a directory or a disk image, again and compares it with\n"
    "its volume in INDEX (the volume of SOURCE's label, else the one read\n"
    "from SOURCE's path): a line for each file changed (size, date, or\n"
    "content where the index keeps its hashes), missing or new, and a line\n"
    "of totals; archives are read as directories where the volume's were.\n"
    "The index, and SOURCE, are never changed.\n"
    "\n"
    "Exit status: 0 when SOURCE matches its volume, 1 when it does not, 2 on\n"
    "bad usage, a SOURCE of no volume of INDEX, or one that cannot be read.\n";

constexpr std::string_view kDatHelp =
    "Usage: quillbox dat [--missing] FILE.dat [INDEX...]\n"
    "Reads a DAT file (the Logiqx XML form: games, each with its files'\n"
    "names, sizes, CRC-32, MD5 and SHA-1) and writes, for each game, whether\n"
    "it is complete, partial or missing in the indexes, and where each of\n"
    "its files is held (volume and path). Files are matched by SHA-1, else\n"
    "MD5, else CRC-32 and size, against the hashes kept by add --hash (an\n"
    "archive member known by its CRC-32 alone: by CRC-32 and size). A\n"
    "last line gives the counts. External entities are never loaded; a DAT\n"
    "that is malformed, larger than 128 MB or declares entities is refused.\n"
    "INDEX as for find; none: every index file of the current directory.\n"
    "\n"
    "  --missing  only the games, and the files of partial games, not held\n"
    "\n"
    "Exit status: 0 when a file of the DAT is held (with --missing: when one\n"
    "is not), 1 when none is (with --missing: when all are), 2 on bad usage,\n"
    "a DAT that cannot be read, or an index that cannot be read.\n";

constexpr std::string_view kPlanHelp =
    "Usage: quillbox plan PATTERN [INDEX...]\n"
    "For the files that \"quillbox find PATTERN\" gives, the fewest volumes\n"
    "to fetch that hold them all, by greedy set cover: each step takes the\n"
    "volume that holds the most of the files still wanted (copies counted by\n"
    "hash, else by long name, size and date); of volumes that hold as many,\n"
    "the one with the fewest files in all. Each volume is a line, then the\n"
    "files to take from it, after a tab. A last line gives the totals.\n"
    "PATTERN and INDEX as for find.\n"
    "\n"
    "Exit status: 0 when a file matched, 1 when none did, 2 on bad usage or\n"
    "an index that cannot be read.\n";

// The words are spelled out by hand, as in CommandWordsSummary, so a new word has to be added in
// both places; NoSuchCommand builds its list from the table.
constexpr std::string_view kHelpHelp =
    "Usage: quillbox help [COMMAND]\n"
    "Shows the help of a command word (find, list, export, add, dups, unique,\n"
    "verify, dat, plan), or the program's help.\n";

// The table is built on the first call and stays constant, so pointers to its rows remain valid. A
// word added here also needs its own branch in ParseCommandWord: without one it would fall through
// to the code for add at the end.
const std::vector<WordForm>& Words() {
  // clang-format off
  static const std::vector<WordForm> kWords = {
      {"find",
       {{"--volume", true}, {"--ext", true}, {"--desc", true}, {"--json", false},
        {"--regex", false}, {"--limit", true}, {"--count", false}, {"--null", false, "-0"},
        {"--size", true}, {"--newer", true}, {"--older", true}},
       kFindHelp},
      {"list", {{"--json", false}}, kListHelp},
      {"export", {{"--format", true}, {"--volume", true}}, kExportHelp},
      {"add",
       {{"--exclude", true}, {"--label", true}, {"--replace", false}, {"--hash", false},
        {"--archives", false}, {"--descriptions", false}},
       kAddHelp},
      {"dups", {{"--json", false}}, kDupsHelp},
      {"unique", {}, kUniqueHelp},
      {"verify", {}, kVerifyHelp},
      {"dat", {{"--missing", false}}, kDatHelp},
      {"plan", {}, kPlanHelp},
      {"help", {}, kHelpHelp},
  };
  // clang-format on
  return kWords;
}

// An exact, case-sensitive search: "find" is a word, "Find" is not. Null means the word is
// unknown, and callers test for it before using the row.
const WordForm* FindWord(std::string_view word) {
  for (const WordForm& form : Words()) {
    if (form.word == word) return &form;
  }
  return nullptr;
}

// The arguments of one word, read by its option table.
struct Arguments {
  // A flag is stored with one empty string per use, so an option that was given has a non-empty
  // list once ReadArguments succeeds. Last relies on that, and Has needs no more than the key.
  std::map<std::string, std::vector<std::string>, std::less<>> values;  // option -> values
  // option -> for each of its values, how many operands came before it
  std::map<std::string, std::vector<std::size_t>, std::less<>> operands_before;
  // In the order typed, without the word itself. The first has a special role for several words:
  // the pattern, the volume, the DAT file or the index.
  std::vector<std::string> operands;
  // Kept as a flag so that the remaining arguments are still read; a bad option after --help is
  // therefore still refused.
  bool help = false;
};

// Builds the result for bad usage, with the request left as ParsedCommand sets it up.
// Refused("find", "a PATTERN is needed") gives "quillbox find: a PATTERN is needed (try quillbox
// help find)".
ParsedCommand Refused(std::string_view word, std::string message) {
  ParsedCommand parsed;
  parsed.refusal = "quillbox " + std::string(word) + ": " + std::move(message) +
                   " (try quillbox help " + std::string(word) + ")";
  return parsed;
}

// Reads options and operands; a refusal message, or "" when they are sound.
std::string ReadArguments(const WordForm& form, const std::vector<std::string>& args,
                          Arguments& out) {
  // Set by a bare "--". From then on each argument is an operand, which is how a pattern or file
  // name that begins with "--" can be given.
  bool options_ended = false;
  // Starts at 1 because args[0] is the command word.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Short forms: one dash followed by something other than a dash. An argument that matches no
    // short form of this word is not an error but falls through and becomes an operand, so "find
    // -x" searches for the pattern "-x". A lone "-" is an operand too.
    if (!options_ended && arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      const auto option = std::find_if(form.options.begin(), form.options.end(),
                                       [&](const OptionSpec& o) { return o.short_name == arg; });
      // A short form whose option takes a value is not recognised here and would end up as an
      // operand; the code below reads values for long names alone.
      if (option != form.options.end() && !option->takes_value) {
        // Stored under the long name, so the rest of the parser sees "-0" and "--null" as the same
        // option. No entry goes into operands_before, so the two maps run in parallel only for
        // options used by their long name.
        out.values[std::string(option->name)].emplace_back();
        continue;
      }
    }
    if (options_ended || !arg.starts_with("--")) {
      out.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Splits at the first "=", so a value may itself contain one: "--desc=a=b" has the value
    // "a=b". Without "=", find returns npos and substr takes the whole argument as the name.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    // Handled ahead of the table, so --help works for each word without being listed among its
    // options.
    if (name == "--help") {
      if (equals != std::string::npos) return "option --help takes no value";
      out.help = true;
      continue;
    }
    const auto option = std::find_if(form.options.begin(), form.options.end(),
                                     [&](const OptionSpec& o) { return o.name == name; });
    if (option == form.options.end()) return "unknown option " + name;
    // Creates the entry before the value is known. If the value turns out to be missing, the list
    // stays empty, which does no harm because the caller drops the Arguments on a refusal.
    std::vector<std::string>& values = out.values[name];
    // Pushed together with the value below, so entry k here belongs to value k. ParseCommandWord
    // uses this to find the source that a --label precedes.
    out.operands_before[name].push_back(out.operands.size());
    if (!option->takes_value) {
      if (equals != std::string::npos) return "option " + name + " takes no value";
      values.emplace_back();
    } else if (equals != std::string::npos) {
      // May be empty: "--ext=" stores an empty string rather than failing.
      values.push_back(arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it stands, even when it begins with a dash. That lets
      // "--size -10K" work, but it also means that "--label --hash" reads "--hash" as the label.
      // The increment keeps the loop from reading the value again.
      values.push_back(args[++i]);
    } else {
      return "option " + name + " needs a value";
    }
  }
  return "";
}

// Looks at the key alone, so it holds for flags, whose stored values are empty strings.
bool Has(const Arguments& a, std::string_view name) {
  return a.values.find(name) != a.values.end();
}

// The last value given for an option (the last one wins, as usual).
std::optional<std::string> Last(const Arguments& a, std::string_view name) {
  const auto found = a.values.find(name);
  if (found == a.values.end()) return std::nullopt;
  // The list cannot be empty here, since a successful ReadArguments stores a value with each key.
  // For "--limit 5 --limit 9" this returns "9", and the "5" is not even checked.
  return found->second.back();
}

// For repeatable options: the values in the order typed, or an empty list when the option was not
// given.
std::vector<std::string> All(const Arguments& a, std::string_view name) {
  const auto found = a.values.find(name);
  return found == a.values.end() ? std::vector<std::string>() : found->second;
}

// A whole decimal number of at most 18 digits.
std::optional<std::uint64_t> ParseCount(std::string_view text) {
  // Eighteen digits give at most 10^18 - 1, which fits in 64 bits, so the loop needs no overflow
  // check. Leading zeros count towards the limit.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    // Refuses signs and spaces as well, which ParseSizeBound and ParseIsoDate depend on: "+-5" and
    // "2024-+1-05" both fail here.
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// "+N" more than N bytes, "-N" less, "N" exactly; N may end in K, M or G
// (1024, 1024^2, 1024^3; either case).
std::optional<FindRequest::SizeBound> ParseSizeBound(std::string_view text) {
  using Kind = FindRequest::SizeBound::Kind;
  // "+10K" sets kMore and leaves "10K"; the K sets the unit to 1024 and leaves "10"; the result is
  // more than 10240 bytes. The sign has to go first, because ParseCount accepts digits alone.
  Kind kind = Kind::kExactly;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    kind = text[0] == '+' ? Kind::kMore : Kind::kLess;
    text.remove_prefix(1);
  }
  std::uint64_t unit = 1;
  if (!text.empty()) {
    switch (text.back()) {
      // clang-format off
      case 'k': case 'K': unit = 1024; break;
      case 'm': case 'M': unit = 1024 * 1024; break;
      case 'g': case 'G': unit = 1024 * 1024 * 1024; break;
      // clang-format on
      default: break;
    }
    // A unit letter without digits, such as "K", leaves an empty text, which ParseCount refuses.
    if (unit != 1) text.remove_suffix(1);
  }
  std::optional<std::uint64_t> n = ParseCount(text);
  // Dividing instead of multiplying tests for overflow without causing it. Eighteen digits fit in
  // 64 bits on their own, but with G the largest N is 17179869183.
  if (!n || *n > UINT64_MAX / unit) return std::nullopt;
  return FindRequest::SizeBound{kind, *n * unit};
}

// YYYY-MM-DD, a real day from 1980 on.
std::optional<DosDate> ParseIsoDate(std::string_view text) {
  // The fixed length and dash positions make the substr calls below valid and demand leading
  // zeros: "2024-1-5" is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::optional<std::uint64_t> year = ParseCount(text.substr(0, 4));
  const std::optional<std::uint64_t> month = ParseCount(text.substr(5, 2));
  const std::optional<std::uint64_t> day = ParseCount(text.substr(8, 2));
  // The month must be known to lie in 1 to 12 before it is used as an index into kDays.
  if (!year || !month || !day || *year < 1980 || *month < 1 || *month > 12 || *day < 1) {
    return std::nullopt;
  }
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  // The table gives February 29 days, and this cuts it to 28 outside leap years. 2024-02-29 passes
  // and 2023-02-29 is refused; 2000 is a leap year, 2100 is not.
  const std::uint64_t days = *month == 2 && !leap ? 28 : kDays[*month - 1];
  if (*day > days) return std::nullopt;
  return DosDate{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

// The counterpart of Refused: wraps a finished request and leaves the refusal as ParsedCommand
// sets it up.
ParsedCommand Request(CommandRequest request) {
  ParsedCommand parsed;
  parsed.request = std::move(request);
  return parsed;
}

}  // namespace

// Compiles a POSIX extended expression that ignores case and keeps no submatches, so callers can
// ask whether it matched but not what a group held. Throws std::regex_error on a malformed
// pattern.
std::regex FindRegex(const std::string& pattern) {
  return std::regex(pattern, std::regex::extended | std::regex::icase | std::regex::nosubs);
}

// Tells a command word from another argument by the same exact match that ParseCommandWord uses,
// so the two agree on what counts as a word.
bool IsCommandWord(std::string_view arg) { return FindWord(arg) != nullptr; }

// The steps run in a fixed order: find the word, read its arguments, answer --help, then check and
// convert what that word needs. The first problem found is the one reported, and no partly filled
// request is returned.
ParsedCommand ParseCommandWord(const std::vector<std::string>& args) {
  const WordForm* form = args.empty() ? nullptr : FindWord(args[0]);
  if (form == nullptr) return Refused(args.empty() ? "" : args[0], "not a command word");
  Arguments a;
  if (std::string trouble = ReadArguments(*form, args, a); !trouble.empty()) {
    return Refused(form->word, std::move(trouble));
  }
  // Comes before the operand checks, so "find --help" shows the help instead of asking for a
  // PATTERN. It comes after ReadArguments, so an unknown option beside it is still refused.
  if (a.help) return Request(HelpRequest{std::string(form->help)});
  std::vector<std::string>& operands = a.operands;

  if (form->word == "help") {
    if (operands.size() > 1) return Refused(form->word, "one command at most");
    if (operands.empty()) return Request(HelpRequest{""});
    const WordForm* asked = FindWord(operands[0]);
    if (asked == nullptr) return Refused(form->word, "no command \"" + operands[0] + "\"");
    return Request(HelpRequest{std::string(asked->help)});
  }
  if (form->word == "find") {
    if (operands.empty()) return Refused(form->word, "a PATTERN is needed");
    FindRequest find;
    find.pattern = operands[0];
    find.volume = Last(a, "--volume");
    find.ext = Last(a, "--ext");
    find.desc = All(a, "--desc");
    find.json = Has(a, "--json");
    find.regex = Has(a, "--regex");
    if (find.regex) {
      try {
        // Compiled just to see whether it throws; the result is dropped and the request carries
        // the pattern as text. A bad expression is thus reported as bad usage before a search
        // starts.
        FindRegex(find.pattern);
      } catch (const std::regex_error& e) {
        return Refused(form->word, "--regex: not a regular expression: " + find.pattern);
      }
    }
    find.count = Has(a, "--count");
    find.null = Has(a, "--null");
    // Each of the three sets the form of the output, so two together are refused rather than one
    // silently winning. Repeating the same one is accepted, since Has counts it once.
    if (int(find.json) + int(find.count) + int(find.null) > 1) {
      return Refused(form->word, "--json, --count and --null exclude each other");
    }
    if (std::optional<std::string> limit = Last(a, "--limit")) {
      std::optional<std::uint64_t> n = ParseCount(*limit);
      if (!n || *n == 0) return Refused(form->word, "--limit needs a whole number above 0");
      find.limit = n;
    }
    // Each --size is converted and kept, so "--size +1K --size -1M" yields two bounds. The first
    // one that cannot be read refuses the command.
    for (const std::string& size : All(a, "--size")) {
      std::optional<FindRequest::SizeBound> bound = ParseSizeBound(size);
      if (!bound) return Refused(form->word, "--size needs +N, -N or N (bytes, or with K, M or G)");
      find.sizes.push_back(*bound);
    }
    // Pairs each option name with the address of the field it fills, so both dates share one
    // check. An option that was not given leaves its field untouched.
    for (auto [option, date] :
         {std::pair{"--newer", &find.newer}, std::pair{"--older", &find.older}}) {
      if (std::optional<std::string> text = Last(a, option)) {
        *date = ParseIsoDate(*text);
        if (!*date) return Refused(form->word, std::string(option) + " needs a date YYYY-MM-DD");
      }
    }
    // Operands after the pattern are index names. With none the list is empty, the case that the
    // help text describes as every index file of the current directory.
    find.indexes.assign(operands.begin() + 1, operands.end());
    return Request(std::move(find));
  }
  if (form->word == "list") {
    // The operands are moved out of the Arguments, so they must not be read again after this; the
    // branch returns at once.
    return Request(ListRequest{Has(a, "--json"), std::move(operands)});
  }
  if (form->word == "dups") return Request(DupsRequest{Has(a, "--json"), std::move(operands)});
  if (form->word == "unique") {
    if (operands.empty()) return Refused(form->word, "a VOLUME is needed");
    UniqueRequest unique;
    unique.volume = operands[0];
    unique.indexes.assign(operands.begin() + 1, operands.end());
    return Request(std::move(unique));
  }
  if (form->word == "verify") {
    // Checked for exactly two, so a second SOURCE is refused rather than ignored.
    if (operands.size() != 2) return Refused(form->word, "an INDEX and a SOURCE are needed");
    return Request(VerifyRequest{operands[0], operands[1]});
  }
  if (form->word == "dat") {
    if (operands.empty()) return Refused(form->word, "a DAT file is needed");
    DatRequest dat;
    dat.dat = operands[0];
    dat.missing = Has(a, "--missing");
    dat.indexes.assign(operands.begin() + 1, operands.end());
    return Request(std::move(dat));
  }
  if (form->word == "plan") {
    if (operands.empty()) return Refused(form->word, "a PATTERN is needed");
    PlanRequest plan;
    plan.pattern = operands[0];
    plan.indexes.assign(operands.begin() + 1, operands.end());
    return Request(std::move(plan));
  }
  if (form->word == "export") {
    // Unlike find or list, export takes no default index and no second one.
    if (operands.size() != 1) return Refused(form->word, "exactly one INDEX is needed");
    ExportRequest request;
    request.index = operands[0];
    request.volume = Last(a, "--volume");
    // Format names are compared exactly, so "CSV" is refused, and so is the empty value of
    // "--format=".
    const std::string format = Last(a, "--format").value_or("csv");
    if (format == "csv") {
      request.format = ExportFormat::kCsv;
    } else if (format == "json") {
      request.format = ExportFormat::kJson;
    } else if (format == "ncdu") {
      request.format = ExportFormat::kNcdu;
    } else {
      return Refused(form->word, "unknown format \"" + format + "\": use csv, json or ncdu");
    }
    return Request(std::move(request));
  }
  // add
  if (operands.size() < 2)
    return Refused(form->word, "an INDEX and at least one SOURCE are needed");
  AddRequest add;
  add.excludes = All(a, "--exclude");
  for (const std::string& pattern : add.excludes) {
    // An empty pattern can arrive through "--exclude=" or an empty quoted argument.
    if (pattern.empty()) return Refused(form->word, "an empty --exclude pattern");
  }
  add.replace = Has(a, "--replace");
  add.hash = Has(a, "--hash");
  add.archives = Has(a, "--archives");
  add.descriptions = Has(a, "--descriptions");
  add.index = operands[0];
  // Everything after INDEX is a source. The labels list is given the same length below, so
  // labels[i] belongs to sources[i], and an empty string there means that no label was given.
  add.sources.assign(operands.begin() + 1, operands.end());
  // Each --label names the source that follows it.
  add.labels.assign(add.sources.size(), std::string());
  const std::vector<std::string> labels = All(a, "--label");
  for (std::size_t k = 0; k < labels.size(); ++k) {
    // The number of operands typed before this --label, INDEX included. In "add IDX A --label X B"
    // it is 2, so the label goes to labels[1], the entry of B, the second source.
    const std::size_t before = a.operands_before["--label"][k];
    // Zero means that --label stands before INDEX; a number above the source count means that it
    // stands after the last source. Either way there is no entry to fill, and the index before - 1
    // would be out of range.
    if (before < 1 || before > add.sources.size()) {
      return Refused(form->word, "--label " + labels[k] + " names no SOURCE after it");
    }
    std::string& label = add.labels[before - 1];
    // Two labels with no operand between them have the same count and so reach the same entry.
    if (!label.empty()) return Refused(form->word, "two labels for one SOURCE");
    // Checked as typed: a character DOS refuses, or more than 11.
    const TypedLabel typed = JudgeTypedLabel(labels[k], std::string(kVolumeLabelLength, ' '));
    // The length is compared separately from the verdict and counts bytes, so a character that
    // takes several bytes in UTF-8 uses up more than one of the places.
    if (labels[k].size() > static_cast<std::size_t>(kDosLabelLength) ||
        typed.verdict != TypedLabelVerdict::kTaken) {
      return Refused(form->word, "--label \"" + labels[k] +
                                     "\": a label is 1 to 11 characters, none of "
                                     "* ? . , ; : + = < > [ ] / \\ | \"");
    }
    label = labels[k];
  }
  return Request(std::move(add));
}

// Lists the words in table order, joined by commas, so a new table row shows up here without
// further change. The message is returned, not printed.
std::string NoSuchCommand(std::string_view word) {
  std::string words;
  for (const WordForm& form : Words()) {
    if (!words.empty()) words += ", ";
    words += form.word;
  }
  return "quillbox: no command '" + std::string(word) + "' (" + words + ")";
}

// An unknown word gives an empty string rather than an error, so callers that need to tell the
// difference can ask IsCommandWord first.
std::string CommandHelp(std::string_view word) {
  const WordForm* form = FindWord(word);
  return form == nullptr ? "" : std::string(form->help);
}

// Written by hand, not built from the table: a new word or a changed operand list has to be
// entered here as well.
std::string CommandWordsSummary() {
  return "Commands (no screen; output on standard output; see quillbox help COMMAND):\n"
         "  quillbox find [OPTIONS] PATTERN [INDEX...]   search the catalogues\n"
         "  quillbox list [--json] [INDEX...]            list the volumes\n"
         "  quillbox export [OPTIONS] INDEX              write an index as CSV, JSON or\n"
         "                                               for ncdu\n"
         "  quillbox add [OPTIONS] INDEX SOURCE...       catalogue directories and disk\n"
         "                                               images\n"
         "  quillbox dups [--json] [INDEX...]            files held more than once\n"
         "  quillbox unique VOLUME [INDEX...]            files no other volume holds\n"
         "  quillbox verify INDEX SOURCE                 compare a medium with its volume\n"
         "  quillbox dat [--missing] FILE.dat [INDEX...] a collection list against the\n"
         "                                               catalogues\n"
         "  quillbox plan PATTERN [INDEX...]             the fewest volumes holding the\n"
         "                                               files find gives\n";
}

}  // namespace qb
