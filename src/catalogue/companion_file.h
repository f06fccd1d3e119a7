// The companion file on disk: loading it with an index, saving it with an
// index, and reading an index file together with its companion for tools
// that search and show the host names.
//
// The index file stays the source of truth: nothing here ever stops an
// index from loading or asks the user anything. A companion that is
// missing, damaged or older than its index only leaves host names unknown.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"

namespace qb {

// Reads the companion of the index file (DOS name, in the current
// directory) and gives the file records of table positions 1 to
// records_in_use their host names as far as it fits them (ApplyCompanion);
// names is reset to the table's size first. A missing or unreadable
// companion leaves every name unknown; text_hash gets IndexHash of the
// companion bytes read (of none for a missing one). The DOS error is left as the last
// service left it: a companion that cannot be read is no failure.
// With lines, the F line that gave each position its host name or exact
// size (ApplyCompanion).
CompanionOutcome LoadHostNames(Dos& dos, std::string_view index_name, std::span<const Record> table,
                               int records_in_use, HostNameTable& names,
                               std::uint64_t* text_hash = nullptr, CompanionLines* lines = nullptr);

// Writes the companion of the index file for table positions 1 to
// records_in_use, through a temporary file renamed over the old one. False,
// with the DOS error set, when it could not be written; the old companion
// is then whole. Written before the index it describes, whose bytes
// index_hash names (IndexHash): committed holds the records of the index
// file still on disk (its header first; empty for a new index), and the
// sections of the old companion that fit those records but not the new
// ones are carried into the new text (text_hash gets IndexHash of the
// whole text), so that whether the index's own
// save then comes or not, the companion serves the index on disk. lines,
// when given, gets by position the F line a load of the text written
// gives each record's host name or exact size from, as ApplyCompanion
// would; it is left empty when that is not known without applying the
// text (a volume left out while sections were carried, which might fit
// it and give its records names the table does not hold). sections, when
// given, gets where the sections such a load takes begin
// (CompanionOutcome::sections), as far as lines is known. table_hash,
// when given, makes the text name the table's own records 0 to
// records_in_use (index_hash is then not used), whose IndexHash it gets
// once the text was made: taken beside the fingerprints, it costs no pass
// over the table of its own.
bool SaveHostNames(Dos& dos, std::string_view index_name, std::span<const Record> table,
                   int records_in_use, const HostNameTable& names,
                   std::optional<std::uint64_t> index_hash = std::nullopt,
                   std::span<const Record> committed = {}, std::uint64_t* text_hash = nullptr,
                   CompanionLines* lines = nullptr, std::vector<std::uint32_t>* sections = nullptr,
                   std::optional<std::uint64_t>* table_hash = nullptr);

// The records of the index file as it is on disk, its header first (at
// most as many as an index of this program holds); empty when it is
// missing, unreadable or no index.
std::vector<Record> CommittedRecords(Dos& dos, std::string_view index_name);

// One file record of an index file with its host name.
struct IndexedFile {
  int position = 0;  // the record's position in the file; 1 is the first after the header
  Record record{};
  HostName host;  // unknown where the companion does not cover the record
};

enum class IndexReadStatus {
  kRead,
  kNotAnIndex,  // too short for a header, or another header
  kFailed,      // the DOS error tells why (53 when there is no such file)
};

// An index file read whole with its companion.
struct IndexContents {
  IndexReadStatus status = IndexReadStatus::kFailed;
  int dos_error = 0;
  Record header{};
  // Every record after the header, control records included, in file order;
  // host names by the same positions (records[0] is the header).
  std::vector<Record> records;
  HostNameTable names;
  CompanionOutcome companion;
  // IndexHash of the companion's bytes as read (of none when it is
  // missing), when asked for.
  std::uint64_t companion_hash = 0;
  // The content hashes of file records, by the same positions, as far as
  // the hash file fits them.
  HashesByPosition hashes;
  HashFileOutcome hash_file;

  // The file records (marked as files) with their host names, in file order.
  std::vector<IndexedFile> Files() const;
};

// Reads the index file (DOS name, any number of records), its companion
// (unless without host_names: every name is then unknown) and, with_hashes,
// its hash file, without touching the program's record table and without
// showing anything; companion_hash: with the hash of the companion's bytes;
// lines: as LoadHostNames gives them. The DOS error is left as the read
// left it.
IndexContents ReadIndexWithHostNames(Dos& dos, std::string_view index_name, bool with_hashes = true,
                                     bool companion_hash = false, bool host_names = true,
                                     CompanionLines* lines = nullptr);

// A companion larger than this is not one this program wrote, and is read
// as none.
inline constexpr std::int64_t kLargestCompanion = std::int64_t{256} << 20;
// The index files the program writes and reads hold at most this many
// records after the header; a larger file is read up to it.
inline constexpr std::int64_t kMostIndexRecords = 1 << 20;

}  // namespace qb
