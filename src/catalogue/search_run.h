// The run of records a prefix search finds in the sorted table.
#pragma once

#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"

namespace qb {

// Selection numbers of the search: the field compared, or every record.
inline constexpr int kSelectFileName = 1;
inline constexpr int kSelectExtension = 2;
inline constexpr int kSelectVolume = 3;
inline constexpr int kSelectAll = 4;

struct SearchRun {
  bool found = false;  // false: no record matched (first and last undefined)
  int first = 0;
  int last = 0;
};

// The record field a selection compares (FileName, Ext or Volume).
FieldSpec SearchField(int selection);

// Goes through records 1 to RecordsInUse in table order, which must be
// sorted by a key that begins with the selection's field: first is the
// first record whose field begins with entry, last the record before the
// first one whose field's start compares greater (or the last record of the
// table). Bytes compare as unsigned values. Selection 4, or an empty entry,
// takes records 1 to RecordsInUse.
SearchRun FindRun(const Catalogue& index, int selection, std::string_view entry);

}  // namespace qb
