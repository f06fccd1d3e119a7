#include "commands/entries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "catalogue/formats.h"
#include "catalogue/padded_text.h"
#include "console/code_page.h"

namespace qb {

namespace {

// What the scan stores as the directory of a fixed disk's root files.
constexpr std::string_view kRootDirectoryText = ".. (root)";

std::string TextOf(const Record& record, FieldSpec field) {
  return Cp437ToUtf8(TrimmedRight(FieldView(record, field)));
}

// Two decimal digits at pos, a blank standing for a leading zero; -1 when
// they are not digits.
int TwoDigits(std::string_view text, std::size_t pos) {
  // Only the high digit may be blank: " 7" gives 7, but "7 " gives -1. The caller must make sure
  // that pos + 1 lies within the text.
  const char high = text[pos] == ' ' ? '0' : text[pos];
  const char low = text[pos + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

std::string FileEntry::Path() const {
  // The root is already a lone backslash, so adding another separator would give "\\NAME" with two
  // of them.
  return directory == "\\" ? "\\" + name : directory + "\\" + name;
}

FileText TextOf(const FileEntry& file, std::string& room) {
  room = file.Path();
  const std::size_t path_length = room.size();
  if (file.date) room += IsoDate(*file.date);
  const std::string_view kept(room);
  FileText text;
  text.volume = file.volume;
  text.directory = file.directory;
  text.name = file.name;
  text.ext = file.ext;
  text.path = kept.substr(0, path_length);
  text.size = file.size;
  text.date = file.date;
  text.description = file.description;
  text.host_path = file.host_path;
  text.iso_date = kept.substr(path_length);
  return text;
}

namespace {

// A field without its trailing blanks, eight at a time where they run on.
std::string_view Trimmed(const Record& record, FieldSpec field) {
  const char* start = reinterpret_cast<const char*>(record.data()) + field.offset;
  std::size_t width = static_cast<std::size_t>(field.width);
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  while (width >= 8) {
    std::uint64_t word;
    std::memcpy(&word, start + width - 8, 8);
    if (word != kBlanks) break;
    width -= 8;
  }
  while (width > 0 && start[width - 1] == ' ') --width;
  return std::string_view(start, width);
}

// Whether every byte of the record is printable ASCII (0x20 to 0x7E), so
// that each of its texts is its own UTF-8: eight bytes at a time.
// And whether it holds no comma and no quote either (plain).
bool PrintableRecord(const Record& record, bool& plain) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t outside = 0;
  std::uint64_t marks = 0;
  // A byte equal to c is a zero byte once xored with it.
  const auto zero_at = [&](std::uint64_t word, unsigned char c) {
    const std::uint64_t x = word ^ (c * kOnes);
    return (x - kOnes) & ~x;
  };
  for (std::size_t k = 0; k < record.size(); k += 8) {
    std::uint64_t word;
    std::memcpy(&word, record.data() + k, 8);
    // A high bit, a byte below 0x20, or DEL.
    outside |= word | ((word - 0x20 * kOnes) & ~word) | zero_at(word, 0x7F);
    marks |= zero_at(word, ',') | zero_at(word, '"');
  }
  const bool printable = (outside & kHighs) == 0;
  plain = printable && (marks & kHighs) == 0;
  return printable;
}

bool PrintableAscii(std::string_view text) {
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

// Room for every text of one record at its longest (three bytes of UTF-8
// for each byte of the record), so that the views into it stay good while
// it is filled.
RecordText::RecordText() { room_.reserve(1024); }

const FileText& RecordText::Of(const Record& record, std::string_view host_path,
                               std::uint64_t exact_size) {
  room_.clear();
  // A text of printable ASCII is its own UTF-8: it is viewed where it lies.
  const bool printable = PrintableRecord(record, text_.plain);
  const auto text_of = [&](std::string_view cp437) {
    if (printable || PrintableAscii(cp437)) return cp437;
    const std::size_t start = room_.size();
    AppendCp437AsUtf8(room_, cp437);
    return std::string_view(room_).substr(start);
  };
  text_.volume = text_of(Trimmed(record, fields::Volume));
  text_.ext = text_of(Trimmed(record, fields::Ext));
  text_.description = text_of(Trimmed(record, fields::Description));
  // The directory, its path and the name lie one after another: "\DIR",
  // "\DIR\NAME.EXT", and the name within the path.
  const std::size_t directory_start = room_.size();
  room_ += '\\';
  const std::string_view directory = Trimmed(record, fields::Directory);
  if (printable) {
    room_ += directory;
  } else {
    AppendCp437AsUtf8(room_, directory);
  }
  if (std::string_view(room_).substr(directory_start + 1) == kRootDirectoryText) {
    room_.resize(directory_start + 1);
  }
  const std::size_t directory_end = room_.size();
  const std::size_t path_start = room_.size();
  room_.append(room_, directory_start, directory_end - directory_start);
  if (directory_end - directory_start > 1) room_ += '\\';
  const std::size_t name_start = room_.size();
  const std::string_view name = Trimmed(record, fields::FileName);
  if (printable) {
    room_ += name;
  } else {
    AppendCp437AsUtf8(room_, name);
  }
  if (!text_.ext.empty()) {
    room_ += '.';
    room_ += text_.ext;
  }
  const std::string_view room(room_);
  text_.directory = room.substr(directory_start, directory_end - directory_start);
  text_.path = room.substr(path_start);
  text_.name = room.substr(name_start);
  text_.size = exact_size != 0 ? static_cast<std::int64_t>(exact_size)
                               : NumericValue(FieldView(record, fields::Size));
  const std::string_view date_field = FieldView(record, fields::Date);
  if (!std::equal(date_field.begin(), date_field.end(), date_field_.begin()) || iso_length_ == 0) {
    std::memcpy(date_field_.data(), date_field.data(), date_field_.size());
    date_ = ParseRecordDate(date_field);
    iso_length_ = date_ ? WriteIsoDate(iso_date_, *date_) : 0;
    // (An unreadable date is looked at again: iso_length_ stays 0.)
  }
  text_.date = date_;
  text_.iso_date = std::string_view(iso_date_, iso_length_);
  text_.host_path = host_path;
  return text_;
}

FileEntry FileEntryOf(const Record& record) {
  RecordText texts;
  const FileText& text = texts.Of(record);
  FileEntry entry;
  entry.volume = text.volume;
  entry.directory = text.directory;
  entry.name = text.name;
  entry.ext = text.ext;
  entry.size = text.size;
  entry.date = text.date;
  entry.description = text.description;
  return entry;
}

FileEntry FileEntryOf(const Record& record, const HostNameTable& names, int position) {
  FileEntry entry = FileEntryOf(record);
  entry.host_path = names.Path(position);
  if (const std::uint64_t exact = names.ExactSize(position); exact != 0) {
    entry.size = static_cast<std::int64_t>(exact);
  }
  return entry;
}

VolumeEntry VolumeEntryOf(const Record& record) {
  VolumeEntry entry;
  entry.volume = TextOf(record, fields::Volume);
  const std::string dir_tally = ReadField(record, fields::DirTally);
  const std::string file_tally = ReadField(record, fields::FileTally);
  const std::string used = ReadField(record, fields::UsedBytes);
  const std::string free = ReadField(record, fields::FreeBytes);
  entry.directories = NumericValue(dir_tally);
  entry.files = NumericValue(file_tally);
  entry.used = NumericValue(used);
  entry.free = NumericValue(free);
  // Uses the stored texts untrimmed, so their padding keeps the columns aligned from line to line;
  // entry.volume holds the trimmed label.
  entry.line = Cp437ToUtf8(ReadField(record, fields::Volume) + "  " + dir_tally + "  " +
                           file_tally + "    " + used + "    " + free);
  return entry;
}

std::optional<DosDate> ParseRecordDate(std::string_view text) {
  // The length test has to come first, since it keeps the indexing here and in TwoDigits inside
  // the text.
  if (text.size() != 8 || text[2] != '-' || text[5] != '-') return std::nullopt;
  const int month = TwoDigits(text, 0);
  const int day = TwoDigits(text, 3);
  const int yy = TwoDigits(text, 6);
  // A month or day that is not digits arrives as -1 and fails the lower bound; the year needs its
  // own test because 0 is valid there.
  if (month < 1 || month > 12 || day < 1 || day > 31 || yy < 0) return std::nullopt;
  // " 3-07-95" becomes 1995-03-07, while a year text of "05" becomes 2005.
  return DosDate{yy >= 80 ? 1900 + yy : 2000 + yy, month, day};
}

std::size_t WriteIsoDate(char* out, const DosDate& date) {
  // Written digit by digit: an export writes one per file.
  if (date.year < 0 || date.year > 9999 || date.month < 0 || date.month > 99 || date.day < 0 ||
      date.day > 99) {
    const int length =
        std::snprintf(out, kIsoDateRoom, "%04d-%02d-%02d", date.year, date.month, date.day);
    return static_cast<std::size_t>(std::clamp(length, 0, kIsoDateRoom - 1));
  }
  auto put = [&](std::size_t end, int value, int digits) {
    for (int i = 0; i < digits; ++i, value /= 10)
      out[end - i] = static_cast<char>('0' + value % 10);
  };
  put(3, date.year, 4);
  out[4] = '-';
  put(6, date.month, 2);
  out[7] = '-';
  put(9, date.day, 2);
  return 10;
}

std::string IsoDate(const DosDate& date) {
  char text[kIsoDateRoom];
  return std::string(text, WriteIsoDate(text, date));
}

}  // namespace qb
