// Reads any bytes as a ZIP's central directory, the way the listing of a
// ZIP takes its members' stored CRC-32s: every entry is listed. A damaged
// or hostile directory must end its listing within the limits, never
// crash, hang or run out of memory.
#include <cstddef>
#include <cstdint>

#include "archive/archive_formats.h"
#include "fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzzing::FuzzArchiveReader(qb::archive_formats::ReadZipDirectory, data, size);
}
