// Reads an Alcohol descriptor and its file of sectors as the disk in a drive: a damaged one must read as errors,
// never as a crash, a hang or a file left behind.
// Each input is two files: its first two bytes give the length of disk.mds,
// the rest is disk.mdf.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_drive::ReadDescribedImage(data, size, "disk.mds", "disk.mdf");
  return 0;
}
