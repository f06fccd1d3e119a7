// What the image fuzz targets share: a work directory of the process, a
// check that ends the run with the broken promise named, and a walk of a
// drive the way a scan reads it (the label, the free space, every folder
// down to eight levels and the first bytes of every file).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"

namespace fuzz_drive {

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

inline const WorkDir& Work() {
  static const WorkDir work;
  return work;
}

// Ends the run with the broken promise named.
inline void Check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

inline void Walk(qb::Dos& dos, const std::string& folder, int depth, std::size_t& seen) {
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
    if (take > 0)
      dos.LoadArray(name, std::span(head).first(static_cast<std::size_t>(take)), 1, take);
  }
  for (const std::string& padded : dos.ListSubdirectoryNames(pattern)) {
    if (++seen > kMaxEntries) return;
    Walk(dos, folder + "\\" + padded.substr(0, padded.find(' ')), depth + 1, seen);
  }
}

// Writes bytes into a file of the work directory and returns its path.
inline std::string Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  const fs::path path = Work().path() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  Check(out.good(), "the file written");
  return path.string();
}

// Reads the image mapped as drive A: as a scan does.
inline void ReadDrive(const std::string& image) {
  qb::PosixHostFs host;
  qb::Dos dos(host, {{'A', image}}, Work().path().string(), std::nullopt);
  dos.GetVolumeLabel("A");
  dos.GetDiskFreeSpace("A");
  dos.ChangeDrive("A");
  std::size_t seen = 0;
  Walk(dos, "", 0, seen);
}

// An image of two files: the first two bytes give the length of the
// description (a control file, descriptor or cue sheet), the rest is the
// file of sectors beside it.
inline void ReadDescribedImage(const std::uint8_t* data, std::size_t size, const char* description,
                               const char* sectors) {
  if (size < 2) return;
  const std::size_t length = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  const std::string described = Put(description, data + 2, length);
  Put(sectors, data + 2 + length, size - 2 - length);
  ReadDrive(described);
}

}  // namespace fuzz_drive
