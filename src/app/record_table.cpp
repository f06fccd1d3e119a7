#include "app/record_table.h"

#include "catalogue/formats.h"
#include "catalogue/limits.h"
#include "console/keys.h"
#include "screens/failure.h"

namespace qb {

namespace {

constexpr std::string_view kNotEnoughMemory = "Not enough memory to work with";

}  // namespace

void CreateRecordTable(Session& session) {
  Catalogue& index = session.index;
  const std::uint64_t free_bytes = session.options.free_memory.has_value()
                                       ? *session.options.free_memory
                                       : session.dos.FreeMemory(-1);
  const int capacity = ComputeCapacity(free_bytes);
  if (capacity < kMinimumCapacity) {
    ShowMessage(session.console, kNotEnoughMemory);
    EndRun(session);
  }
  index.RecordCapacity = capacity;
  // Made without a value: the fresh zero pages are left untouched.
  index.RecordTable = RecordVector(static_cast<std::size_t>(capacity) + 1);
  index.HostNames.Reset(index.RecordTable.size());
  session.app.LimitText = FormatCount(capacity, 5);
}

}  // namespace qb
