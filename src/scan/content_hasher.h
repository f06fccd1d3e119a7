// Hashing files' content: CRC-32 (zlib), MD5 and SHA-1 (libcrypto) of the
// same bytes in one read. MD5 is the slowest of the three and cannot be
// split, so a ContentHasher runs it on a thread of its own while it takes
// the other two; HashFiles hashes several files at once besides, each on a
// lane of its own, while the calling thread does all the reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/file_hashes.h"
#include "dos/dos.h"

namespace qb {

// The progress of a hashing as one line: "412.0 of 1024.0 MB hashed, 40%,
// about 0:12 left" (the estimate from the rate so far; none in the first
// second).
std::string HashingProgressText(std::uint64_t done, std::uint64_t total, double seconds);

// The progress of a hashing for a line that is written over and over:
// Line gives HashingProgressText for done of total bytes, timed from the
// first call, or "" when the last line was given less than a fifth of a
// second ago (the first and the last, done == total, always come).
class HashingProgress {
 public:
  std::string Line(std::uint64_t done, std::uint64_t total);

 private:
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point last_{};
  bool given_ = false;
};

class ContentHasher {
 public:
  ContentHasher();
  ~ContentHasher();
  ContentHasher(const ContentHasher&) = delete;
  ContentHasher& operator=(const ContentHasher&) = delete;

  // Hashes bytes given in order: Start, any number of Add, Finish. MD5
  // and SHA-1 come from libcrypto, loaded with the first hasher: Finish
  // answers nullopt when it cannot be loaded.
  void Start();
  void Add(std::span<const std::uint8_t> bytes);
  std::optional<FileHashes> Finish();

  // The hashes of bytes in memory (nullopt as Finish).
  static std::optional<FileHashes> Of(std::span<const std::uint8_t> bytes);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How hashing one file went: its hashes, or why there are none.
struct FileRead {
  std::optional<FileHashes> hashes;
  int dos_error = 0;  // the file could not be opened or read
};

// The hashes of the files a directory reading named by their host paths,
// read through the DOS layer (host files, or files inside a disk image)
// on the calling thread only, and hashed on up to lanes threads at once.
// progress is told the bytes of each block as it is read and answers
// false to stop: stopped is then set and what was read is dropped.
std::vector<FileRead> HashFiles(Dos& dos, const std::vector<std::string>& host_paths,
                                const std::function<bool(std::uint64_t)>& progress, bool& stopped,
                                int lanes = 4);

}  // namespace qb
