// Reads any text as the companion of a small fixed index file, streamed as
// export reads it (the records a window at a time, each section's lines
// read on their own), and checks that every record gets what a whole load
// gives it: when each section is checked against the records, and when
// the sections that apply are told (as a stamped name index tells them).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/index_stream.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "fuzz_files.h"
#include "fuzz_table.h"

namespace {

using qb::fuzzing::Check;

std::vector<qb::Record> IndexRecords() {
  std::vector<qb::Record> records = qb::fuzzing::SmallTable("LONGNA~1", "LONGNA~2", "4194304K");
  qb::BuildNewHeader(records[0], "FUZZPC  ", qb::DosDate{2024, 1, 1});
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<qb::Record> records = IndexRecords();
  const auto& work = qb::fuzzing::Work().path();
  qb::fuzzing::WriteBytes(work / "X.!21",
                          std::string_view(reinterpret_cast<const char*>(records.data()),
                                           records.size() * qb::kRecordLength));
  qb::fuzzing::WriteBytes(work / "X.!HN",
                          std::string_view(reinterpret_cast<const char*>(data), size));
  qb::PosixHostFs host;
  qb::Dos dos(host, {}, work.string(), std::nullopt);
  const qb::IndexContents whole = qb::ReadIndexWithHostNames(dos, "X.!21", false);
  Check(whole.status == qb::IndexReadStatus::kRead);
  for (const bool told : {false, true}) {
    qb::IndexStream stream(dos, "X.!21",
                           told ? std::optional(whole.companion.sections) : std::nullopt);
    Check(stream.Status() == qb::IndexReadStatus::kRead &&
          stream.Records() == static_cast<int>(records.size()) - 1);
    int given = 0;
    Check(stream.ForEach([&](const qb::StreamedRecord& record) {
      ++given;
      Check(record.host_path == whole.names.Path(record.position));
      Check(record.exact_size == whole.names.ExactSize(record.position));
    }));
    Check(given == stream.Records());
  }
  return 0;
}
