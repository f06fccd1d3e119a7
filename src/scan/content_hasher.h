// Hashing files' content: CRC-32 (zlib), MD5 and SHA-1 (libcrypto) of the
// same bytes in one read. MD5 is the slowest of the three and cannot be
// split, so it runs on a thread of its own over one buffer while the next
// is read and the other two hashes are taken.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "catalogue/file_hashes.h"
#include "dos/dos.h"

namespace qb {

// The progress of a hashing as one line: "412.0 of 1024.0 MB hashed, 40%,
// about 0:12 left" (the estimate from the rate so far; none in the first
// second).
std::string HashingProgressText(std::uint64_t done, std::uint64_t total, double seconds);

class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  // Hashes bytes given in order: Start, any number of Add, Finish.
  void Start();
  void Add(std::span<const std::uint8_t> bytes);
  FileHashes Finish();

  // How hashing one file went: its hashes, or why there are none.
  struct FileRead {
    std::optional<FileHashes> hashes;
    bool stopped = false;  // progress asked to stop
    int dos_error = 0;     // the file could not be opened or read
  };
  // The hashes of the file a directory reading named by its host path,
  // read through the DOS layer (a host file, or one inside a disk image).
  // progress is told the bytes of each block as it is read and answers
  // false to stop.
  FileRead HashFile(Dos& dos, const std::string& host_path,
                    const std::function<bool(std::uint64_t)>& progress);

  // The hashes of bytes in memory.
  static FileHashes Of(std::span<const std::uint8_t> bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb
