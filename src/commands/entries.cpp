#include "commands/entries.h"

#include <cstdio>

#include "catalogue/formats.h"
#include "catalogue/padded_text.h"
#include "console/code_page.h"

namespace qb {

namespace {

// What the scan stores as the directory of a fixed disk's root files.
constexpr std::string_view kRootDirectoryText = ".. (root)";

std::string TextOf(const Record& record, FieldSpec field) {
  return Cp437ToUtf8(TrimmedRight(ReadField(record, field)));
}

// Two decimal digits at pos, a blank standing for a leading zero; -1 when
// they are not digits.
int TwoDigits(std::string_view text, std::size_t pos) {
  const char high = text[pos] == ' ' ? '0' : text[pos];
  const char low = text[pos + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return -1;
  return (high - '0') * 10 + (low - '0');
}

}  // namespace

std::string FileEntry::Path() const {
  return directory == "\\" ? "\\" + name : directory + "\\" + name;
}

FileEntry FileEntryOf(const Record& record) {
  FileEntry entry;
  entry.volume = TextOf(record, fields::Volume);
  const std::string directory = TextOf(record, fields::Directory);
  entry.directory = directory.empty() || directory == kRootDirectoryText ? "\\" : "\\" + directory;
  entry.ext = TextOf(record, fields::Ext);
  entry.name = TextOf(record, fields::FileName);
  if (!entry.ext.empty()) entry.name += "." + entry.ext;
  entry.size = NumericValue(ReadField(record, fields::Size));
  entry.date = ParseRecordDate(ReadField(record, fields::Date));
  entry.description = TextOf(record, fields::Description);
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
  entry.line = Cp437ToUtf8(ReadField(record, fields::Volume) + "  " + dir_tally + "  " +
                           file_tally + "    " + used + "    " + free);
  return entry;
}

std::optional<DosDate> ParseRecordDate(std::string_view text) {
  if (text.size() != 8 || text[2] != '-' || text[5] != '-') return std::nullopt;
  const int month = TwoDigits(text, 0);
  const int day = TwoDigits(text, 3);
  const int yy = TwoDigits(text, 6);
  if (month < 1 || month > 12 || day < 1 || day > 31 || yy < 0) return std::nullopt;
  return DosDate{yy >= 80 ? 1900 + yy : 2000 + yy, month, day};
}

std::string IsoDate(const DosDate& date) {
  // Written digit by digit: an export calls this once per file.
  std::string text = "0000-00-00";
  auto put = [&](std::size_t end, int value, int digits) {
    for (int i = 0; i < digits; ++i, value /= 10)
      text[end - i] = static_cast<char>('0' + value % 10);
  };
  if (date.year < 0 || date.year > 9999 || date.month < 0 || date.month > 99 || date.day < 0 ||
      date.day > 99) {
    char fallback[40];
    std::snprintf(fallback, sizeof fallback, "%04d-%02d-%02d", date.year, date.month, date.day);
    return fallback;
  }
  put(3, date.year, 4);
  put(6, date.month, 2);
  put(9, date.day, 2);
  return text;
}

}  // namespace qb
