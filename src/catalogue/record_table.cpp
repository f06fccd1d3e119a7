/*
 * Turns a figure of free memory into a record capacity, then sizes the records and their host
 * names from it.
 */
#include "catalogue/record_table.h"

#include <cstddef>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/limits.h"

namespace qb {

std::uint64_t WorkingMemory(Dos& dos, const std::optional<std::uint64_t>& given) {
  // A given figure of 0 still counts as given; the host is asked only when there is none.
  return given.has_value() ? *given : dos.FreeMemory(-1);
}

bool MakeRecordTable(Catalogue& index, std::uint64_t free_bytes) {
  const int capacity = ComputeCapacity(free_bytes);
  if (capacity < kMinimumCapacity) return false;
  index.RecordCapacity = capacity;
  // Made without a value: the fresh zero pages are left untouched.
  index.RecordTable = RecordVector(static_cast<std::size_t>(capacity) + 1);
  index.HostNames.Reset(index.RecordTable.size());
  return true;
}

}  // namespace qb
