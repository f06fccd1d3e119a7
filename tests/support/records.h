// Records of a known shape for tests, a table loaded with them, a compact
// picture of a table to compare, and drive labels: no Session needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "support/temp_tree.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace record_builders {

inline Record FileRecord(std::string_view label, std::string_view directory, std::string_view name,
                         std::string_view ext, std::string_view description = "") {
  Record r;
  r.fill(' ');
  StoreField(r, fields::Volume, label);
  StoreField(r, fields::Directory, directory);
  StoreField(r, fields::FileName, name);
  StoreField(r, fields::Ext, ext);
  StoreField(r, fields::Description, description);
  StoreField(r, fields::Date, FormatFileDate(1993, 12, 21));
  StoreField(r, fields::Size, FormatNumber8(100));
  return r;
}

inline Record ControlRecord(std::string_view label, int files = 0, int directories = 0) {
  Record r;
  r.fill(' ');
  r[fields::Mark.offset] = MarkControl;
  StoreField(r, fields::Volume, label);
  StoreField(r, fields::Directory,
             "~" + FormatCount(files, 8) + std::string(6, ' ') + FormatCount(directories, 8));
  StoreField(r, fields::FileName, "~~~~~~~~");
  StoreField(r, fields::Ext, "~~~");
  StoreField(r, fields::Description, kControlDescription);
  StoreField(r, fields::FreeBytes, FormatNumber8(0));
  StoreField(r, fields::UsedBytes, FormatNumber8(0));
  return r;
}

inline Record WithMark(Record r, std::uint8_t mark) {
  r[fields::Mark.offset] = mark;
  return r;
}

// Gives the table a capacity of records holding the records in the order
// given, counted as a loaded index is.
inline void LoadTable(Catalogue& index, int capacity, const std::vector<Record>& records) {
  index.RecordCapacity = capacity;
  index.RecordTable.assign(static_cast<std::size_t>(capacity) + 1, Record{});
  index.HostNames.Reset(index.RecordTable.size());
  index.RecordsInUse = static_cast<int>(records.size());
  index.FileRecordCount = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    index.At(static_cast<int>(i) + 1) = records[i];
    if (records[i][fields::Mark.offset] == MarkFile) ++index.FileRecordCount;
  }
  index.VolumeCount = index.RecordsInUse - index.FileRecordCount;
  index.RecordsInFile = index.RecordsInUse;
}

inline std::vector<Record> InUse(const Catalogue& index) {
  std::vector<Record> out;
  for (int i = 1; i <= index.RecordsInUse; ++i) out.push_back(index.At(i));
  return out;
}

// Field text without its trailing blanks.
inline std::string Field(const Record& r, FieldSpec field) {
  std::string text = ReadField(r, field);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// "VOLUME|DIR|NAME.EXT" of a file record, "VOLUME|~" of a control record:
// a compact picture of a table for comparisons.
inline std::string Identity(const Record& r) {
  if (r[fields::Mark.offset] == MarkControl) return Field(r, fields::Volume) + "|~";
  return Field(r, fields::Volume) + "|" + Field(r, fields::Directory) + "|" +
         Field(r, fields::FileName) + "." + Field(r, fields::Ext);
}

inline std::vector<std::string> Identities(const Catalogue& index) {
  std::vector<std::string> out;
  for (const Record& r : InUse(index)) out.push_back(Identity(r));
  return out;
}

// The label a drive's tree carries, as the DOS layer keeps it.
inline void SetLabel(const std::filesystem::path& drive, std::string_view label) {
  WriteFile(drive / ".quillbox-label", std::string(label) + "\n");
}

inline std::string LabelOf(const std::filesystem::path& drive) {
  std::string text = ReadFile(drive / ".quillbox-label");
  text = text.substr(0, text.find('\n'));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace record_builders
}  // namespace qb::testing
