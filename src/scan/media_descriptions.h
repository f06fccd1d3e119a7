// The descriptions the media carry for their files: the DESCRIPT.ION and
// FILES.BBS of a directory, and the text that cleans a found description
// into the 48 characters of a record.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"

namespace qb {

// Found text as a description: its lines joined by blanks, control
// characters and box-drawing frames (the CP437 line and block characters,
// lines of nothing but - = _ * + | ~ # .) left out, blanks run together,
// cut to 48 characters.
std::string CleanDescription(std::string_view text);

// The descriptions of a DESCRIPT.ION: one line per file, its name (in
// double quotes where it holds blanks) and the description after a blank;
// what follows a Ctrl-D on a line is other programs' data. Keys are the
// names upper-cased.
std::map<std::string, std::string> ParseDescriptIon(std::string_view text);

// The descriptions of a FILES.BBS: a line that starts with a name gives
// that file's description (a size and a date after the name are passed
// over); the lines after it that start with a blank (and perhaps a | or
// +) continue it. Keys are the names upper-cased.
std::map<std::string, std::string> ParseFilesBbs(std::string_view text);

// The descriptions one directory carries for its files.
class DirectoryDescriptions {
 public:
  // Reads the DESCRIPT.ION and the FILES.BBS among the files of the
  // current directory of the current drive (each up to 256 KB; one that
  // cannot be read gives nothing).
  void Read(Dos& dos, const std::vector<DirectoryFile>& files);
  // The description found for a file, from DESCRIPT.ION first, by its
  // host name and then its DOS name (any case); "" when none.
  std::string For(const DirectoryFile& file) const;

 private:
  std::map<std::string, std::string> descript_ion_;
  std::map<std::string, std::string> files_bbs_;
};

// Up to limit bytes of a listed file (by its host path, as a
// whole-directory reading gives it); nullopt when it cannot be opened or
// read.
std::optional<std::string> ReadSmallFile(Dos& dos, const std::string& host_path, std::size_t limit);

}  // namespace qb
