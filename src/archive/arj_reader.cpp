// ARJ archives: a main header, then one local header per member, each
// followed by the member's packed bytes, and an empty header at the end.
// A header is the two signature bytes 0x60 0xEA, its length (at most
// 2600), the basic header and its CRC-32, then extended headers, each
// with its length and CRC-32, ended by a zero length. Every header's CRC
// is checked and every step must move forward, so that a damaged archive
// ends the listing instead of looping or reading nonsense.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"

namespace qb::archive_formats {

namespace {

constexpr std::uint8_t kId0 = 0x60;
constexpr std::uint8_t kId1 = 0xEA;
constexpr std::size_t kMostBasicHeader = 2600;
constexpr std::size_t kFixedPart = 30;
constexpr int kMostExtendedHeaders = 64;
constexpr std::uint8_t kGarbled = 0x01;
constexpr std::uint8_t kStored = 0;
// Archives made on these systems keep Unix times instead of DOS ones.
constexpr std::uint8_t kUnixHost = 2;
constexpr std::uint8_t kNextHost = 8;
enum FileType : std::uint8_t { kBinary = 0, kText = 1, kComment = 2, kDirectory = 3, kLabel = 4 };

struct Header {
  std::uint8_t basic[kMostBasicHeader];
  std::size_t length = 0;   // 0: the end of the archive
  std::uint64_t after = 0;  // the offset just past the header and its extended headers
};

enum class HeaderRead { kOk, kEnd, kBad };

HeaderRead ReadHeader(ArchiveBytes& bytes, std::uint64_t offset, Header& h) {
  std::uint8_t start[4];
  if (!ReadExactly(bytes, start, 4, offset)) return HeaderRead::kBad;
  if (start[0] != kId0 || start[1] != kId1) return HeaderRead::kBad;
  h.length = Word(start + 2);
  if (h.length == 0) return HeaderRead::kEnd;
  if (h.length > kMostBasicHeader || h.length < kFixedPart) return HeaderRead::kBad;
  if (!ReadExactly(bytes, h.basic, h.length, offset + 4)) return HeaderRead::kBad;
  std::uint8_t crc[4];
  if (!ReadExactly(bytes, crc, 4, offset + 4 + h.length)) return HeaderRead::kBad;
  if (Crc32(h.basic, h.length) != Long(crc)) return HeaderRead::kBad;
  if (h.basic[0] < kFixedPart || h.basic[0] > h.length) return HeaderRead::kBad;
  std::uint64_t at = offset + 4 + h.length + 4;
  for (int k = 0;; ++k) {
    if (k == kMostExtendedHeaders) return HeaderRead::kBad;
    std::uint8_t size[2];
    if (!ReadExactly(bytes, size, 2, at)) return HeaderRead::kBad;
    at += 2;
    if (Word(size) == 0) break;
    at += Word(size) + 4u;
  }
  h.after = at;
  return HeaderRead::kOk;
}

// The text at [from, length) of the basic header up to its NUL; false when
// there is no NUL.
bool Text(const Header& h, std::size_t from, std::string_view& out) {
  if (from >= h.length) return false;
  const auto* begin = reinterpret_cast<const char*>(h.basic + from);
  const void* nul = std::memchr(begin, 0, h.length - from);
  if (nul == nullptr) return false;
  out = std::string_view(begin, static_cast<std::size_t>(static_cast<const char*>(nul) - begin));
  return true;
}

}  // namespace

bool LooksLikeArj(ArchiveBytes& bytes) {
  Header h;
  return ReadHeader(bytes, 0, h) == HeaderRead::kOk && h.basic[6] == kComment;
}

ArchiveStatus ReadArj(ArchiveBytes& bytes, const ArchiveLimits& limits,
                      const MemberVisitor& visit) {
  const std::uint64_t size = bytes.Size();
  Header h;
  if (ReadHeader(bytes, 0, h) != HeaderRead::kOk) return ArchiveStatus::kNotArchive;
  std::uint64_t offset = h.after;
  std::size_t listed = 0;
  bool left_out = false;
  for (;;) {
    const HeaderRead read = ReadHeader(bytes, offset, h);
    if (read == HeaderRead::kEnd) break;
    if (read == HeaderRead::kBad) return ArchiveStatus::kDamaged;
    if (listed == limits.members) return ArchiveStatus::kTooLarge;
    const std::uint8_t* b = h.basic;
    const std::uint64_t packed = Long(b + 12);
    const std::uint64_t data = h.after;
    const std::uint64_t next = data + packed;

    std::string_view name;
    const std::uint8_t type = b[6];
    if (!Text(h, b[0], name)) return ArchiveStatus::kDamaged;
    if (type == kBinary || type == kText || type == kDirectory) {
      ArchiveMember member;
      member.path = name.size() <= limits.name_bytes ? MemberPath(name) : std::string();
      if (member.path.empty()) {
        left_out = true;
      } else {
        member.directory = type == kDirectory;
        member.size = member.directory ? 0 : Long(b + 16);
        member.encrypted = (b[4] & kGarbled) != 0;
        if (b[3] == kUnixHost || b[3] == kNextHost) {
          member.time.kind = MemberTime::Kind::kEpoch;
          member.time.epoch = Long(b + 8);
        } else {
          member.time = DosTime(Word(b + 10), Word(b + 8));
        }
        if (!member.directory) member.crc32 = Long(b + 20);
        ++listed;
        const bool readable = !member.directory && !member.encrypted && b[5] == kStored &&
                              packed == member.size && next <= size;
        StoredContent content(bytes, data, packed);
        if (!visit(member, readable ? &content : nullptr)) return ArchiveStatus::kListed;
      }
    }
    // A member whose bytes run past the end is the last one there is.
    if (next > size) return ArchiveStatus::kDamaged;
    offset = next;
  }
  return left_out ? ArchiveStatus::kDamaged : ArchiveStatus::kListed;
}

}  // namespace qb::archive_formats
