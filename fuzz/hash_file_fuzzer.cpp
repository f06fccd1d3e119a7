// Reads any text as the hash file of a small fixed table, and checks what
// a load may give: hashes only on the table's file records, and a hash
// file written from them that reads back to the same hashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/file_hashes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

qb::Record MakeRecord(std::string_view label, std::string_view name, std::uint8_t mark) {
  qb::Record r;
  r.fill(' ');
  r[qb::fields::Mark.offset] = mark;
  qb::StoreField(r, qb::fields::Volume, label);
  qb::StoreField(r, qb::fields::FileName, name);
  qb::StoreField(r, qb::fields::Ext, "TXT");
  return r;
}

// Two volumes, a control record each, and a record marked removed.
std::vector<qb::Record> Table() {
  return {qb::Record{},
          MakeRecord("PHOTOS", "ONE", qb::MarkFile),
          MakeRecord("PHOTOS", "TWO", qb::MarkFile),
          MakeRecord("WORK", "KEEP", qb::MarkFile),
          MakeRecord("GONE", "OLD", qb::MarkRemoved),
          MakeRecord("PHOTOS", "~~~~~~~~", qb::MarkControl),
          MakeRecord("WORK", "~~~~~~~~", qb::MarkControl)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::vector<qb::Record> table = Table();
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
