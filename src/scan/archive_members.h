// The members of an archive found by the scan, as files of the volume: an
// archive is read as a directory of the directory that holds it (its
// members under "ARCHIVE.EXT\" and their own folders), an archive among
// its members one level further. Members are listed, never unpacked; only
// a description file inside (FILE_ID.DIZ, DESC.SDI) and an archive among
// the members are read, each within a bound. Their content hashes are
// taken apart from the listing, by a second reading of the archive that
// unpacks only the members asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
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
  // Its path inside the top archive ("/"-separated host names; below an
  // archive among the members, that member's path first), as
  // HashArchiveMembers asks for it.
  std::string inner_path;
  // The CRC-32 its archive stores for its bytes (ZIP, ARJ).
  std::optional<std::uint32_t> stored_crc;
  // Whether the reader offered its bytes (not encrypted, of a packing it
  // unpacks, within the bounds so far).
  bool readable = false;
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
// stop (if given) is asked as the archive's bytes are read, a compressed
// stream being unpacked to be listed: true ends the reading, and stopped
// is set.
ArchiveReading ReadArchiveMembers(Dos& dos, const std::string& directory,
                                  const DirectoryFile& archive, bool descriptions,
                                  const std::function<bool()>& stop = {}, bool* stopped = nullptr);

// Hashing the members of one archive file.
struct MemberHashing {
  // The members to hash, by inner_path.
  std::set<std::string> wanted;
  // Told the bytes of each block as it is hashed, and asked between the
  // blocks of the archive read: false stops the reading (stopped is then
  // set and the hashes are dropped).
  std::function<bool(std::uint64_t)> progress;
};

// The hashes of the wanted members of the archive file at host_path (of
// size bytes) that could be unpacked whole, each read once within the
// listing's bounds, by inner_path; members the readers cannot unpack are
// not among them.
std::map<std::string, FileHashes> HashArchiveMembers(Dos& dos, const std::string& host_path,
                                                     std::uint64_t size,
                                                     const MemberHashing& hashing, bool& stopped);

}  // namespace qb
