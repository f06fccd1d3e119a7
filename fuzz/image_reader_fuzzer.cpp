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
#include <string>
#include <system_error>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxDepth = 8;
constexpr std::size_t kMaxEntries = 2000;

// The work directory of this process, removed at exit.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "quillbox-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const WorkDir& Work() {
  static const WorkDir work;
  return work;
}

// Ends the run with the broken promise named.
void Check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

void Walk(qb::Dos& dos, const std::string& folder, int depth, std::size_t& seen) {
  if (depth > kMaxDepth) return;
  const std::string pattern = "A:" + folder + "\\*.*";
  for (const std::string& padded : dos.ListFileNames(pattern)) {
    if (++seen > kMaxEntries) return;
    const std::string name = "A:" + folder + "\\" + padded.substr(0, padded.find(' '));
    const qb::FileInfo info = dos.GetFileInfo(name);
    Check(dos.DosFailed() || (info.year >= 1980 && info.year <= 2107), "a DOS date");
    std::vector<std::uint8_t> head(512);
    const std::int64_t size = dos.GetFileSize(name);
    const std::int64_t take = std::min<std::int64_t>(size, 512);
    if (take > 0) dos.LoadArray(name, std::span(head).first(static_cast<std::size_t>(take)), 1, take);
  }
  for (const std::string& padded : dos.ListSubdirectoryNames(pattern)) {
    if (++seen > kMaxEntries) return;
    Walk(dos, folder + "\\" + padded.substr(0, padded.find(' ')), depth + 1, seen);
  }
}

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
