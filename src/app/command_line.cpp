/*
 * Turns the program's argument words into one CommandLine and builds the texts for help and
 * version. ParseCommandLine goes through the words once, from left to right, and the first bad one
 * ends the parsing with a refusal that carries its message. Words that are not options are
 * collected unjudged in the tail, so start-up letters are not checked here. CombineDrives is a
 * separate step that merges a drive setting with a list of mappings like the one --drive fills,
 * and it can fail on its own. Nothing here prints, exits or keeps state between calls.
 */
#include "app/command_line.h"

#include <cctype>
#include <cstddef>
#include <map>
#include <utility>

#include "commands/command_words.h"

namespace qb {

namespace {

// The parser also uses the length of this name to cut the value out of the joined form, so the
// "--drive=" it tests for must stay this name plus one "=".
constexpr std::string_view kDriveOption = "--drive";
constexpr std::string_view kExcludeOption = "--exclude";

// Must be kept in step with the branches of ParseCommandLine and with the precedence in
// CombineDrives. It ends in a newline, which HelpText relies on for its blank line.
constexpr std::string_view kHelp =
    "Usage: quillbox [--drive L=PATH]... [--exclude PAT]... [--hash] [--archives]\n"
    "                [--descriptions] [/M] [/1] [/2] [/D]\n"
    "Catalogues the files of diskettes and drives in index files (*.!21) of the\n"
    "current directory.\n"
    "\n"
    "Options:\n"
    "  --drive L=PATH   map the drive letter L (A-Z) to the host directory or disk\n"
    "                   image PATH; repeatable; --drive=L=PATH works as well\n"
    "  --exclude PAT    leave out of every volume read the files and directories\n"
    "                   whose host name matches PAT (* and ?; repeatable), e.g.\n"
    "                   --exclude node_modules --exclude .git; a PAT with a /\n"
    "                   is a path below the volume's root: --exclude share/man,\n"
    "                   --exclude '*/cache' (* and ? never match a /)\n"
    "  --hash           read each file's content once and keep its CRC-32, MD5 and\n"
    "                   SHA-1 beside the index (NAME.!HS); ESC stops the hashing\n"
    "                   and leaves the volume as it was\n"
    "  --archives       read each archive found on a volume (ZIP, ARJ, LZH, ARC,\n"
    "                   RAR, 7Z, CAB, TAR, ...) as a directory too: its members\n"
    "                   are files under ARCHIVE.EXT\\ (an archive in an archive\n"
    "                   one level more); nothing is unpacked\n"
    "  --descriptions   a file without a description takes the one the medium\n"
    "                   carries: its directory's DESCRIPT.ION or FILES.BBS, or\n"
    "                   the FILE_ID.DIZ or DESC.SDI inside an archive\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n"
    "\n"
    "Start-up letters, after a \"/\", in either case, together or apart (/M1D, /m /1):\n"
    "  M   monochrome colours\n"
    "  1   first alternative colour scheme\n"
    "  2   second alternative colour scheme (replaces 1)\n"
    "      M with 1 or 2: reversed monochrome\n"
    "  D   the browse screen shows the control records of the volumes too\n"
    "\n"
    "Drives:\n"
    "  A: and B: always exist. Unmapped they answer \"Drive not ready\", like a\n"
    "  drive with no disk in it, and so does a drive mapped to a directory that\n"
    "  does not exist (media not inserted or not mounted).\n"
    "  The host root / is the first unmapped letter from C: on. The program\n"
    "  starts on the drive that holds the working directory.\n"
    "  A disk image (FAT, ISO 9660, ext, NTFS, ...; a regular file or a block\n"
    "  device) is read without mounting; IMAGE#N reads its partition N.\n"
    "  A letter mapped several times, or to a PATH with * or ? in its last part\n"
    "  (quoted: --drive 'A=floppies/*.img'), is a stack of disks: each ENTER at\n"
    "  \"Place disk in drive A:\" puts the next one in, in name order.\n"
    "\n"
    "Environment:\n"
    "  QUILLBOX_DRIVES   drive mappings \"A=PATH;B=PATH\"; --drive wins for its letter\n"
    "  QUILLBOX_PRINTER  the printer: \"|COMMAND\" pipes to a command, anything else\n"
    "                    is a file or device appended to; unset: \"|lp -o raw\" when\n"
    "                    lp is on the PATH, else no printer\n"
    "  QUILLBOX_PRINT_CHARSET  UTF-8: the print file in UTF-8, with long file\n"
    "                    names; else code page 437 (the printer always is)\n"
    "  PCNAME            the name of this computer (8 characters), kept in the\n"
    "                    index files\n"
    "  COMSPEC, SHELL    the command interpreter of Shell to DOS (else /bin/sh)\n"
    "  NO_COLOR          set and not empty: the monochrome scheme, drawn without\n"
    "                    colour, unless /1 or /2 is given\n";

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 may be.
char UpperLetter(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// Starts from a fresh CommandLine, so options read before the bad word are dropped from the
// result.
CommandLine Refuse(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::kRefuse;
  line.message = "quillbox: " + std::move(message) + " (try --help)";
  return line;
}

}  // namespace

// Refusals return from inside the loop, while help and version are only noted, so "--help --bogus"
// is refused rather than answered with the help.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool help = false;
  bool version = false;
  bool options_ended = false;
  // Joins words with one space and none in front: "/m" and "/1" become "/m /1".
  auto add_to_tail = [&line](const std::string& word) {
    if (!line.tail.empty()) line.tail += ' ';
    line.tail += word;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i == 0 && !arg.starts_with("-") && !arg.starts_with("/")) {
      // A first word that is neither an option nor start-up letters is a
      // mistyped command word, not something to start the screen on.
      CommandLine refused;
      refused.action = CommandLine::Action::kRefuse;
      // The text is taken as NoSuchCommand gives it, without the prefix and the hint that Refuse
      // adds.
      refused.message = NoSuchCommand(arg);
      return refused;
    }
    // Start-up letters such as "/M1D" come through here, as does every word after "--", even one
    // that begins with "-".
    if (options_ended || !arg.starts_with("-")) {
      add_to_tail(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version" || arg == "-V") {
      version = true;
    } else if (arg == kDriveOption || arg.starts_with("--drive=")) {
      std::string value;
      if (arg == kDriveOption) {
        // Checked before the index moves on, so that ++i never reads past the last word. The next
        // word is taken as the value whatever it looks like, even "--hash".
        if (i + 1 == args.size()) return Refuse("option --drive needs a value L=PATH");
        value = args[++i];
      } else {
        // Skips the name and its "=": "--drive=A=/x" loses 8 characters and leaves "A=/x".
        value = arg.substr(kDriveOption.size() + 1);
      }
      std::optional<DriveMapping> mapping = ParseDriveMapping(value);
      if (!mapping) return Refuse("malformed drive mapping \"" + value + "\": use L=PATH");
      line.drives.push_back(*mapping);
    } else if (arg == kExcludeOption || arg.starts_with("--exclude=")) {
      std::string value;
      if (arg == kExcludeOption) {
        if (i + 1 == args.size()) return Refuse("option --exclude needs a pattern");
        value = args[++i];
      } else {
        value = arg.substr(kExcludeOption.size() + 1);
      }
      // Catches both "--exclude=" and an empty word after --exclude.
      if (value.empty()) return Refuse("an empty --exclude pattern");
      line.excludes.push_back(value);
    } else if (arg == "--hash") {
      line.hash = true;
    } else if (arg == "--archives") {
      line.archives = true;
    } else if (arg == "--descriptions") {
      line.descriptions = true;
    } else if (!arg.starts_with("--")) {
      // Start-up letters go after a "/"; a word after one "-" is taken for
      // a mistyped option rather than started on.
      return Refuse("unknown option " + arg);
    } else {
      // Without a "=" find gives npos and the whole word is the name; "--foo=1" is reported as
      // "--foo". "--help=x" gets this far because the test above wants an exact match.
      const std::string name = arg.substr(0, arg.find('='));
      if (name == "--help" || name == "--version")
        return Refuse("option " + name + " takes no value");
      return Refuse("unknown option " + name);
    }
  }
  // Help wins when both were asked for. With neither, the action keeps its default.
  if (help) {
    line.action = CommandLine::Action::kHelp;
  } else if (version) {
    line.action = CommandLine::Action::kVersion;
  }
  return line;
}

// Gives nullopt only when a non-empty setting cannot be parsed. The result is sorted by letter,
// with the paths of one letter side by side in the order given.
std::optional<std::vector<DriveMapping>> CombineDrives(std::string_view setting,
                                                       const std::vector<DriveMapping>& options) {
  // A letter given several times keeps every path, in order: a stack of
  // disks for that drive.
  std::map<char, std::vector<std::string>> by_letter;
  if (!setting.empty()) {
    std::optional<std::vector<DriveMapping>> listed = ParseDriveList(setting);
    if (!listed) return std::nullopt;
    for (const DriveMapping& mapping : *listed) {
      by_letter[UpperLetter(mapping.letter)].push_back(mapping.path);
    }
  }
  // Gathered apart from the setting, so that repeated options for a letter stack up with each
  // other and not on top of the setting's paths.
  std::map<char, std::vector<std::string>> from_options;
  for (const DriveMapping& mapping : options) {
    from_options[UpperLetter(mapping.letter)].push_back(mapping.path);
  }
  // Replaces the letter's whole list. With a setting of "A=x;A=y;B=z" and an option A=w, A keeps
  // only w and B keeps z.
  for (auto& [letter, paths] : from_options) by_letter[letter] = std::move(paths);
  std::vector<DriveMapping> drives;
  for (const auto& [letter, paths] : by_letter) {
    for (const std::string& path : paths) drives.push_back({letter, path});
  }
  return drives;
}

std::string HelpText() { return std::string(kHelp) + "\n" + CommandWordsSummary(); }

std::string VersionText() { return "QUILLBOX 2.11"; }

}  // namespace qb
