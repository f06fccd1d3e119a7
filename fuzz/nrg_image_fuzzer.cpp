// Reads a Nero image (its chunk list found from the file's end) as the disk in a drive: a damaged one must read as errors,
// never as a crash, a hang or a file left behind.
// Each input is the image file.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_drive::ReadDrive(fuzz_drive::Put("disk.nrg", data, size));
  return 0;
}
