// The records of an index as the command words write them: a file record
// or a volume's control record turned into UTF-8 text and numbers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"

namespace qb {

// The room a date's text takes at most (WriteIsoDate).
inline constexpr int kIsoDateRoom = 40;

// One catalogued file. Texts are UTF-8, without their blank padding.
struct FileEntry {
  std::string volume;
  // The directory on the volume in DOS form: "\" for the root, else
  // "\GAMES\DOOM".
  std::string directory;
  std::string name;  // NAME.EXT, or NAME without an extension
  std::string ext;
  std::int64_t size = 0;
  std::optional<DosDate> date;  // none when the stored date is unreadable
  std::string description;
  // The file's long path on the host where one is kept; "" when not.
  std::string host_path;

  // The full path on the volume: "\GAMES\DOOM\DOOM.EXE".
  std::string Path() const;
};

// The same fields as views, for writing many files without making an
// entry of each: into a FileEntry, or into the record bytes and a
// RecordText's room. path is directory "\\" name (one "\\" for the root).
struct FileText {
  std::string_view volume;
  std::string_view directory;
  std::string_view name;
  std::string_view ext;
  std::string_view path;
  std::int64_t size = 0;
  std::optional<DosDate> date;
  std::string_view description;
  std::string_view host_path;
  // The date as YYYY-MM-DD ("" without one).
  std::string_view iso_date;
  // Every text but host_path is printable ASCII without a comma or a
  // quote: as a CSV field, each is its own text.
  bool plain = false;
};

// The views of an entry; path and the date's text are kept in room.
FileText TextOf(const FileEntry& file, std::string& room);

// Turns file records into their texts, one after another, in room of its
// own that is reused: nothing is allocated per record. Each FileText it
// gives is good until the next.
class RecordText {
 public:
  RecordText();
  // The texts of a file record, its host path and exact size (0: the
  // record's own) beside it; host_path must outlive the result.
  const FileText& Of(const Record& record, std::string_view host_path = {},
                     std::uint64_t exact_size = 0);

 private:
  std::string room_;
  FileText text_;
  // The last date field seen and its text: the files of a volume mostly
  // share a few dates.
  std::array<std::uint8_t, 8> date_field_{};
  std::optional<DosDate> date_;
  char iso_date_[kIsoDateRoom] = {};
  std::size_t iso_length_ = 0;
};

// One catalogued volume, from its control record.
struct VolumeEntry {
  std::string volume;
  std::int64_t directories = 0;
  std::int64_t files = 0;
  std::int64_t used = 0;
  std::int64_t free = 0;
  // The volume's line as the volume list shows it: the label and the four
  // stored number texts, in UTF-8.
  std::string line;
};

// The entry of a file record; host_path stays empty, and size is the
// record's own, rounded for a file of 100,000,000 bytes or more.
FileEntry FileEntryOf(const Record& record);
// The entry of the file record at position of an index's table, with its
// host path where names knows it, and its exact size where the record
// holds it only rounded and names keeps it.
FileEntry FileEntryOf(const Record& record, const HostNameTable& names, int position);
// The entry of a control record.
VolumeEntry VolumeEntryOf(const Record& record);

// The date of a record's Date text (mm-dd-yy, the month's leading zero a
// blank); years 80 to 99 are 19xx, the rest 20xx. nullopt when the text is
// not such a date.
std::optional<DosDate> ParseRecordDate(std::string_view text);
// YYYY-MM-DD.
std::string IsoDate(const DosDate& date);
// The same written at out, which holds kIsoDateRoom bytes: its length.
std::size_t WriteIsoDate(char* out, const DosDate& date);

}  // namespace qb
