// A volume's reading: its label, its totals, the records it had before,
// and how the reading stands.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/host_path_index.h"
#include "catalogue/record_fields.h"

namespace qb {

struct VolumeTotals {
  int files = 0;
  int directories = 0;
  std::uint64_t bytes = 0;
};

// The records a volume had before it is read again, and what the scan
// needs to find them.
struct OldRecords {
  int first = 0;  // table position of the first old record; 0 when none
  int count = 0;
  // The old records and their host names as they stood before they were
  // marked pending, so that a reading that fails can put the volume back
  // exactly.
  std::vector<Record> saved;
  HostNameTable::Saved saved_names;
  // Old records with a host name, found again only by it: the host path
  // below the volume's source -> table position. A file's alias can change
  // between readings (a new host name sorting before it takes the alias)
  // and its directory may be cut, so the record fields cannot tell it.
  HostPathIndex by_host;
  // Old records without a host name (an index from elsewhere), found again
  // by their FileIdentityKey bytes -> the first such table position. The
  // keys view the records in saved.
  std::unordered_map<std::string_view, int> by_identity;
  // FileIdentityKey bytes -> the first table position holding them, for
  // the records this reading appends. The keys view the bytes in the table
  // itself, which a reading never changes in a slot it has taken, so the
  // map is only good until the table is sorted again.
  std::unordered_map<std::string_view, int> appended;
};

struct VolumeState {
  // 12 characters: the 11-character label and a blank, or blanks.
  std::string CurrentVolumeLabel = std::string(12, ' ');
  VolumeTotals totals;
  bool ScanAborted = false;
  bool PromptDescriptions = false;  // for the volume being read
  // --archives: each archive found is also read as a directory, its
  // members as files of the volume.
  bool ReadArchives = false;
  // --descriptions: a file read with a blank description takes the one
  // the medium carries for it (DESCRIPT.ION, FILES.BBS, FILE_ID.DIZ).
  bool TakeDescriptions = false;
  bool Reread = false;  // the volume's label was already in the index
  // A volume that does not fit the table is still walked to its end,
  // storing nothing more, to tell how many records it needed.
  bool CountWhenFull = false;

  OldRecords old;
  // The host directory or image of the drive being read: the source of
  // every file of this reading.
  std::string Source;
  // What identifies the medium being read (Dos::MediumIdentity), set by
  // whoever reads it before the reading; kept as the volume's medium when
  // the reading is done.
  std::string Medium;
  // Position of the first record the current reading appends.
  int FirstNewRecord = 1;
  // The DOS error that stopped the current reading (0: none; a full table
  // stops it with ScanAborted alone).
  int ReadError = 0;

  // Whether readings take the hashes of their files' content (--hash).
  bool HashFiles = false;
  // A file of the current reading whose hashes are still to be taken: no
  // hashes are known of its record as it now stands.
  struct PendingHash {
    std::string host_path;
    std::uint64_t size = 0;
    std::string key;  // HashKey of its record
  };
  std::vector<PendingHash> to_hash;
  // An archive of the current reading with members whose hashes are still
  // to be taken: a member no hashes are known of, or every member of an
  // archive changed since it was hashed.
  struct PendingArchive {
    std::string host_path;
    std::uint64_t size = 0;  // the archive file's
    struct Member {
      std::string inner_path;  // its path inside the archive
      std::string key;         // HashKey of its record
      std::uint64_t size = 0;  // unpacked
      std::optional<std::uint32_t> stored_crc;
      bool readable = false;  // its bytes were offered as it was listed
    };
    std::vector<Member> members;
  };
  std::vector<PendingArchive> archives_to_hash;
};

}  // namespace qb
