// The content hashes of catalogued files (CRC-32, MD5 and SHA-1): what
// one file's are, the store a run keeps them in, and the hash file that
// keeps them beside the index file.
//
// A file's hashes belong to the file as its record shows it: its volume,
// its path (the host path below the volume's source where it is known,
// else the record's identity fields), and its size and date. A record
// whose size or date changed no longer finds the hashes of its old
// content, so they are never shown for content they were not taken of.
//
// Like the host names, the hash file never stops an index from loading: a
// volume section written for another state of the volume's records, or a
// damaged one, is ignored and its files simply have no hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"

namespace qb {

class Dos;

struct FileHashes {
  std::uint32_t crc32 = 0;
  std::array<std::uint8_t, 16> md5{};
  std::array<std::uint8_t, 20> sha1{};
  // Only the CRC-32 is known (an archive member that was not unpacked,
  // with the CRC-32 its archive stores): md5 and sha1 are unset.
  bool crc_only = false;

  static FileHashes CrcOnly(std::uint32_t crc) {
    FileHashes h;
    h.crc32 = crc;
    h.crc_only = true;
    return h;
  }
  // True when both hold the same content as far as both know it: the
  // CRC-32 alone where either knows no more.
  bool SameContent(const FileHashes& other) const {
    return crc_only || other.crc_only ? crc32 == other.crc32 : *this == other;
  }

  friend bool operator==(const FileHashes&, const FileHashes&) = default;
};

// Lower-case hex digits of the bytes, and the 8 digits of a CRC-32.
std::string HexText(std::span<const std::uint8_t> bytes);
std::string Crc32Text(std::uint32_t crc);
// Reads hex digits (either case) of exactly out.size() bytes; false when
// the text is not that.
bool ParseHex(std::string_view text, std::span<std::uint8_t> out);

// The key a file record's hashes are kept under: its volume label, its
// host path below source where path is known (else its identity fields),
// and its Size and Date fields.
std::string HashKey(const Record& record, std::string_view source, std::string_view path);
inline std::string HashKey(const Record& record, const HostName& name) {
  return HashKey(record, name.source, name.path);
}

// The hashes a run knows, by HashKey. Records move, are sorted and dropped
// freely: a record finds its hashes by what it is, not where it stands.
class HashStore {
 public:
  // A key holds a large size only rounded: the hashes are found only when
  // the exact size given (0: none known) is also the one they were put
  // with, where both are known.
  const FileHashes* Find(std::string_view key, std::uint64_t exact_size = 0) const;
  void Put(std::string key, const FileHashes& hashes, std::uint64_t exact_size = 0);
  void Clear() { by_key_.clear(); }
  bool Empty() const { return by_key_.empty(); }
  std::size_t Size() const { return by_key_.size(); }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  struct Entry {
    FileHashes hashes;
    std::uint64_t exact_size = 0;
  };
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> by_key_;
};

// ---- The hash file ----

// The first line of the hash file, naming the format and its version.
inline constexpr std::string_view kHashFileFirstLine = "QUILLBOX HASHES 1";

// The hash file's name for an index file name (DOS form, any case): the
// same name with the extension !HS.
std::string HashFileName(std::string_view index_name);

// The hash file text for table positions 1 to records_in_use: a section
// for each volume with a file whose hashes the store knows.
std::string FormatHashFile(std::span<const Record> table, int records_in_use,
                           const HostNameTable& names, const HashStore& hashes);

// The hashes of table positions (1 is the first record after the header).
using HashesByPosition = std::unordered_map<int, FileHashes>;

// What reading a hash file against the records achieved.
struct HashFileOutcome {
  int volumes_matched = 0;
  int volumes_dropped = 0;  // stale, damaged, or of no volume of the table
  int files = 0;            // file records that got hashes
  bool readable = false;    // the text began with the known first line
};

// The hashes of the file records of positions 1 to records_in_use as far
// as the hash file text still fits them: a volume section is taken only
// when that volume's records are those it was written for (the same count
// of file records and fingerprint, the one over bytes 1 to 127 of each record
// that version 1 of the host-name companion takes).
HashFileOutcome ApplyHashFile(std::string_view text, std::span<const Record> table,
                              int records_in_use, HashesByPosition& out);

// Puts the hashes of positions into the store under the keys of their
// records and host names.
void StoreHashes(const HashesByPosition& by_position, std::span<const Record> table,
                 const HostNameTable& names, HashStore& store);

// Reads the hash file of the index file (DOS name, in the current
// directory) against the table; a missing, unreadable or oversized file
// gives nothing. The DOS error is left as the last service left it.
HashFileOutcome LoadHashFile(Dos& dos, std::string_view index_name, std::span<const Record> table,
                             int records_in_use, HashesByPosition& out);

// Writes the hash file of the index file through a temporary file renamed
// over the old one; when the store knows no hashes of the table's records,
// an old hash file is removed instead. False, with the DOS error set, when
// it could not be written. Written before the index, as the companion is:
// the sections of the old hash file that fit committed (the records of the
// index on disk, header first) but not the new records are kept in it.
bool SaveHashFile(Dos& dos, std::string_view index_name, std::span<const Record> table,
                  int records_in_use, const HostNameTable& names, const HashStore& hashes,
                  std::span<const Record> committed = {});

}  // namespace qb
