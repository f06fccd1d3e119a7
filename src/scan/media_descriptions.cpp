/*
 * Turns the description lists found in a directory into lookups by file name. Read loads each list
 * into memory and hands it to its parser, which splits it into lines, takes the name off each
 * entry and passes the rest through CleanDescription. Entries whose cleaned text is empty are
 * dropped, and the first entry for a name wins. Read must run before For, and each Read replaces
 * the lists of the directory before.
 */
#include "scan/media_descriptions.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>

#include "catalogue/record_fields.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr std::size_t kListBytes = 256 * 1024;
constexpr std::string_view kDescriptIon = "DESCRIPT.ION";
constexpr std::string_view kFilesBbs = "FILES.BBS";
constexpr char kCtrlD = '\x04';

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The CP437 shades, lines, corners and blocks of a frame.
bool FrameCharacter(unsigned char c) { return c >= 0xB0 && c <= 0xDF; }

// An empty line passes as well, so blank lines are skipped along with rulers.
bool FrameLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    return Blank(c) || std::string_view("-=_*+|~#.").find(c) != std::string_view::npos;
  });
}

// The lines are views into text, which must outlive them. A newline at the very end adds no empty
// last line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of text (up to a blank), and the text after it.
std::string_view FirstWord(std::string_view& text) {
  // Blanks in front are not skipped: text that starts with one gives an empty word, which is how
  // an indented DESCRIPT.ION line ends up without a name and is passed over.
  std::size_t end = 0;
  while (end < text.size() && !Blank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  // Moves the caller's view past the word, so a caller that only wants to test a word passes a
  // copy.
  text = Trimmed(text.substr(end));
  return word;
}

bool SizeWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == ',' || c == '.' || c == 'K' ||
           c == 'k';
  });
}

bool DateWord(std::string_view word) {
  // The lengths run from "1-1-94" to "12/31/1994"; the separator asked for at the end keeps a
  // plain number such as 19941231 from counting as a date.
  return word.size() >= 6 && word.size() <= 10 &&
         std::isdigit(static_cast<unsigned char>(word.front())) &&
         std::all_of(word.begin(), word.end(),
                     [](char c) {
                       return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '/' ||
                              c == '.';
                     }) &&
         word.find_first_of("-/.") != std::string_view::npos;
}

}  // namespace

std::string CleanDescription(std::string_view text) {
  std::string joined;
  for (std::string_view line : SplitLines(text)) {
    std::string kept;
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      // Replaced by a blank rather than removed, so that words on either side of a frame line do
      // not run together.
      if (byte < 0x20 || byte == 0x7F || FrameCharacter(byte)) {
        kept += ' ';
      } else {
        kept += c;
      }
    }
    // Tested after the replacement, so a row of box-drawing characters, by now all blanks, is
    // dropped too.
    if (FrameLine(kept)) continue;
    for (char c : Trimmed(kept)) {
      if (Blank(c) && (joined.empty() || joined.back() == ' ')) continue;
      joined += Blank(c) ? ' ' : c;
    }
    if (!joined.empty() && joined.back() != ' ') joined += ' ';
    // The text ends in a joining blank here, so 48 characters of text make 49 and stop the loop,
    // while 47 make 48 and leave room for one more from the next line.
    if (joined.size() > static_cast<std::size_t>(fields::Description.width)) break;
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  if (joined.size() > static_cast<std::size_t>(fields::Description.width)) {
    // The cut can fall just after a blank, hence the second trimming.
    joined.resize(static_cast<std::size_t>(fields::Description.width));
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  }
  return joined;
}

std::map<std::string, std::string> ParseDescriptIon(std::string_view text) {
  std::map<std::string, std::string> found;
  for (std::string_view line : SplitLines(text)) {
    // Without a Ctrl-D, find gives npos and the whole line is kept.
    line = line.substr(0, line.find(kCtrlD));
    std::string_view name;
    if (!line.empty() && line.front() == '"') {
      const std::size_t close = line.find('"', 1);
      // A name whose quote is never closed has no certain end, so the line is skipped.
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
      line = line.substr(close + 1);
    } else {
      name = FirstWord(line);
    }
    const std::string description = CleanDescription(Trimmed(line));
    if (name.empty() || description.empty()) continue;
    found.try_emplace(UpperAscii(name), description);
  }
  return found;
}

std::map<std::string, std::string> ParseFilesBbs(std::string_view text) {
  std::map<std::string, std::string> found;
  std::string name;
  std::string description;
  // Stores the open entry, if there is one, and clears it. Continuation lines that follow with no
  // name open are then ignored, such as indented text under a heading.
  auto finish = [&] {
    if (!name.empty()) {
      std::string cleaned = CleanDescription(description);
      if (!cleaned.empty()) found.try_emplace(UpperAscii(name), std::move(cleaned));
    }
    name.clear();
    description.clear();
  };
  for (std::string_view line : SplitLines(text)) {
    if (!line.empty() && Blank(line.front())) {
      // A continuation of the entry above, perhaps marked by | or +.
      std::string_view more = Trimmed(line);
      if (!more.empty() && (more.front() == '|' || more.front() == '+')) more.remove_prefix(1);
      // Joined by a newline, not a blank, so that CleanDescription can still judge each line by
      // itself and drop a ruler inside an entry.
      if (!name.empty()) description += "\n" + std::string(Trimmed(more));
      continue;
    }
    finish();
    std::string_view rest = Trimmed(line);
    // Headings and separators start with something no name starts with.
    if (rest.empty() || std::string_view("-=*;#|").find(rest.front()) != std::string_view::npos) {
      continue;
    }
    name = std::string(FirstWord(rest));
    // probe runs ahead and rest follows only when the word is a size or a date. In "GAME.ZIP
    // 12,345 01-02-94 Fun" rest moves from "12,345 01-02-94 Fun" to "01-02-94 Fun" and then to
    // "Fun"; a date with no size before it is passed over as well.
    std::string_view probe = rest;
    if (SizeWord(FirstWord(probe))) {
      rest = probe;
      probe = rest;
      if (DateWord(FirstWord(probe))) rest = probe;
    } else if (probe = rest; DateWord(FirstWord(probe))) {
      rest = probe;
    }
    description = std::string(rest);
  }
  // The last entry has no later line to close it.
  finish();
  return found;
}

std::optional<std::string> ReadSmallFile(Dos& dos, const std::string& host_path,
                                         std::size_t limit) {
  const int handle = dos.OpenFileForReading(host_path);
  if (handle < 0) return std::nullopt;
  std::string text(limit, '\0');
  std::size_t done = 0;
  bool failed = false;
  // A read may return less than was asked for, so reading goes on from offset done until the limit
  // or the end of the file. A longer file is cut at limit without an error.
  while (done < limit) {
    const std::int64_t got = dos.ReadBytes(
        handle, std::span(reinterpret_cast<std::uint8_t*>(text.data()) + done, limit - done), done);
    if (got < 0) failed = true;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  dos.CloseFile(handle);
  // An error part of the way through drops what was already read, so a caller never gets half a
  // list because of it.
  if (failed) return std::nullopt;
  text.resize(done);
  return text;
}

void DirectoryDescriptions::Read(Dos& dos, const std::vector<DirectoryFile>& files) {
  // Cleared first, so that a directory without lists does not answer with the descriptions of the
  // one read before.
  descript_ion_.clear();
  files_bbs_.clear();
  for (const DirectoryFile& file : files) {
    if (file.link) continue;
    if (file.name == kDescriptIon) {
      if (auto text = ReadSmallFile(dos, file.host_path, kListBytes))
        descript_ion_ = ParseDescriptIon(*text);
    } else if (file.name == kFilesBbs) {
      if (auto text = ReadSmallFile(dos, file.host_path, kListBytes))
        files_bbs_ = ParseFilesBbs(*text);
    }
  }
}

std::string DirectoryDescriptions::For(const DirectoryFile& file) const {
  const std::size_t slash = file.host_path.rfind('/');
  const std::string host_name =
      UpperAscii(slash == std::string::npos ? file.host_path : file.host_path.substr(slash + 1));
  // Both names are tried in DESCRIPT.ION before FILES.BBS is looked at, so a match there by DOS
  // name beats a host name match in FILES.BBS.
  for (const auto* list : {&descript_ion_, &files_bbs_}) {
    for (const std::string& key : {host_name, file.name}) {
      auto it = list->find(key);
      if (it != list->end()) return it->second;
    }
  }
  return {};
}

}  // namespace qb
