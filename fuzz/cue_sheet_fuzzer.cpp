// Reads a cue sheet and the file of sectors it names as the disk in a drive: a damaged one must read as errors,
// never as a crash, a hang or a file left behind.
// Each input is two files: its first two bytes give the length of disk.cue,
// the rest is disk.bin.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_drive::ReadDescribedImage(data, size, "disk.cue", "disk.bin");
  return 0;
}
