// Small hand-built record tables for the search and browse tests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "screens/session.h"
#include "support/scripted_terminal.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace browse_tables {

inline Record FileRecord(std::string_view volume, std::string_view name, std::string_view ext,
                         std::string_view description = "", std::string_view directory = "DOCS") {
  Record r{};
  StoreField(r, fields::Mark, " ");
  StoreField(r, fields::Volume, volume);
  StoreField(r, fields::Directory, directory);
  StoreField(r, fields::PathCut, " ");
  StoreField(r, fields::FileName, name);
  StoreField(r, fields::Ext, ext);
  StoreField(r, fields::Filler, " ");
  StoreField(r, fields::Description, description);
  StoreField(r, fields::Date, FormatFileDate(1994, 1, 5));
  StoreField(r, fields::Size, FormatNumber8(1440));
  return r;
}

inline Record ControlRecord(std::string_view volume) {
  Record r{};
  StoreField(r, fields::Mark, "~");
  StoreField(r, fields::Volume, volume);
  StoreField(r, fields::Directory, "~");
  StoreField(r, fields::FileTally, FormatCount(2, 8));
  StoreField(r, fields::DirTally, FormatCount(0, 8));
  StoreField(r, fields::PathCut, " ");
  StoreField(r, fields::FileName, "~~~~~~~~");
  StoreField(r, fields::Ext, "~~~");
  StoreField(r, fields::Filler, " ");
  StoreField(r, fields::Description, kControlDescription);
  StoreField(r, fields::FreeBytes, FormatNumber8(1000));
  StoreField(r, fields::UsedBytes, FormatNumber8(2880));
  return r;
}

// Puts the records into elements 1.. in the order given (tests pass them in
// the order the operation under test expects), behind a new header, and
// sets the counters as a load would.
inline void LoadTable(Catalogue& index, const std::vector<Record>& records) {
  const int n = static_cast<int>(records.size());
  index.RecordCapacity = std::max(50, n + 10);
  index.RecordTable.assign(static_cast<std::size_t>(index.RecordCapacity) + 1, Record{});
  BuildNewHeader(index.At(0), "TESTPC  ", DosDate{1994, 1, 5});
  int files = 0;
  for (int i = 0; i < n; ++i) {
    index.At(i + 1) = records[static_cast<std::size_t>(i)];
    if (records[static_cast<std::size_t>(i)][0] == MarkFile) ++files;
  }
  index.RecordsInUse = n;
  index.RecordsInFile = n;
  index.FileRecordCount = files;
  index.VolumeCount = n - files;
  index.IndexChanged = false;
}

inline void LoadTable(Session& p, const std::vector<Record>& records) {
  LoadTable(p.index, records);
}

// n file records of one volume, names F001.. in order, then its control
// record.
inline std::vector<Record> NumberedVolume(int n) {
  std::vector<Record> records;
  for (int i = 1; i <= n; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, 3 - std::min<std::size_t>(3, name.size()), '0');
    records.push_back(FileRecord("DISK01", "F" + name, "TXT"));
  }
  records.push_back(ControlRecord("DISK01"));
  return records;
}

// The file name a list row shows at pan 1 (record bytes 51 to 58).
inline std::string NameAtPanOne(const Screen& s, int row) { return s.Text(row, 52, 8); }

inline bool SomeScreenShows(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

}  // namespace browse_tables
}  // namespace qb::testing
