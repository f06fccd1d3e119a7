// The members of an archive found by the scan, as files of the volume: an
// archive is read as a directory of the directory that holds it (its
// members under "ARCHIVE.EXT\" and their own folders), an archive among
// its members one level further. Members are listed, never unpacked; only
// a description file inside (FILE_ID.DIZ, DESC.SDI) and an archive among
// the members are read, each within a bound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "catalogue/file_hashes.h"
#include "dos/dos.h"

namespace qb {

// One member as the scan stores it.
struct MemberFile {
  // The "\"-form path of its folder: the archive's directory, the
  // archive's DOS name, then the DOS names of the member's folders.
  std::string directory;
  // Its DOS name (8.3 as stored, else an alias as for host names), its
  // unpacked size and its date (the archive's own where it keeps none),
  // and its host path: the archive's host path, then the member's path.
  DirectoryFile file;
  // Its content hashes, where they were asked for: all three where its
  // bytes could be unpacked whole, else the CRC-32 alone where the archive
  // stores one (ZIP, ARJ).
  std::optional<FileHashes> hashes;
};

struct ArchiveReading {
  // False for a file that is no archive after all (a .gz of one text):
  // nothing else is set.
  bool archive = false;
  std::vector<MemberFile> members;
  // The directories it adds to the volume: the archive itself, the
  // folders inside it and those of the archives among its members.
  int folders = 0;
  // kListed, or the worst of what ended the listing of the archive or of
  // an archive among its members early.
  ArchiveStatus status = ArchiveStatus::kListed;
  // With descriptions asked for: the first lines of the FILE_ID.DIZ (else
  // the DESC.SDI) at the top of the archive, as CleanDescription makes
  // them; "" when there is none.
  std::string description;
};

// Reads a listed archive file (directory: the "\"-form path of the
// directory that holds it) as a directory. A file that
// cannot be opened or read reads as a damaged archive with no members.
// With hash, each member's bytes the readers can unpack are read once,
// within the reading's bounds, for its content hashes.
ArchiveReading ReadArchiveMembers(Dos& dos, const std::string& directory,
                                  const DirectoryFile& archive, bool descriptions,
                                  bool hash = false);

}  // namespace qb
