// Small builders for the volume tests: records of a known shape, a table
// loaded into a program, and a program over temporary drives ready for the
// add command.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "catalogue/formats.h"
#include "support/program_harness.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace volume_tables {

inline Record FileRecord(std::string_view label, std::string_view directory,
                         std::string_view name, std::string_view ext,
                         std::string_view description = "") {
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

// Gives the program a table of capacity records holding the records in
// the order given, counted as a loaded index is.
inline void LoadTable(Program& p, int capacity, const std::vector<Record>& records) {
  Catalogue& index = p.index;
  index.RecordCapacity = capacity;
  index.RecordTable.assign(static_cast<std::size_t>(capacity) + 1, Record{});
  index.RecordsInUse = static_cast<int>(records.size());
  index.FileRecordCount = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    index.At(static_cast<int>(i) + 1) = records[i];
    if (records[i][fields::Mark.offset] == MarkFile) ++index.FileRecordCount;
  }
  index.VolumeCount = index.RecordsInUse - index.FileRecordCount;
  index.RecordsInFile = index.RecordsInUse;
  p.app.LimitText = FormatCount(capacity, 5);
}

inline std::vector<Record> InUse(const Program& p) {
  std::vector<Record> out;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) out.push_back(p.index.At(i));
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

inline std::vector<std::string> Identities(const Program& p) {
  std::vector<std::string> out;
  for (const Record& r : InUse(p)) out.push_back(Identity(r));
  return out;
}

// The record of the file, or nullptr.
inline const Record* FindFile(const Program& p, std::string_view directory, std::string_view name,
                              std::string_view ext) {
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    const Record& r = p.index.At(i);
    if (r[fields::Mark.offset] != MarkFile) continue;
    if (Field(r, fields::Directory) == directory && Field(r, fields::FileName) == name &&
        Field(r, fields::Ext) == ext) {
      return &r;
    }
  }
  return nullptr;
}

inline void SetLabel(const std::filesystem::path& drive, std::string_view label) {
  WriteFile(drive / ".quillbox-label", std::string(label) + "\n");
}

inline std::string LabelOf(const std::filesystem::path& drive) {
  std::string text = ReadFile(drive / ".quillbox-label");
  text = text.substr(0, text.find('\n'));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A program over the harness drives with an empty table of the capacity,
// drives A and B, and automatic labelling (so that labelled diskettes are
// read without an entry).
inline Program& BuildForAdding(ProgramHarness& h, int capacity = 1000) {
  Program& p = h.Build();
  LoadTable(p, capacity, {});
  p.index.setup.Drive1 = 'A';
  p.index.setup.Drive2 = 'B';
  p.index.setup.AutoLabel = true;
  p.index.setup.LabelMode = 'A';
  return p;
}

}  // namespace volume_tables
}  // namespace qb::testing
