#include "scan/content_hasher.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qb {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
// zlib's crc32 takes its length as a uInt.
constexpr std::size_t kCrcStep = std::size_t{1} << 30;

struct DigestContext {
  DigestContext() : context(EVP_MD_CTX_new()) {}
  ~DigestContext() { EVP_MD_CTX_free(context); }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  EVP_MD_CTX* context;
};

}  // namespace

struct ContentHasher::Impl {
  Impl() : worker([this] { Work(); }) {}
  ~Impl() {
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_all();
    worker.join();
  }

  // Hands the bytes to the MD5 thread; they must stay as they are until
  // the next WaitMd5.
  void SubmitMd5(std::span<const std::uint8_t> bytes) {
    {
      std::lock_guard lock(mutex);
      job = bytes;
      pending = true;
    }
    wake.notify_all();
  }
  void WaitMd5() {
    std::unique_lock lock(mutex);
    done.wait(lock, [this] { return !pending; });
  }
  void Work() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return pending || quit; });
      if (quit) return;
      const std::span<const std::uint8_t> bytes = job;
      lock.unlock();
      EVP_DigestUpdate(md5.context, bytes.data(), bytes.size());
      lock.lock();
      pending = false;
      done.notify_all();
    }
  }
  // SHA-1 and CRC-32 on the calling thread.
  void AddOthers(std::span<const std::uint8_t> bytes) {
    EVP_DigestUpdate(sha1.context, bytes.data(), bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += kCrcStep) {
      const std::size_t length = std::min(kCrcStep, bytes.size() - at);
      crc = crc32(crc, bytes.data() + at, static_cast<uInt>(length));
    }
  }

  DigestContext md5;
  DigestContext sha1;
  uLong crc = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::span<const std::uint8_t> job;
  bool pending = false;
  bool quit = false;
  std::vector<std::uint8_t> buffers[2];
  // Last, so that it starts once everything it uses is there.
  std::thread worker;
};

std::string HashingProgressText(std::uint64_t done, std::uint64_t total, double seconds) {
  constexpr double kMegabyte = 1024.0 * 1024.0;
  char line[96];
  const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  int written = std::snprintf(line, sizeof line, "%.1f of %.1f MB hashed, %d%%",
                              static_cast<double>(done) / kMegabyte,
                              static_cast<double>(total) / kMegabyte, percent);
  if (seconds >= 1.0 && done > 0 && done < total) {
    const double left = seconds * static_cast<double>(total - done) / static_cast<double>(done);
    const long whole = static_cast<long>(left + 0.5);
    std::snprintf(line + written, sizeof line - static_cast<std::size_t>(written),
                  ", about %ld:%02ld left", whole / 60, whole % 60);
  }
  return line;
}

ContentHasher::ContentHasher() : impl_(std::make_unique<Impl>()) {}
ContentHasher::~ContentHasher() = default;

void ContentHasher::Start() {
  impl_->WaitMd5();
  EVP_DigestInit_ex(impl_->md5.context, EVP_md5(), nullptr);
  EVP_DigestInit_ex(impl_->sha1.context, EVP_sha1(), nullptr);
  impl_->crc = crc32(0, nullptr, 0);
}

void ContentHasher::Add(std::span<const std::uint8_t> bytes) {
  impl_->WaitMd5();
  impl_->SubmitMd5(bytes);
  impl_->AddOthers(bytes);
  impl_->WaitMd5();
}

FileHashes ContentHasher::Finish() {
  impl_->WaitMd5();
  FileHashes hashes;
  unsigned int length = 0;
  EVP_DigestFinal_ex(impl_->md5.context, hashes.md5.data(), &length);
  EVP_DigestFinal_ex(impl_->sha1.context, hashes.sha1.data(), &length);
  hashes.crc32 = static_cast<std::uint32_t>(impl_->crc);
  return hashes;
}

ContentHasher::FileRead ContentHasher::HashFile(
    Dos& dos, const std::string& host_path, const std::function<bool(std::uint64_t)>& progress) {
  FileRead read;
  const int handle = dos.OpenFileForReading(host_path);
  if (handle < 0) {
    read.dos_error = dos.DosErrorNumber();
    return read;
  }
  for (std::vector<std::uint8_t>& buffer : impl_->buffers) buffer.resize(kBlockBytes);
  Start();
  std::uint64_t offset = 0;
  int current = 0;
  for (;;) {
    std::vector<std::uint8_t>& buffer = impl_->buffers[current];
    // The MD5 of the block before still runs over the other buffer.
    const std::int64_t got = dos.ReadBytes(handle, buffer, offset);
    if (got < 0) {
      read.dos_error = dos.DosErrorNumber();
      break;
    }
    if (got == 0) break;
    const std::span<const std::uint8_t> block(buffer.data(), static_cast<std::size_t>(got));
    impl_->WaitMd5();
    impl_->SubmitMd5(block);
    impl_->AddOthers(block);
    offset += static_cast<std::uint64_t>(got);
    current = 1 - current;
    if (progress && !progress(static_cast<std::uint64_t>(got))) {
      read.stopped = true;
      break;
    }
  }
  const FileHashes hashes = Finish();
  dos.CloseFile(handle);
  if (read.dos_error == 0 && !read.stopped) read.hashes = hashes;
  return read;
}

FileHashes ContentHasher::Of(std::span<const std::uint8_t> bytes) {
  ContentHasher hasher;
  hasher.Start();
  hasher.Add(bytes);
  return hasher.Finish();
}

}  // namespace qb
