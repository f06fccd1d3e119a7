// Reads a cue sheet and the file of sectors it names as the disk in a drive: a damaged one must read as errors,
// never as a crash, a hang or a file left behind.
// Each input is two files: its first two bytes give the length of disk.cue,
// the rest is disk.bin.
#include <cstddef>
#include <cstdint>

#include "fuzz_drive.h"

// libcdio's cue parser keeps a copied string on some of its ways out of a
// sheet it refuses (a few bytes each time, in the library, not here).
extern "C" const char* __lsan_default_suppressions() { return "leak:libcdio.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_drive::ReadDescribedImage(data, size, "disk.cue", "disk.bin");
  return 0;
}
