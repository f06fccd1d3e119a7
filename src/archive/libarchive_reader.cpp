// The formats libarchive lists, read from an ArchiveBytes through its
// callbacks. Only formats and compressions that libarchive reads itself
// are turned on: none that runs an outside program, no mtree, whose
// reader opens the files a text names, and no cabinet, whose reader
// crashes on a damaged one (cab_reader.cpp lists them).
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"
#include "archive/libarchive_calls.h"

namespace qb::archive_formats {

namespace {

constexpr std::size_t kBlock = 64 * 1024;
// A reader asking again (ARCHIVE_RETRY) this often is given up.
constexpr int kMostRetries = 16;

struct Feed {
  ArchiveBytes& bytes;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::vector<char> buffer = std::vector<char>(kBlock);
};

la_ssize_t ReadBlock(struct archive*, void* client, const void** block) {
  auto* feed = static_cast<Feed*>(client);
  *block = feed->buffer.data();
  if (feed->position >= feed->size) return 0;
  const std::int64_t got =
      feed->bytes.Read(feed->buffer.data(), feed->buffer.size(), feed->position);
  if (got < 0) return ARCHIVE_FATAL;
  feed->position += static_cast<std::uint64_t>(got);
  return static_cast<la_ssize_t>(got);
}

la_int64_t Skip(struct archive*, void* client, la_int64_t request) {
  auto* feed = static_cast<Feed*>(client);
  if (request <= 0) return 0;
  const std::uint64_t left = feed->size - std::min(feed->position, feed->size);
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
  feed->position += n;
  return static_cast<la_int64_t>(n);
}

la_int64_t Seek(struct archive*, void* client, la_int64_t offset, int whence) {
  auto* feed = static_cast<Feed*>(client);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(feed->position);
  if (whence == SEEK_END) base = static_cast<std::int64_t>(feed->size);
  const std::int64_t target = base + offset;
  if (target < 0) return ARCHIVE_FATAL;
  feed->position = static_cast<std::uint64_t>(target);
  return target;
}

struct ArchiveCloser {
  const LibarchiveCalls* la;
  void operator()(struct archive* a) const { la->read_free(a); }
};

// The bytes of the current entry, unpacked through libarchive, charged to
// the reading's budget.
class EntryContent : public MemberContent {
 public:
  // first_charge: what reading the first byte unpacks before it (the
  // members passed over in a solid archive). charged: the member's bytes
  // charged already as its header was read (a compressed stream unpacks
  // them whether they are read or passed over): reading them charges
  // nothing more, and the member ends there.
  EntryContent(const LibarchiveCalls& la, struct archive* a, std::uint64_t& budget,
               std::uint64_t first_charge, std::uint64_t charged)
      : la_(la),
        a_(a),
        budget_(budget),
        first_charge_(first_charge),
        charged_(charged),
        precharged_(charged > 0) {}
  std::int64_t Read(void* data, std::size_t size) override {
    if (failed_) return -1;
    if (!used_) {
      used_ = true;
      if (first_charge_ > budget_) {
        failed_ = true;
        return -1;
      }
      budget_ -= first_charge_;
    }
    std::uint64_t& left = precharged_ ? charged_ : budget_;
    if (left == 0) {
      if (precharged_) return 0;
      failed_ = true;
      return -1;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    const la_ssize_t got = la_.read_data(a_, data, want);
    if (got < 0) {
      failed_ = true;
      return -1;
    }
    left -= static_cast<std::uint64_t>(got);
    return got;
  }
  bool Failed() const { return failed_; }
  bool Used() const { return used_; }

 private:
  const LibarchiveCalls& la_;
  struct archive* a_;
  std::uint64_t& budget_;
  std::uint64_t first_charge_;
  std::uint64_t charged_;
  bool precharged_;
  bool used_ = false;
  bool failed_ = false;
};

// The files a ZIP's central directory names, with the CRC-32s it stores,
// by member path, in the directory's order (a path stored twice keeps
// both, taken in turn).
using ZipDirectory = std::map<std::string, std::deque<ArchiveMember>>;
ZipDirectory ReadDirectory(ArchiveBytes& bytes, const ArchiveLimits& limits) {
  ZipDirectory files;
  ReadZipDirectory(bytes, limits, [&files](const ArchiveMember& member, MemberContent*) {
    if (!member.directory) files[member.path].push_back(member);
    return true;
  });
  return files;
}

bool Solid(int format) {
  const int family = format & ARCHIVE_FORMAT_BASE_MASK;
  return family == ARCHIVE_FORMAT_7ZIP || family == ARCHIVE_FORMAT_RAR ||
         family == ARCHIVE_FORMAT_RAR_V5;
}

}  // namespace

ArchiveStatus ReadWithLibarchive(ArchiveBytes& bytes, const ArchiveLimits& limits,
                                 const MemberVisitor& visit) {
  LibarchiveCalls la;
  // Without the library nothing can be told of the bytes.
  if (!la.Load()) return ArchiveStatus::kNotArchive;
  std::unique_ptr<struct archive, ArchiveCloser> owner(la.read_new(), ArchiveCloser{&la});
  struct archive* a = owner.get();
  if (a == nullptr) return ArchiveStatus::kDamaged;
  la.support_format_zip(a);
  la.support_format_7zip(a);
  la.support_format_rar(a);
  la.support_format_rar5(a);
  la.support_format_lha(a);
  la.support_format_tar(a);
  la.support_format_cpio(a);
  la.support_format_iso9660(a);
  la.support_format_xar(a);
  la.support_filter_gzip(a);
  la.support_filter_bzip2(a);
  la.support_filter_xz(a);
  la.support_filter_lzma(a);
  la.support_filter_lzip(a);
  la.support_filter_zstd(a);
  la.support_filter_compress(a);
  la.support_filter_lz4(a);

  Feed feed{bytes};
  feed.size = bytes.Size();
  la.set_read_callback(a, ReadBlock);
  la.set_skip_callback(a, Skip);
  la.set_seek_callback(a, Seek);
  la.set_callback_data(a, &feed);
  if (la.open1(a) != ARCHIVE_OK) return ArchiveStatus::kNotArchive;

  std::uint64_t budget = limits.unpacked_bytes;
  // Bytes of members passed over since a member's content was last read:
  // in a solid archive, reading one unpacks those before it.
  std::uint64_t passed_over = 0;
  std::size_t listed = 0;
  int retries = 0;
  bool first = true;
  bool left_out = false;
  std::optional<ZipDirectory> zip_files;
  const auto is_zip = [&] {
    return (la.format(a) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
  };
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = la.next_header(a, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status == ARCHIVE_RETRY) {
      if (++retries > kMostRetries) return ArchiveStatus::kDamaged;
      continue;
    }
    if (status < ARCHIVE_WARN) {
      // Nothing of any format was found at the start: not an archive.
      if (first && la.format(a) == 0) return ArchiveStatus::kNotArchive;
      // Past a damaged member of a ZIP, the files its central directory
      // names that were not reached are listed from it, with the CRC-32s
      // it stores; their bytes are not handed out.
      if (is_zip()) {
        if (!zip_files) zip_files = ReadDirectory(bytes, limits);
        for (const auto& [path, members] : *zip_files) {
          for (const ArchiveMember& member : members) {
            if (listed == limits.members) return ArchiveStatus::kTooLarge;
            ++listed;
            if (!visit(member, nullptr)) return ArchiveStatus::kDamaged;
          }
        }
      }
      return ArchiveStatus::kDamaged;
    }
    first = false;
    if (listed == limits.members) return ArchiveStatus::kTooLarge;

    const bool compressed = la.filter_count(a) > 1;
    const la_int64_t size = la.entry_size_is_set(entry) ? la.entry_size(entry) : 0;
    const std::uint64_t member_size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    // Passing a member of a compressed stream unpacks it.
    if (compressed) {
      if (member_size > budget) return ArchiveStatus::kTooLarge;
      budget -= member_size;
    }

    const char* name = la.entry_pathname(entry);
    const std::size_t name_length = name == nullptr ? 0 : std::strlen(name);
    if (name_length == 0 || name_length > limits.name_bytes) {
      left_out = true;
      continue;
    }
    ArchiveMember member;
    member.path = MemberPath(std::string_view(name, name_length));
    member.directory = la.entry_filetype(entry) == AE_IFDIR;
    if (member.path.empty()) {
      // The archive's own top folder ("./") is no member.
      if (!member.directory) left_out = true;
      continue;
    }
    member.size = member.directory ? 0 : member_size;
    member.encrypted = la.entry_is_encrypted(entry) != 0;
    if (la.entry_mtime_is_set(entry)) {
      member.time.kind = MemberTime::Kind::kEpoch;
      member.time.epoch = la.entry_mtime(entry);
    }
    if (is_zip() && !member.directory) {
      if (!zip_files) zip_files = ReadDirectory(bytes, limits);
      if (const auto found = zip_files->find(member.path);
          found != zip_files->end() && !found->second.empty()) {
        member.crc32 = found->second.front().crc32;
        found->second.pop_front();
      }
    }
    ++listed;

    const bool solid = Solid(la.format(a));
    const bool readable =
        !member.directory && !member.encrypted && (!solid || passed_over <= budget) && budget > 0;
    EntryContent content(la, a, budget, solid ? passed_over : 0, compressed ? member_size : 0);
    if (!visit(member, readable ? &content : nullptr)) break;
    if (content.Failed() && compressed) return ArchiveStatus::kDamaged;
    passed_over = content.Used() ? 0 : passed_over + member.size;
  }
  return left_out ? ArchiveStatus::kDamaged : ArchiveStatus::kListed;
}

}  // namespace qb::archive_formats
