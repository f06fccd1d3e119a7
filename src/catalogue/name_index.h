// The name index beside an index file (NAME.!NX): the names a search looks
// for, each with the positions of the file records that carry it and where
// each record's host name lies in the companion, so that a search for a
// rare name reads only those records and those lines. The names are kept
// sorted, in blocks each with its own checksum, and a small directory of
// the blocks' first names comes first: a search for names that begin with
// a piece reads the directory and only the blocks that can hold them.
//
// It is never needed for a correct answer: it names the exact index and
// companion bytes it was built from, and a reader that finds it damaged, or
// built for other bytes, simply does without it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"

namespace qb {

inline constexpr std::string_view kNameIndexFirstLine = "QUILLBOX NAME INDEX 5";

// The size a block of names is kept near: the directory and one block are
// about what a search for a rare name reads of a name index.
inline constexpr std::size_t kNameBlockBytes = 8192;

// The name index's file name for an index file name (DOS form): the same
// name with the extension !NX.
std::string NameIndexFileName(std::string_view index_name);

// The form a name (or a piece of one) is kept in: ASCII letters
// upper-cased, then a backslash, TAB and LF written as "\\", "\t", "\n".
// Any text that holds a piece keeps the piece's form too, so a search for
// a piece of printable ASCII finds every name that holds it.
std::string NameIndexKey(std::string_view bytes);

// The name index of records (the header first, then the records of the
// index file in order), whose host paths are names: for each file record
// its DOS name (NAME.EXT, or NAME. without an extension) and the last part
// of its host path. lines tells by position the companion line each host
// name is read from (CompanionLines, as a load of the companion gives
// them; a position beyond it has none); sections, where in the companion
// the sections that load took begin (CompanionOutcome::sections).
// index_hash and companion_hash name the bytes of the index file and of its companion (IndexHash; that
// of no bytes when there is no companion); stamp is what tells those files
// on disk apart without reading them (one line, no TAB needed; may be
// empty). The name lines are cut into blocks of about block_bytes (a line
// longer than that is a block of its own).
std::string FormatNameIndex(std::span<const Record> records, const HostNameTable& names,
                            const CompanionLines& lines, std::span<const std::uint32_t> sections,
                            std::uint64_t index_hash, std::uint64_t companion_hash,
                            std::string_view stamp, std::size_t block_bytes = kNameBlockBytes);
// The same text in four parts, in order (the head: the lines before the
// names and their blocks' directory; the names; their lists; the filter of
// the blocks' trigrams), for a writer that need not join them.
using NameIndexParts = std::array<std::string, 4>;
NameIndexParts FormatNameIndexParts(std::span<const Record> records, const HostNameTable& names,
                                    const CompanionLines& lines,
                                    std::span<const std::uint32_t> sections,
                                    std::uint64_t index_hash, std::uint64_t companion_hash,
                                    std::string_view stamp,
                                    std::size_t block_bytes = kNameBlockBytes);

// One block of name lines, as the directory gives it.
struct NameBlock {
  std::string_view first;    // the key of its first line
  std::uint64_t offset = 0;  // where it begins in the file
  std::uint64_t bytes = 0;
  std::string_view checksum;  // as written (16 hex digits), read with the block
};

// A name index's head read: views into it.
struct NameIndex {
  std::uint64_t index_hash = 0;
  std::uint64_t companion_hash = 0;
  int records = 0;  // records after the header of the index it was built for
  // Where the companion sections that gave names at that load begin
  // (ascending): the only ones that apply while the stamp fits.
  std::vector<std::uint32_t> sections;
  std::string_view stamp;
  std::vector<NameBlock> blocks;   // in the order of their first keys, checked
  std::string_view loaded;         // the file's first bytes as given to the parse
  std::uint64_t names_offset = 0;  // where the blocks begin in the file
  std::uint64_t names_bytes = 0;
  std::uint64_t lists_offset = 0;  // where the lists begin in the file
  std::uint64_t lists_bytes = 0;
  // The filter of the blocks' trigrams after the lists (it ends the file):
  // buckets (none when 0) of bucket_bits bytes, in groups of
  // group_buckets, each group_bytes with its checksum.
  std::uint64_t filter_offset = 0;
  std::uint64_t filter_bytes = 0;
  std::uint64_t buckets = 0;
  std::uint64_t bucket_bits = 0;
  std::uint64_t group_buckets = 0;
  std::uint64_t group_bytes = 0;
};

// How many bytes from the start of a name index its head takes (the lines
// before the names and the directory of their blocks), from a first part
// of it that holds at least its first five lines; nullopt when that part
// is no name index's.
std::optional<std::uint64_t> NameIndexHeadSize(std::string_view start);

// The head (at least NameIndexHeadSize bytes; the names and lists may
// follow) of a name index file of file_size bytes; nullopt when it is
// none, its size is not the one written, or its directory is not the one
// written (its checksum) or out of order. The blocks are checked as they
// are read.
std::optional<NameIndex> ParseNameIndex(std::string_view head, std::uint64_t file_size);
// The lines before the names alone, from a first part of a name index
// that holds them: what a reader that looks up no name needs (the bytes it
// was built for, the companion sections, the stamp); nothing after those
// lines is read or checked. nullopt when they are not a name index's.
std::optional<NameIndex> ParseNameIndexLines(std::string_view start);
// A whole name index text, every block checked as well.
std::optional<NameIndex> ParseNameIndex(std::string_view text);

// What every name a search can match holds, in the key form: prefix at
// its start (may be empty), and piece anywhere (not empty). The blocks a
// search reads are those that can hold names that begin with prefix (with
// no prefix, all of them), less those the filter shows hold none of the
// piece's trigrams.
struct NameIndexQuery {
  std::string prefix;
  std::string piece;
};

// One record that carries a name, and where its host name's line lies in
// the companion (length 0: it has none).
struct NameIndexEntry {
  int position = 0;
  CompanionLine line;
};

// Reads size bytes of the name index file at offset into out; false when
// they cannot all be read.
using NameIndexReader =
    std::function<bool(std::uint64_t offset, std::size_t size, std::string& out)>;

// The records (ascending by position, each once) one of whose names
// begins with the query's prefix and holds its piece, the blocks that can
// hold them and their lists read through read (unless they lie within
// index.loaded; into room when given, kept by the caller from one name
// index to the next); nullopt when a block, a line or a list that may hold
// them is damaged or cannot be read.
std::optional<std::vector<NameIndexEntry>> NameIndexEntries(const NameIndex& index,
                                                            const NameIndexQuery& query,
                                                            const NameIndexReader& read,
                                                            std::string* room = nullptr);

// The same over a whole name index text, as positions.
std::optional<std::vector<int>> NameIndexCandidates(std::string_view text, const NameIndex& index,
                                                    const NameIndexQuery& query);

// The whole text of a name index with stamp in its S line.
std::string RestampedNameIndex(std::string_view text, std::string_view stamp);

// The name index text beside the index file (DOS name); "" when there is
// none or it cannot be read whole.
std::string ReadNameIndexText(Dos& dos, std::string_view index_name);

// True when the index file and its companion on disk are the bytes the
// name index was built from (reads both, parses neither).
bool NameIndexBelongs(Dos& dos, std::string_view index_name, const NameIndex& index);

// Writes the text as the name index of the index file, through a temporary
// file renamed over the old one. False when it could not be written.
bool SaveNameIndex(Dos& dos, std::string_view index_name, std::string_view text);
// The same for a text given in parts, written one after another.
bool SaveNameIndex(Dos& dos, std::string_view index_name, const NameIndexParts& parts);

}  // namespace qb
