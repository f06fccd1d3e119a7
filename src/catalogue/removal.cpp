#include "catalogue/removal.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "catalogue/host_names.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/sort_records.h"

namespace qb {

namespace {

constexpr int kLabelWidth = fields::Volume.width;

}  // namespace

void MarkVolumeRemoved(Catalogue& index, std::string_view label) {
  const std::string wanted = Padded(label, kLabelWidth);
  const auto first = static_cast<std::uint8_t>(wanted[0]);
  bool marked = false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    Record& record = index.At(i);
    const std::uint8_t* volume = record.data() + fields::Volume.offset;
    // The first byte differs for most records of other volumes.
    if (volume[0] != first) continue;
    if (std::memcmp(volume, wanted.data(), kLabelWidth) != 0) continue;
    record[fields::Mark.offset] = MarkRemoved;
    marked = true;
  }
  if (marked) index.RecordsRemoved = true;
}

void MopUpRecords(Catalogue& index) {
  // The sort carries the removed records, whose mark is the highest byte, to
  // the end; cutting the count drops them without moving anything else.
  SortRecords(index, VolumeKey);
  int in_use = index.RecordsInUse;
  int file_records = -1;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const std::uint8_t mark = index.At(i)[fields::Mark.offset];
    if (mark == MarkRemoved) {
      in_use = i - 1;
      break;
    }
    if (mark == MarkControl && file_records < 0) file_records = i - 1;
  }
  index.RecordsInUse = in_use;
  // Records appended there later start without a host name.
  index.HostNames.ForgetFrom(in_use + 1);
  index.FileRecordCount = file_records < 0 ? in_use : file_records;
  index.RecordsInFile = in_use;
  index.VolumeCount = in_use - index.FileRecordCount;
}

}  // namespace qb
