#include "app/record_table.h"

#include "catalogue/formats.h"
#include "catalogue/limits.h"
#include "console/keys.h"
#include "screens/failure.h"

namespace qb {

namespace {

constexpr std::string_view kNotEnoughMemory = "Not enough memory to work with";

}  // namespace

void CreateRecordTable(Program& program) {
  Catalogue& index = program.index;
  const std::uint64_t free_bytes = program.options.free_memory.has_value()
                                       ? *program.options.free_memory
                                       : program.dos.FreeMemory(-1);
  const int capacity = ComputeCapacity(free_bytes);
  if (capacity < kMinimumCapacity) {
    ShowMessage(program.console, kNotEnoughMemory);
    EndRun(program);
  }
  index.RecordCapacity = capacity;
  // Made without a value: the fresh zero pages are left untouched.
  index.RecordTable = RecordVector(static_cast<std::size_t>(capacity) + 1);
  index.HostNames.Reset(index.RecordTable.size());
  program.app.LimitText = FormatCount(capacity, 5);
}

}  // namespace qb
