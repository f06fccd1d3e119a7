// Reads any bytes as an ARJ archive, the way a scan with --archives does:
// every member is listed and the bytes of those that can be read are read
// to the end. A damaged or hostile archive must end its listing, within
// the limits, never crash, hang or run out of memory.
#include <cstddef>
#include <cstdint>

#include "archive/archive_formats.h"
#include "fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qb::fuzzing::FuzzArchiveReader(qb::archive_formats::ReadArj, data, size);
}
