// Reads any bytes as a disk image in a drive, the way a scan does: the
// label, the free space, every folder down to eight levels and the first
// bytes of every file. A damaged image must read as errors, never as a
// crash, a hang or a write to the image.
//
// Each input is written as one image file into a work directory of this
// process and mapped as drive A:.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "fuzz_drive.h"

namespace {

using fuzz_drive::Check;
using fuzz_drive::Walk;
using fuzz_drive::Work;
namespace fs = std::filesystem;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path image = Work().path() / "disk.img";
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good(), "the image written");
  }
  qb::PosixHostFs host;
  {
    qb::Dos dos(host, {{'A', image.string()}}, Work().path().string(), std::nullopt);
    dos.GetVolumeLabel("A");
    dos.GetDiskFreeSpace("A");
    dos.ChangeDrive("A");
    std::size_t seen = 0;
    Walk(dos, "", 0, seen);
  }
  // Reading never writes the image.
  std::ifstream in(image, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* bytes = reinterpret_cast<const char*>(data);
  Check(after.size() == size && std::equal(after.begin(), after.end(), bytes),
        "the image unchanged");
  return 0;
}
