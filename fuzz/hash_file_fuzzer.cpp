// Reads any text as the hash file of a small fixed table, and checks what
// a load may give: hashes only on the table's file records, and a hash
// file written from them that reads back to the same hashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "fuzz_table.h"

using qb::fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<qb::Record> table = qb::fuzzing::SmallTable("ONE", "TWO");
  const int in_use = static_cast<int>(table.size()) - 1;

  qb::HashesByPosition got;
  const qb::HashFileOutcome outcome = qb::ApplyHashFile(text, table, in_use, got);
  Check(static_cast<int>(got.size()) == outcome.files);
  for (const auto& [position, hashes] : got) {
    Check(position >= 1 && position <= in_use);
    Check(table[static_cast<std::size_t>(position)][qb::fields::Mark.offset] == qb::MarkFile);
  }

  // What was taken is written and read back whole.
  qb::HostNameTable names;
  names.Reset(table.size());
  qb::HashStore store;
  qb::StoreHashes(got, table, names, store);
  const std::string written = qb::FormatHashFile(table, in_use, names, store);
  qb::HashesByPosition again;
  qb::ApplyHashFile(written, table, in_use, again);
  Check(again == got);
  return 0;
}
