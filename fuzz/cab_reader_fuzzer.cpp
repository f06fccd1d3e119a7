// Reads any bytes as a Microsoft cabinet (CAB), the way a scan with
// --archives does: every member is listed. A damaged or hostile archive must end its listing, within
// the limits, never crash, hang or run out of memory.
#include <cstddef>
#include <cstdint>

#include "archive/archive_formats.h"
#include "fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzzing::FuzzArchiveReader(qb::archive_formats::ReadCab, data, size);
}
