/*
 * Makes the MD5, SHA-1 and CRC-32 of byte streams in one pass, for one stream or for a list of
 * files at once. A ContentHasher is used in the order Start, Add for each block, Finish, and
 * shares each block between its own MD5 thread and the caller. HashFiles does all the reading on
 * the calling thread and passes filled buffers through a ring to each lane, whose thread runs a
 * ContentHasher of its own. Without libcrypto the streams still run through, but Finish gives no
 * hashes.
 */
#include "scan/content_hasher.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "dos/dos_errors.h"
#include "scan/crypto_calls.h"

namespace qb {

namespace {

// zlib's crc32 takes its length as a uInt.
constexpr std::size_t kCrcStep = std::size_t{1} << 30;

// Owns one digest context. Without libcrypto both pointers are null and the destructor does
// nothing; copying is barred because two owners would free the same context.
struct DigestContext {
  explicit DigestContext(const CryptoCalls* calls)
      : crypto(calls), context(calls != nullptr ? calls->md_ctx_new() : nullptr) {}
  ~DigestContext() {
    if (context != nullptr) crypto->md_ctx_free(context);
  }
  DigestContext(const DigestContext&) = delete;
  DigestContext& operator=(const DigestContext&) = delete;
  const CryptoCalls* crypto;
  EVP_MD_CTX* context;
};

}  // namespace

struct ContentHasher::Impl {
  Impl() : crypto(Loaded(calls)), md5(crypto), sha1(crypto), worker([this] { Work(); }) {}

  static const CryptoCalls* Loaded(CryptoCalls& calls) { return calls.Load() ? &calls : nullptr; }
  // Whether MD5 and SHA-1 can be made: libcrypto was loaded and gave both
  // contexts.
  bool Ready() const { return md5.context != nullptr && sha1.context != nullptr; }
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
      // The lock is released for the digest itself; pending stays true meanwhile, so WaitMd5 keeps
      // the owner away from the MD5 context and the bytes. It is cleared even when nothing could
      // be digested, or the waiting side would hang.
      lock.unlock();
      if (Ready()) crypto->digest_update(md5.context, bytes.data(), bytes.size());
      lock.lock();
      pending = false;
      done.notify_all();
    }
  }
  // SHA-1 and CRC-32 on the calling thread.
  void AddOthers(std::span<const std::uint8_t> bytes) {
    if (Ready()) crypto->digest_update(sha1.context, bytes.data(), bytes.size());
    // 2.5 GiB go in as 1, 1 and 0.5 GiB, each call continuing from the last value. Empty input
    // skips the loop and keeps the CRC, whereas crc32 given a null pointer would return the start
    // value.
    for (std::size_t at = 0; at < bytes.size(); at += kCrcStep) {
      const std::size_t length = std::min(kCrcStep, bytes.size() - at);
      crc = crc32(crc, bytes.data() + at, static_cast<uInt>(length));
    }
  }

  // The order of these four members matters: the later ones are built from those above, and
  // destruction in reverse frees the contexts while the loaded calls still exist.
  CryptoCalls calls;
  const CryptoCalls* crypto;  // nullptr when libcrypto cannot be loaded
  DigestContext md5;
  DigestContext sha1;
  uLong crc = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::span<const std::uint8_t> job;
  bool pending = false;
  bool quit = false;
  // Last, so that it starts once everything it uses is there.
  std::thread worker;
};

// With 25 of 100 MB done after 10 seconds, left is 10 * 75 / 25 = 30 and the text reads 25.0 of
// 100.0 MB hashed, 25%, about 0:30 left. A total of 0 counts as 100% to avoid the division, and no
// time is estimated in the first second or before a byte is done.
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

// The first call starts the clock and gives a line; later ones return an empty text until 200 ms
// have passed since the last line given, except that done reaching total is reported at once.
std::string HashingProgress::Line(std::uint64_t done, std::uint64_t total) {
  const auto now = std::chrono::steady_clock::now();
  if (!given_) start_ = now;
  if (given_ && done < total && now - last_ < std::chrono::milliseconds(200)) return "";
  last_ = now;
  given_ = true;
  return HashingProgressText(done, total, std::chrono::duration<double>(now - start_).count());
}

ContentHasher::ContentHasher() : impl_(std::make_unique<Impl>()) {}
ContentHasher::~ContentHasher() = default;

void ContentHasher::Start() {
  impl_->WaitMd5();
  if (impl_->Ready()) {
    impl_->crypto->digest_init(impl_->md5.context, impl_->crypto->md5(), nullptr);
    impl_->crypto->digest_init(impl_->sha1.context, impl_->crypto->sha1(), nullptr);
  }
  impl_->crc = crc32(0, nullptr, 0);
}

// Takes about as long as the slower of the two sides rather than their sum. The last wait is what
// lets the caller refill its buffer as soon as this returns.
void ContentHasher::Add(std::span<const std::uint8_t> bytes) {
  impl_->WaitMd5();
  impl_->SubmitMd5(bytes);
  impl_->AddOthers(bytes);
  impl_->WaitMd5();
}

std::optional<FileHashes> ContentHasher::Finish() {
  impl_->WaitMd5();
  if (!impl_->Ready()) return std::nullopt;
  FileHashes hashes;
  unsigned int length = 0;
  impl_->crypto->digest_final(impl_->md5.context, hashes.md5.data(), &length);
  impl_->crypto->digest_final(impl_->sha1.context, hashes.sha1.data(), &length);
  hashes.crc32 = static_cast<std::uint32_t>(impl_->crc);
  return hashes;
}

std::optional<FileHashes> ContentHasher::Of(std::span<const std::uint8_t> bytes) {
  ContentHasher hasher;
  hasher.Start();
  hasher.Add(bytes);
  return hasher.Finish();
}

namespace {

constexpr std::size_t kLaneBlock = std::size_t{256} << 10;
constexpr int kLaneDepth = 3;

// One lane: a thread hashing the blocks of one file after another, in the
// order they were read, from a ring of kLaneDepth buffers.
struct Lane {
  enum class Kind { kData, kEnd, kDrop };
  struct Slot {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kLaneBlock);
    std::size_t length = 0;
    // Kept in the slot because the reading may have moved the lane on to its next file while this
    // block still waits to be hashed.
    std::size_t file = 0;
    Kind kind = Kind::kData;
  };
  std::array<Slot, kLaneDepth> slots;
  int head = 0;   // the next slot to hash
  int count = 0;  // slots read and not yet hashed
  // The reading's side: the file being read on this lane.
  int handle = -1;
  std::size_t file = 0;
  std::uint64_t offset = 0;
  std::condition_variable work;
  std::thread thread;
};

}  // namespace

std::vector<FileRead> HashFiles(Dos& dos, const std::vector<std::string>& host_paths,
                                const std::function<bool(std::uint64_t)>& progress, bool& stopped,
                                int lanes) {
  stopped = false;
  std::vector<FileRead> results(host_paths.size());
  if (host_paths.empty()) return results;
  const std::size_t lane_count =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(lanes, 1)), 1, host_paths.size());
  std::vector<Lane> pool(lane_count);
  std::mutex mutex;
  std::condition_variable room;
  bool quit = false;

  for (Lane& lane : pool) {
    lane.thread = std::thread([&lane, &mutex, &room, &quit, &results] {
      ContentHasher hasher;
      bool started = false;
      std::unique_lock lock(mutex);
      for (;;) {
        lane.work.wait(lock, [&] { return lane.count > 0 || quit; });
        if (quit) return;
        Lane::Slot& slot = lane.slots[static_cast<std::size_t>(lane.head)];
        // Hashing runs unlocked. The slot still counts as queued until count drops below, so the
        // reading cannot refill it meanwhile.
        lock.unlock();
        // An empty file arrives as a kEnd slot alone, so starting here rather than on data gives
        // it the hashes of no bytes.
        if (!started) {
          hasher.Start();
          started = true;
        }
        if (slot.kind == Lane::Kind::kData) {
          hasher.Add(std::span<const std::uint8_t>(slot.buffer.data(), slot.length));
        } else {
          const std::optional<FileHashes> hashes = hasher.Finish();
          if (slot.kind == Lane::Kind::kEnd) {
            // Written without the lock: for a file that ends in kEnd the reading side leaves the
            // entry alone until the threads are joined.
            results[slot.file].hashes = hashes;
            // Without libcrypto no file has hashes: each says so.
            if (!hashes) results[slot.file].dos_error = kErrDeviceFault;
          }
          started = false;
        }
        lock.lock();
        lane.head = (lane.head + 1) % kLaneDepth;
        --lane.count;
        room.notify_all();
      }
    });
  }

  std::size_t next = 0;
  // Puts what a slot was read for on its lane.
  auto hand_over = [&](Lane& lane) {
    std::lock_guard lock(mutex);
    ++lane.count;
    lane.work.notify_all();
  };
  // One pass reads at most one block for each lane; a lane with a full ring is skipped and does
  // not hold up the others.
  for (;;) {
    bool busy = false;
    bool moved = false;
    for (Lane& lane : pool) {
      while (lane.handle < 0 && next < host_paths.size()) {
        lane.file = next++;
        lane.offset = 0;
        lane.handle = dos.OpenFileForReading(host_paths[lane.file]);
        if (lane.handle < 0) results[lane.file].dos_error = dos.DosErrorNumber();
      }
      if (lane.handle < 0) continue;
      busy = true;
      int free_slot = -1;
      {
        std::lock_guard lock(mutex);
        // The slot after the queued ones is the reading's to fill.
        if (lane.count < kLaneDepth) free_slot = (lane.head + lane.count) % kLaneDepth;
      }
      if (free_slot < 0) continue;
      Lane::Slot& slot = lane.slots[static_cast<std::size_t>(free_slot)];
      slot.file = lane.file;
      const std::int64_t got = dos.ReadBytes(lane.handle, slot.buffer, lane.offset);
      moved = true;
      if (got <= 0) {
        if (got < 0) results[lane.file].dos_error = dos.DosErrorNumber();
        slot.kind = got < 0 ? Lane::Kind::kDrop : Lane::Kind::kEnd;
        dos.CloseFile(lane.handle);
        lane.handle = -1;
        hand_over(lane);
        continue;
      }
      slot.kind = Lane::Kind::kData;
      slot.length = static_cast<std::size_t>(got);
      lane.offset += static_cast<std::uint64_t>(got);
      hand_over(lane);
      if (progress && !progress(static_cast<std::uint64_t>(got))) {
        stopped = true;
        break;
      }
    }
    // A lane that closed its file in this pass still counts as busy, so another pass follows and
    // can give it the next file.
    if (stopped || (!busy && next == host_paths.size())) break;
    if (!moved) {
      // Every lane's ring is full: wait for one to hash a block.
      std::unique_lock lock(mutex);
      room.wait(lock, [&] {
        return std::any_of(pool.begin(), pool.end(), [](const Lane& lane) {
          return lane.handle >= 0 && lane.count < kLaneDepth;
        });
      });
    }
  }
  {
    // What was handed over is hashed first, unless the reading stopped.
    std::unique_lock lock(mutex);
    if (!stopped) {
      room.wait(lock, [&] {
        return std::all_of(pool.begin(), pool.end(),
                           [](const Lane& lane) { return lane.count == 0; });
      });
    }
    // The lanes test quit before count, so after a stop the blocks still queued are dropped.
    quit = true;
    for (Lane& lane : pool) lane.work.notify_all();
  }
  for (Lane& lane : pool) {
    lane.thread.join();
    if (lane.handle >= 0) dos.CloseFile(lane.handle);
  }
  if (stopped) {
    // Hashes of files finished before the stop are dropped too; error numbers stay.
    for (FileRead& read : results) read.hashes.reset();
  }
  return results;
}

}  // namespace qb
