// ZIP: the central directory alone, for what libarchive does not hand out
// of it: each member's stored CRC-32 and sizes (their zip64 forms where the
// 32-bit fields say so). The end record is looked for in the archive's
// last 64 KB and a little more; the directory it names is walked entry by
// entry, each read whole before it is used, and nothing is unpacked.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"

namespace qb::archive_formats {

namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kMostComment = 0xFFFF;
constexpr std::size_t kZip64Locator = 20;
constexpr std::size_t kZip64End = 56;
constexpr std::size_t kEntryFixed = 46;
constexpr std::uint32_t kMarked32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarked16 = 0xFFFF;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kEncryptedFlag = 0x0001;

std::uint64_t Quad(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(Long(p)) | static_cast<std::uint64_t>(Long(p + 4)) << 32;
}

struct Directory {
  std::uint64_t entries = 0;
  std::uint64_t offset = 0;
};

// The end record nearest the end whose comment reaches the end exactly,
// and the directory it (or its zip64 record) names; nullopt when there is
// none.
std::optional<Directory> FindDirectory(ArchiveBytes& bytes) {
  const std::uint64_t size = bytes.Size();
  if (size < kEndRecord) return std::nullopt;
  const std::uint64_t from =
      size > kEndRecord + kMostComment ? size - kEndRecord - kMostComment : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(size - from));
  if (!ReadExactly(bytes, tail.data(), tail.size(), from)) return std::nullopt;
  for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    const std::uint8_t* e = tail.data() + at;
    if (std::memcmp(e, "PK\5\6", 4) != 0) continue;
    if (at + kEndRecord + Word(e + 20) != tail.size()) continue;
    const std::uint64_t end_at = from + at;
    Directory d{Word(e + 10), Long(e + 16)};
    const std::uint32_t length = Long(e + 12);
    if (d.entries == kMarked16 || d.offset == kMarked32 || length == kMarked32) {
      std::uint8_t locator[kZip64Locator];
      std::uint8_t end64[kZip64End];
      if (end_at < kZip64Locator ||
          !ReadExactly(bytes, locator, sizeof locator, end_at - kZip64Locator) ||
          std::memcmp(locator, "PK\6\7", 4) != 0 ||
          !ReadExactly(bytes, end64, sizeof end64, Quad(locator + 8)) ||
          std::memcmp(end64, "PK\6\6", 4) != 0) {
        return std::nullopt;
      }
      return Directory{Quad(end64 + 32), Quad(end64 + 48)};
    }
    // An archive behind a program (a self-extractor) or other bytes keeps
    // offsets from its own start: the directory then ends at the end record.
    std::uint8_t signature[4];
    if ((!ReadExactly(bytes, signature, 4, d.offset) || std::memcmp(signature, "PK\1\2", 4) != 0) &&
        end_at >= length) {
      d.offset = end_at - length;
    }
    return d;
  }
  return std::nullopt;
}

}  // namespace

ArchiveStatus ReadZipDirectory(ArchiveBytes& bytes, const ArchiveLimits& limits,
                               const MemberVisitor& visit) {
  const std::optional<Directory> directory = FindDirectory(bytes);
  if (!directory) return ArchiveStatus::kNotArchive;
  std::uint64_t offset = directory->offset;
  bool left_out = false;
  std::vector<std::uint8_t> variable;
  for (std::uint64_t k = 0; k < directory->entries; ++k) {
    if (k == limits.members) return ArchiveStatus::kTooLarge;
    std::uint8_t fixed[kEntryFixed];
    if (!ReadExactly(bytes, fixed, kEntryFixed, offset) || std::memcmp(fixed, "PK\1\2", 4) != 0) {
      return ArchiveStatus::kDamaged;
    }
    const std::size_t name_length = Word(fixed + 28);
    const std::size_t extra_length = Word(fixed + 30);
    const std::size_t comment_length = Word(fixed + 32);
    const std::uint64_t next = offset + kEntryFixed + name_length + extra_length + comment_length;
    ArchiveMember member;
    member.crc32 = Long(fixed + 16);
    member.encrypted = (Word(fixed + 8) & kEncryptedFlag) != 0;
    member.size = Long(fixed + 24);
    member.time = DosTime(Word(fixed + 14), Word(fixed + 12));
    if (name_length == 0 || name_length > limits.name_bytes) {
      left_out = true;
      offset = next;
      continue;
    }
    // Name and extra field: at most 64 KB + the name bound.
    variable.resize(name_length + extra_length);
    if (!ReadExactly(bytes, variable.data(), variable.size(), offset + kEntryFixed)) {
      return ArchiveStatus::kDamaged;
    }
    offset = next;
    const std::string_view name(reinterpret_cast<const char*>(variable.data()), name_length);
    member.directory = name.back() == '/' || name.back() == '\\';
    member.path = MemberPath(name);
    if (member.path.empty()) {
      if (!member.directory) left_out = true;
      continue;
    }
    // The zip64 field holds, in this order, those of the unpacked size,
    // the packed size and the header offset that their 32-bit fields mark.
    if (Long(fixed + 24) == kMarked32) {
      const std::uint8_t* extra = variable.data() + name_length;
      for (std::size_t at = 0; at + 4 <= extra_length;) {
        const std::uint16_t id = Word(extra + at);
        const std::size_t length = Word(extra + at + 2);
        if (at + 4 + length > extra_length) break;
        if (id == kZip64Extra && length >= 8) member.size = Quad(extra + at + 4);
        at += 4 + length;
      }
    }
    if (member.directory) member.size = 0;
    if (!visit(member, nullptr)) return ArchiveStatus::kListed;
  }
  return left_out ? ArchiveStatus::kDamaged : ArchiveStatus::kListed;
}

}  // namespace qb::archive_formats
