#include "catalogue/search_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qb {

FieldSpec SearchField(int selection) {
  switch (selection) {
    case kSelectExtension: return fields::Ext;
    case kSelectVolume: return fields::Volume;
    case kSelectFileName:
    default: return fields::FileName;
  }
}

SearchRun FindRun(const Catalogue& index, int selection, std::string_view entry) {
  // Never read past the table, whatever the counter says.
  const int n = std::clamp(index.RecordsInUse, 0,
                           std::max(static_cast<int>(index.RecordTable.size()) - 1, 0));
  SearchRun run{false, n, n};
  if (selection == kSelectAll || entry.empty()) {
    if (n > 0) run = {true, 1, n};
    return run;
  }
  const FieldSpec field = SearchField(selection);
  const std::size_t length = std::min(entry.size(), static_cast<std::size_t>(field.width));
  for (int i = 1; i <= n; ++i) {
    const std::uint8_t* start = index.At(i).data() + field.offset;
    // memcmp compares as unsigned bytes: the order the sort left.
    const int order = std::memcmp(start, entry.data(), length);
    if (order == 0 && !run.found) {
      run.found = true;
      run.first = i;
    } else if (order > 0) {
      // The table is sorted on this field, so nothing further can match.
      run.last = i - 1;
      break;
    }
  }
  return run;
}

}  // namespace qb
