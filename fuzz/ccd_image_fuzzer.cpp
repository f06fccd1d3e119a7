// Reads a CloneCD control file and its image of raw sectors as the disk in a drive: a damaged one must read as errors,
// never as a crash, a hang or a file left behind.
// Each input is two files: its first two bytes give the length of disk.ccd,
// the rest is disk.img.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_drive::ReadDescribedImage(data, size, "disk.ccd", "disk.img");
  return 0;
}
