// Reads any bytes as a FAT image both with the program's own FAT reading
// and with The Sleuth Kit's: where the own reading takes the image, every
// entry (name, kind, size, date, permissions, numbers), every file's first
// bytes, the label and the free space must be what The Sleuth Kit reads,
// and neither may crash or hang.
//
// Each input is written as one image file into a work directory of this
// process.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/image_readers.h"
#include "dos/posix_host_fs.h"
#include "fuzz_drive.h"

namespace {

using fuzz_drive::Check;
using fuzz_drive::Work;
namespace fs = std::filesystem;

constexpr int kDeepest = 8;
constexpr std::size_t kMostEntries = 4096;
constexpr std::size_t kFirstBytes = 4096;

void Describe(qb::ImageReader& reader, const qb::ImageEntry& directory, int depth,
              std::size_t& seen, std::string& out) {
  std::vector<qb::ImageEntry> entries;
  const int err = reader.List(directory, entries);
  out += "list " + std::to_string(err) + "\n";
  for (const qb::ImageEntry& e : entries) {
    if (++seen > kMostEntries) return;
    out += e.name + " " + std::to_string(static_cast<int>(e.stat.kind)) + " " +
           std::to_string(e.stat.size) + " " + std::to_string(e.stat.mtime_sec) + " " +
           std::to_string(e.stat.permissions) + " " + std::to_string(e.stat.inode) + " " +
           std::to_string(e.id) + "\n";
    if (e.stat.kind == qb::HostStat::Kind::kDirectory) {
      if (depth < kDeepest) Describe(reader, e, depth + 1, seen, out);
    } else {
      std::string data(kFirstBytes, '\0');
      const std::int64_t got = reader.Read(e, data.data(), data.size(), 0);
      out += "read " + std::to_string(got) + " " + (got > 0 ? data.substr(0, got) : "") + "\n";
    }
  }
}

std::string Everything(qb::ImageReader& reader) {
  qb::HostSpace space;
  const int space_err = reader.Space(space);
  std::string out = "label " + reader.Label() + " identity " + reader.Identity() + " space " +
                    std::to_string(space_err) + " " + std::to_string(space.block_size) + " " +
                    std::to_string(space.total_blocks) + " " +
                    std::to_string(space.available_blocks) + "\n";
  std::size_t seen = 0;
  Describe(reader, reader.Root(), 0, seen, out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path image = Work().path() / "fat.img";
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(out.good(), "the image written");
  }
  qb::PosixHostFs host;
  int err = 0;
  std::unique_ptr<qb::ImageReader> own = qb::OpenFatReader(
      host, image.string(), qb::OpenHostFileBytes(host, image.string(), size, err), err);
  if (own == nullptr) return 0;
  std::unique_ptr<qb::ImageReader> theirs = qb::OpenTskReader(host, image.string(), 0, err);
  // The Sleuth Kit may refuse a volume the own reading takes (it tests
  // more of the boot sector); then there is nothing to compare.
  if (theirs == nullptr) return 0;
  Check(Everything(*own) == Everything(*theirs), "the own reading is The Sleuth Kit's");
  return 0;
}
