// The one sort of the record table, and its keys.
#pragma once

#include "catalogue/catalogue.h"

namespace qb {

struct SortKey {
  int start;   // 0-based byte position in the record
  int length;  // bytes compared, as unsigned values
};

inline constexpr SortKey FileNameKey{51, 12};
inline constexpr SortKey ExtensionKey{60, 3};
inline constexpr SortKey VolumeKey{0, 63};
inline constexpr SortKey FileIdentityKey{1, 62};

// Sorts records 1 to RecordsInUse in place (the header never moves); the
// host names move with their records.
void SortRecords(Catalogue& index, SortKey key);

}  // namespace qb
