// The host name of every file record: where the file lives on the host (its
// full host path) and where its volume was read from (the host directory or
// image its drive was mapped to). The records keep only 8.3 names and cut
// directories; these names tell files apart when a volume is read again,
// and let other tools search and show the real names.
//
// A HostNameTable runs beside the record table, position for position:
// whatever moves, copies or drops a record does the same to its host name.
// The companion file stores the table beside the index file; its text form
// and its matching against the records live here too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/record_fields.h"

namespace qb {

// Where one file record's file lives. Both texts are host bytes (UTF-8 as
// the host has them); empty when unknown.
struct HostName {
  std::string source;  // the volume's source at its reading
  std::string path;    // the file's full host path
  bool Known() const { return !path.empty(); }
};

// What a volume was read from at its last reading: the source of its drive
// and what identifies the medium (Dos::MediumIdentity). Empty when unknown.
struct VolumeMedium {
  std::string source;
  std::string identity;
};

// Hashes texts so that a map keyed by strings is searched by views.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};

// Host names by table position; position 0 (the header) and control records
// never hold one. Beside them, each volume's medium by its label.
class HostNameTable {
  // A path is kept as its directory (the part before the last "/",
  // shared by every file of that directory) and its last part, whose bytes
  // lie in names_: thousands of files in long-named directories then cost
  // little more than their own names.
  struct Entry {
    std::uint32_t source = 0;     // into sources_; 0 is the unknown source ""
    std::uint32_t directory = 0;  // into directories_; 0: unknown, or a path without "/"
    std::uint32_t name_offset = 0;
    std::uint32_t name_length = 0;
    bool Known() const { return directory != 0 || name_length != 0; }
  };

 public:
  // Makes the table hold positions 0 to size - 1, every one unknown. The
  // room for names is taken only as names are set: an index from
  // elsewhere, or a large table mostly empty, costs nothing.
  void Reset(std::size_t size);
  std::size_t Size() const { return std::max(size_, entries_.size()); }

  // The host path and the source at position i ("" when unknown or outside
  // the table).
  std::string Path(int i) const;
  const std::string& Source(int i) const;
  HostName At(int i) const { return HostName{Source(i), Path(i)}; }
  bool Known(int i) const;
  // The bytes of every known host path together (at most one more each).
  std::size_t PathBytes() const;
  // Appends the host path at position i to out (nothing when unknown), so
  // that many paths can be laid out in one buffer.
  void AppendPath(int i, std::string& out) const;
  // The parts of the host name at position i, viewing the table (good
  // until it changes): the path is directory + "/" + name, or the name
  // alone for a path without a "/". Files of one directory view the same
  // directory bytes.
  struct Parts {
    std::string_view source;
    std::string_view directory;
    bool has_directory = false;
    std::string_view name;
  };
  Parts PartsOf(int i) const;

  // Gives position i the host name (growing the table when needed). An
  // empty path forgets it.
  void Set(int i, std::string_view source, std::string_view path);
  void Set(int i, const HostName& name) { Set(i, name.source, name.path); }

  // The exact size in bytes of the file at position i where its record
  // holds it only rounded (RecordHoldsSize), 0 where the record's own size
  // is the file's. It moves, is kept and is forgotten with the host name
  // at that position; an empty path (Set) forgets it too, so it is given
  // after the name. A size the record holds (or one past 63 bits) is kept
  // as 0.
  std::uint64_t ExactSize(int i) const;
  void SetExactSize(int i, std::uint64_t size);

  // The host names of a run of positions as they stood, for Restore to put
  // back: only as long as the table is not Reset or assigned meanwhile.
  class Saved {
    friend class HostNameTable;
    int first_ = 0;
    std::vector<Entry> entries_;
    std::string names_;                 // the entries' name bytes, back to back
    std::vector<std::uint64_t> sizes_;  // empty when none of them has an exact size
  };
  // Keeps the host names of positions first to first + count - 1.
  void Save(int first, int count, Saved& saved) const;
  // Gives those positions the host names kept again.
  void Restore(const Saved& saved);
  void Forget(int i);
  void Swap(int a, int b);
  // Forgets every position from first on, as when records past the last in
  // use are cut off.
  void ForgetFrom(int first);

  // The medium of the volume of this label (the Volume field, trailing
  // blanks or not); nullptr when it is not known. A label whose records
  // are gone may still have one: only a label the table holds counts.
  const VolumeMedium* MediumOf(std::string_view label) const;
  void SetMedium(std::string_view label, VolumeMedium medium);
  // The medium follows its volume to a new label.
  void RenameMedium(std::string_view from, std::string_view to);
  // Every label with a known medium, by label without trailing blanks.
  const std::unordered_map<std::string, VolumeMedium, TextHash, std::equal_to<>>& Media() const {
    return media_;
  }

 private:
  std::uint32_t SourceId(std::string_view source);
  std::uint32_t DirectoryId(std::string_view directory);
  std::string_view NameOf(const Entry& entry) const;
  // Counts a name's bytes as no longer used, and packs names_ anew once
  // most of it is unused.
  void Drop(const Entry& entry);
  void Pack();
  // Grows entries_ (and sizes_, when it is in use) to hold position at.
  void Grow(std::size_t at);

  std::size_t size_ = 0;
  std::vector<Entry> entries_;  // as far as a name was set; the rest unknown
  std::string names_;           // the last parts of the paths, back to back
  std::size_t unused_ = 0;      // bytes of names_ no entry refers to
  // The exact sizes by position: empty until one is set (most files'
  // records hold their own sizes), then as long as entries_.
  std::vector<std::uint64_t> sizes_;
  // Every directory seen, once, and where each is in directories_.
  std::vector<std::string> directories_{std::string()};
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> directory_ids_;
  std::uint32_t last_directory_ = 0;
  // Every source seen, once; a table holds a few volumes' sources but each
  // of thousands of files names one.
  std::vector<std::string> sources_{std::string()};
  std::unordered_map<std::string, VolumeMedium, TextHash, std::equal_to<>> media_;
};

// The path by which a file is found again on a re-reading of its volume:
// the host path below the source, so that a volume mounted elsewhere since
// its last reading still matches. The whole path when it does not lie
// below the source.
std::string_view PathBelowSource(std::string_view source, std::string_view path);

// ---- The companion file ----

// Whether a record's Size field holds this size exactly; a larger one is
// kept there rounded to its unit (FormatNumber8), and its exact value
// beside it (HostNameTable::ExactSize, the companion's F lines).
inline constexpr bool RecordHoldsSize(std::uint64_t size) { return size <= 99'999'999; }

// The first line of the companion text, naming the format and its version.
inline constexpr std::string_view kCompanionFirstLine = "QUILLBOX HOST NAMES 3";
// The version before: its F lines carry no exact size, and it is read as
// the current one otherwise.
inline constexpr std::string_view kCompanionFirstLineV2 = "QUILLBOX HOST NAMES 2";
// The first line of the earlier version, still read: its volume lines have
// no medium, and its fingerprints cover the descriptions too.
inline constexpr std::string_view kCompanionFirstLineV1 = "QUILLBOX HOST NAMES 1";

// The companion's file name for an index file name (DOS form, any case):
// the same name with the extension !HN, which the index selection never
// lists.
std::string CompanionFileName(std::string_view index_name);

// The companion text for table positions 1 to records_in_use of table,
// whose host names, exact sizes and media are names. A volume (a label)
// whose medium is unknown and none of whose file records has a known host
// name or an exact size is left out. With index_hash, the line "I" and
// that hash (IndexHash of the index file's bytes the text is written for)
// follows the first line.
// Where one F line lies in a companion text: its first byte and its
// length without the line end. A length of 0: no line gave the record a
// host name or an exact size.
struct CompanionLine {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};
// By table position.
using CompanionLines = std::vector<CompanionLine>;

// What the text written covers, for a reader that wants to know which
// line names which record without applying the text again: lines gets,
// by table position, the F line of each file record given a host path or
// an exact size, and omitted is set when a volume was left out (its
// records then hold no line of this text, though a section carried after
// it may fit them).
struct CompanionLayout {
  CompanionLines lines;
  bool omitted = false;
  // Where each section written begins (its V line), in text order.
  std::vector<std::uint32_t> sections;
};

std::string FormatCompanion(std::span<const Record> table, int records_in_use,
                            const HostNameTable& names,
                            std::optional<std::uint64_t> index_hash = std::nullopt,
                            CompanionLayout* layout = nullptr);
// The same text handed over in pieces: each of at least piece bytes (the
// last shorter) given to sink in order, or, without sink, all of it in
// whole. keys, when given, gets each section's key as CarriedSections
// matches the sections of a new text. With table_hash, the text names the
// hash of the table's own records 0 to records_in_use (IndexHash of their
// bytes, taken in the pass that takes the volumes' fingerprints, and given
// in table_hash) in place of index_hash.
void WriteCompanion(std::span<const Record> table, int records_in_use, const HostNameTable& names,
                    std::optional<std::uint64_t> index_hash, CompanionLayout* layout,
                    std::size_t piece, const std::function<void(std::string_view)>& sink,
                    std::vector<std::string>* keys, std::string* whole = nullptr,
                    std::uint64_t* table_hash = nullptr);

// One F line of the companion: the record it names, the host path and the
// exact size (0: none).
struct CompanionFileLine {
  int record = 0;
  std::string path;
  std::uint64_t exact_size = 0;
};
// The line (without its line end) read as an F line for record, the
// record it stands for; sizes: the version of the text allows an exact
// size, which must round to the record's. False when it is none or
// malformed.
bool ParseCompanionFileLine(std::string_view line, bool sizes, const Record& record,
                            CompanionFileLine& out);

// The hash that ties the files beside an index to the exact index bytes
// they were written for: FNV-1a, 64 bits, over every byte of the index
// file (its header and its records).
// With hash, the hash of bytes before these: IndexHash of a text taken
// piece after piece.
inline constexpr std::uint64_t kIndexHashStart = 14695981039346656037ULL;
std::uint64_t IndexHash(std::span<const std::uint8_t> index_bytes,
                        std::uint64_t hash = kIndexHashStart);

// The sections of old_text, a text kept beside an index (the companion,
// the hash file: a first line, then sections each opened by a line
// "V<TAB>files<TAB>fingerprint<TAB>label..." and followed by their own
// lines, the label in the V line's field label_field), that fit a volume
// of the records of committed (the same label, count of file records and
// fingerprint) but are not sections of new_text: as they stand, to be
// appended to new_text. Nothing when old_text is of another format (its
// first line differs). A text written so serves the index on disk and the
// one about to replace it alike, so a save stopped between the two files
// loses no name of either.
// The V lines of a text beside the index: where their label stands, and
// which fingerprint they hold.
struct SectionFormat {
  std::size_t label_field = 5;
  bool whole_fingerprint = false;  // over every byte but the mark (version 1)
  // The first line of an earlier version whose sections are sections of
  // this one as they stand, and may be carried too ("" for none), and the
  // most tabs a line of such a section other than its V line has there (a
  // section with a longer line is one that version's readers drop).
  std::string_view earlier_first_line = {};
  std::size_t earlier_most_tabs = 0;
};
inline constexpr SectionFormat kCompanionSections{5, false, kCompanionFirstLineV2, 2};
std::string CarriedSections(std::string_view old_text, std::span<const Record> committed,
                            int committed_in_use, std::string_view new_text, SectionFormat format);
// The same, for a new text whose first line and section keys
// (WriteCompanion) are given.
std::string CarriedSections(std::string_view old_text, std::span<const Record> committed,
                            int committed_in_use, std::string_view new_first_line,
                            std::span<const std::string> new_keys, SectionFormat format);

// What reading a companion against the records achieved.
struct CompanionOutcome {
  int volumes_matched = 0;  // sections that fit the records and were taken
  int volumes_dropped = 0;  // sections that no longer fit, or were damaged
  int names = 0;            // file records that got a host name
  bool readable = false;    // the text began with the known first line
  // The text names the index it was written for (its I line), and that is
  // the index given: it belongs to these records exactly.
  bool belongs = false;
  // Where each section taken begins in the text (its V line), in text
  // order: what a reader that trusts the text to be unchanged since needs
  // to know which sections give names, without the fingerprints.
  std::vector<std::uint32_t> sections;
};

// Resets names to the table's size and gives host names to the file records
// of positions 1 to records_in_use as far as the companion text still fits
// them: a volume section is taken only when its volume's file records are
// those it was written for (the same count and fingerprint), so that a
// stale, damaged or foreign text never gives a record another file's name.
// A section taken gives its volume its medium too, and its files their
// exact sizes (an F line's size that does not round to its record's Size
// field drops the section). Every record it does not cover stays unknown.
// With index_hash (IndexHash of the index file the table was read from),
// a text whose I line names that hash belongs to the table: its F lines
// must then name exactly their records' positions; any other text is
// matched section by section as it still fits (a volume whose records
// moved together keeps its names). With lines, it gets for each position
// given a host path or an exact size the F line that gave it.
CompanionOutcome ApplyCompanion(std::string_view text, std::span<const Record> table,
                                int records_in_use, HostNameTable& names,
                                std::optional<std::uint64_t> index_hash = std::nullopt,
                                CompanionLines* lines = nullptr);
// ApplyCompanion with index_hash the IndexHash of positions 0..records_in_use
// of table: the records as an index file holds them. The hash is taken only
// when the text is a companion at all, in the walk that groups the records.
CompanionOutcome ApplyCompanionToIndex(std::string_view text, std::span<const Record> table,
                                       int records_in_use, HostNameTable& names,
                                       CompanionLines* lines = nullptr);

// The fingerprint of a volume's records as the companion stores it: FNV-1a
// (64 bits) over every field but the mark and the description of each of
// its records (file and control records) in table order. A re-read that
// gives a file another alias changes some byte of the volume (a record,
// the control record's tallies or free space), so a section written for
// another state of the volume no longer fits it; a description typed by
// another program leaves every file the file it was. Beside it the
// companion keeps two fingerprints of the descriptions alone, in order and
// as a set (the sum of each one's fingerprint): descriptions that are
// those written but on other records moved with their files in a reading
// this text was not written for, and the section is not taken.
class VolumeFingerprint {
 public:
  void Add(const Record& record);
  // The earlier version's fingerprint: bytes 1 to 127, the description
  // among them.
  void AddWhole(const Record& record);
  // The description alone.
  void AddDescription(const Record& record);
  std::uint64_t Value() const { return hash_; }

 private:
  friend struct VolumeRecords;
  void AddBytes(const std::uint8_t* bytes, int count);
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// A volume's file records in a table, in table order, and the fingerprint
// of all its records.
struct VolumeRecords {
  std::vector<int> positions;
  VolumeFingerprint fingerprint;
  VolumeFingerprint whole_fingerprint;  // as the companion's version 1 takes it
  VolumeFingerprint descriptions;       // the descriptions in order
  std::uint64_t description_set = 0;    // the sum of each description's fingerprint
  bool taken = false;                   // free for a reader to mark the volume matched

  // Adds a record to the fingerprints (not to positions), as Add, AddWhole
  // and AddDescription of each would, in one walk over its bytes; with
  // table_hash, that walk takes all its bytes into that FNV-1a hash too
  // (IndexHash of the table so far). Without whole, the earliest
  // version's fingerprint is left as it is (a reader of a later version
  // needs none): the longest of the walk's chains, it sets its pace.
  void AddToFingerprints(const Record& record, std::uint64_t* table_hash = nullptr,
                         bool whole = true);
};

// The label a record's volume goes by in the companion: the Volume field
// without its trailing blanks.
std::string_view CompanionLabelOf(const Record& record);

// The records of positions 1..records_in_use grouped by label (the Volume
// field without trailing blanks), and the labels in the order they first
// appear (views of the keys). Removed records count for nothing.
struct VolumeGroups {
  std::unordered_map<std::string, VolumeRecords, TextHash, std::equal_to<>> by_label;
  std::vector<std::string_view> order;
};
// The same taken record by record, for records read a piece at a time.
class VolumeGrouper {
 public:
  // Without whole_fingerprint, the volumes' whole fingerprints (of the
  // earliest companion version) are not taken.
  explicit VolumeGrouper(bool whole_fingerprint = true) : whole_(whole_fingerprint) {}
  // The record at position (1 and on, in table order); with table_hash,
  // its bytes are taken into that hash (IndexHash) in the same walk.
  void Add(int position, const Record& record, std::uint64_t* table_hash = nullptr);
  VolumeGroups& Groups() { return groups_; }

 private:
  VolumeGroups groups_;
  // The records of a volume mostly come one after another: the last
  // volume found is tried before the map.
  std::string_view last_label_;
  VolumeRecords* last_volume_ = nullptr;
  bool whole_ = true;
};
// With table_hash: IndexHash of positions 0..records_in_use of the table
// (all of it where it is shorter), taken in the same walk.
VolumeGroups GroupByVolume(std::span<const Record> table, int records_in_use,
                           std::uint64_t* table_hash = nullptr);

// The versions of the companion text a reader takes, by its first line.
enum class CompanionVersion {
  kNone,          // no companion
  kEarliest,      // kCompanionFirstLineV1
  kWithoutSizes,  // kCompanionFirstLineV2
  kCurrent,       // kCompanionFirstLine: F lines may end in an exact size
};
CompanionVersion CompanionVersionOf(std::string_view first_line);

// A section's V line: its volume's count of file records, fingerprints,
// label and medium.
struct CompanionVolumeLine {
  int files = 0;
  std::uint64_t fingerprint = 0;
  std::uint64_t descriptions = 0;
  std::uint64_t description_set = 0;
  std::string label;
  std::string source;
  std::string identity;
};
// The line (without its line end) read as the V line of a text of that
// version; false when it is none or damaged.
bool ParseCompanionVolumeLine(std::string_view line, CompanionVersion version,
                              CompanionVolumeLine& out);

// Where the sections of a companion that fit give what they hold.
class CompanionTarget {
 public:
  virtual ~CompanionTarget() = default;
  // The record at a table position: an F line's exact size must round to
  // its Size field.
  virtual const Record& RecordAt(int position) = 0;
  // An F line of a section that fits so far gives the file record at
  // position its host path (none when empty) and exact size (0: none);
  // line is where the line lies in the text.
  virtual void Give(int position, std::string_view source, std::string_view path,
                    std::uint64_t exact, CompanionLine line) = 0;
  // What Give gave position is taken back: its section turned out not to
  // fit after all.
  virtual void TakeBack(int position) = 0;
  // A section fitted whole: its V line, and where that begins in the text.
  virtual void Taken(const CompanionVolumeLine& section, std::uint32_t offset) = 0;
};

// The one reader of the companion text: its lines, one after another, are
// matched against the volumes of a table (GroupByVolume) as they come, so
// that the text may be read whole or in pieces alike. A section is taken
// only when its volume's file records are those it was written for (the
// same count and fingerprint); see ApplyCompanion.
class CompanionReader {
 public:
  // version: that of the text's first line; index_hash as ApplyCompanion
  // takes it.
  CompanionReader(CompanionVersion version, VolumeGroups& groups, CompanionTarget& target,
                  std::optional<std::uint64_t> index_hash);
  // Each whole line after the first, without its line end, and where it
  // begins in the text (a last line without its LF is no line).
  void Line(std::string_view line, std::uint64_t offset);
  // After the last line.
  CompanionOutcome End();

 private:
  void Close();
  void Drop();

  CompanionVersion version_;
  VolumeGroups& groups_;
  CompanionTarget& target_;
  std::optional<std::uint64_t> index_hash_;
  CompanionOutcome outcome_;
  std::size_t lines_ = 0;
  // The section being read: the volume it fits (nullptr when it fits
  // none, or was found damaged), its V line, how many of its F lines came
  // and named a file, and how far its records moved.
  VolumeRecords* volume_ = nullptr;
  bool in_section_ = false;
  CompanionVolumeLine section_;
  std::uint64_t section_start_ = 0;
  std::size_t taken_ = 0;
  int named_ = 0;
  std::int64_t shift_ = 0;
  CompanionFileLine file_line_;
};

// Host bytes as a companion field: valid UTF-8 stays as it is, "\" becomes
// "\\", tab, newline and carriage return become \t, \n and \r, and every
// other control byte and every byte that is not part of valid UTF-8 becomes
// \xHH. UnescapeField undoes it; false for a malformed field.
std::string EscapeField(std::string_view bytes);
bool UnescapeField(std::string_view text, std::string& bytes);

}  // namespace qb
