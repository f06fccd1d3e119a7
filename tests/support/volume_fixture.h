// Small builders for the volume tests: a table loaded into a program,
// labels on temporary drives, and a program over them ready for the add
// command (the records themselves come from support/records.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "screens/session.h"
#include "support/program_harness.h"
#include "support/records.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace volume_tables {

// Gives the program a table of capacity records holding the records in
// the order given, counted as a loaded index is.
inline void LoadTable(Session& p, int capacity, const std::vector<Record>& records) {
  record_builders::LoadTable(p.index, capacity, records);
  p.app.LimitText = FormatCount(capacity, 5);
}

inline std::vector<Record> InUse(const Session& p) { return record_builders::InUse(p.index); }

inline std::vector<std::string> Identities(const Session& p) {
  return record_builders::Identities(p.index);
}

// The record of the file, or nullptr.
inline const Record* FindFile(const Session& p, std::string_view directory, std::string_view name,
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

// A program over the harness drives with an empty table of the capacity,
// drives A and B, and automatic labelling (so that labelled diskettes are
// read without an entry).
inline Session& BuildForAdding(ProgramHarness& h, int capacity = 1000) {
  Session& p = h.Build();
  LoadTable(p, capacity, {});
  p.index.setup.Drive1 = 'A';
  p.index.setup.Drive2 = 'B';
  p.index.setup.AutoLabel = true;
  p.index.setup.LabelMode = 'A';
  return p;
}

}  // namespace volume_tables
}  // namespace qb::testing
