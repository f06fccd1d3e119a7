// The catalogued files of the indexes a command read, with what tells a
// file's copies apart from other files: its content hashes where add
// --hash kept them, else its long name, size and date. dups, unique and
// plan share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_hashes.h"
#include "commands/entries.h"
#include "commands/run_command.h"

namespace qb {

// One volume of one index file.
struct CataloguedVolume {
  std::string index;  // the index file as messages name it
  std::string label;  // UTF-8, without its padding
  int files = 0;      // its file records
  // How output names it: the label, and the index before it (INDEX:LABEL)
  // when several indexes were read.
  std::string shown;
};

// One file record.
struct CataloguedFile {
  int volume = 0;   // into Catalogued::volumes
  FileEntry entry;  // with its host path where known
  std::optional<FileHashes> hashes;
  // The long name (the host name where known, else NAME.EXT) in lower
  // case, the size and the date: what tells copies without hashes.
  std::string name_key;
};

struct Catalogued {
  std::vector<CataloguedVolume> volumes;  // in index and record order
  std::vector<CataloguedFile> files;      // in index and record order
};

// Every file record of the indexes, with its volume and its hashes.
Catalogued CollectFiles(const std::vector<ReadIndex>& indexes);

// The sets of copies: a number for each file of catalogued.files, the
// same for files that are copies of each other. Files with hashes are
// copies when their SHA-1 and size are the same; a file without hashes is
// a copy of every file of the same name key (long name, size and date),
// with hashes or without: it cannot be told from them. (So a set may hold
// two files of other hashes when a file without hashes has the name key of
// both.)
std::vector<int> CopyGroups(const Catalogued& catalogued);

}  // namespace qb
