// What the fuzz targets of the files kept beside an index share: a small
// fixed table to load them against, and the abort that keeps an input.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "fuzz_files.h"

namespace qb::fuzzing {

inline Record MakeRecord(std::string_view label, std::string_view name, std::uint8_t mark,
                         std::string_view size = "") {
  Record r;
  r.fill(' ');
  r[fields::Mark.offset] = mark;
  StoreField(r, fields::Volume, label);
  StoreField(r, fields::FileName, name);
  StoreField(r, fields::Ext, "TXT");
  StoreField(r, fields::Size, size);
  return r;
}

// After the header's slot: two volumes, PHOTOS (the files first and
// second, of second_size) and WORK (KEEP), a control record each, and a
// record marked removed.
inline std::vector<Record> SmallTable(std::string_view first, std::string_view second,
                                      std::string_view second_size = "") {
  return {Record{},
          MakeRecord("PHOTOS", first, MarkFile),
          MakeRecord("PHOTOS", second, MarkFile, second_size),
          MakeRecord("WORK", "KEEP", MarkFile),
          MakeRecord("GONE", "OLD", MarkRemoved),
          MakeRecord("PHOTOS", "~~~~~~~~", MarkControl),
          MakeRecord("WORK", "~~~~~~~~", MarkControl)};
}

}  // namespace qb::fuzzing
