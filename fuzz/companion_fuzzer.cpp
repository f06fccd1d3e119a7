// Reads any text as the host-name companion of a small fixed table, and
// checks what a load may give: names only on the table's file records,
// and a companion written from them that reads back to the same names.
// The input is also taken as host bytes: escaped, it is UTF-8 without a
// tab or a line break, and it reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "fuzz_table.h"

namespace {

using qb::fuzzing::Check;

bool ValidUtf8WithoutBreaks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == '\t' || lead == '\n' || lead == '\r') return false;
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead >= 0x80 && lead < 0xC2) return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One file whose record holds its size only rounded.
  static const std::vector<qb::Record> table =
      qb::fuzzing::SmallTable("LONGNA~1", "LONGNA~2", "4194304K");
  const int in_use = static_cast<int>(table.size()) - 1;

  qb::HostNameTable names;
  const qb::CompanionOutcome outcome = qb::ApplyCompanion(text, table, in_use, names);
  Check(names.Size() == table.size());
  int known = 0;
  for (int i = 0; i <= in_use + 1; ++i) {
    // An exact size only ever stands beside a record it rounds to.
    if (const std::uint64_t size = names.ExactSize(i); size != 0) {
      Check(i >= 1 && i <= in_use);
      Check(qb::FormatNumber8(static_cast<std::int64_t>(size)) ==
            qb::ReadField(table[static_cast<std::size_t>(i)], qb::fields::Size));
    }
    if (!names.Known(i)) continue;
    ++known;
    Check(i >= 1 && i <= in_use);
    Check(table[static_cast<std::size_t>(i)][qb::fields::Mark.offset] == qb::MarkFile);
  }
  Check(known == outcome.names);

  // What was taken is written and read back whole.
  const std::string written = qb::FormatCompanion(table, in_use, names);
  qb::HostNameTable again;
  qb::ApplyCompanion(written, table, in_use, again);
  for (int i = 1; i <= in_use; ++i) {
    Check(names.Path(i) == again.Path(i));
    Check(names.Source(i) == again.Source(i));
    Check(names.ExactSize(i) == again.ExactSize(i));
  }

  // Read as the companion of exactly this table (its I line naming the
  // table's bytes): names still only on file records; and a companion
  // written for the table with the sections carried from the input, as a
  // save writes it, reads back to the same names.
  const std::uint64_t hash = qb::IndexHash(
      {reinterpret_cast<const std::uint8_t*>(table.data()), table.size() * qb::kRecordLength});
  qb::HostNameTable exact;
  const qb::CompanionOutcome exact_outcome = qb::ApplyCompanion(text, table, in_use, exact, hash);
  int exact_known = 0;
  for (int i = 0; i <= in_use + 1; ++i) {
    if (!exact.Known(i)) continue;
    ++exact_known;
    Check(table[static_cast<std::size_t>(i)][qb::fields::Mark.offset] == qb::MarkFile);
  }
  Check(exact_known == exact_outcome.names);
  std::string saved = qb::FormatCompanion(table, in_use, names, hash);
  saved += qb::CarriedSections(text, table, in_use, saved, qb::kCompanionSections);
  qb::HostNameTable reread;
  Check(qb::ApplyCompanion(saved, table, in_use, reread, hash).belongs);
  for (int i = 1; i <= in_use; ++i) {
    Check(names.Path(i) == reread.Path(i));
    Check(names.ExactSize(i) == reread.ExactSize(i));
  }

  const std::string escaped = qb::EscapeField(text);
  Check(ValidUtf8WithoutBreaks(escaped));
  std::string back;
  Check(qb::UnescapeField(escaped, back));
  Check(back == text);
  return 0;
}
