// Microsoft cabinets (CAB): the header, then at its offset the table of
// the files, each a fixed part (unpacked size, offset in its folder, its
// folder, DOS date, time, attributes) and its NUL-terminated name. Only
// that table is read, so a cabinet is listed without touching its packed
// data (libarchive's reader unpacks to pass over members, and a damaged
// cabinet crashes it there).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"

namespace qb::archive_formats {

namespace {

constexpr std::size_t kHeader = 36;
constexpr std::size_t kFileFixed = 16;
constexpr std::size_t kMostName = 256;

}  // namespace

bool LooksLikeCab(ArchiveBytes& bytes) {
  std::uint8_t h[8];
  return ReadExactly(bytes, h, sizeof h, 0) && std::memcmp(h, "MSCF", 4) == 0 && Long(h + 4) == 0;
}

ArchiveStatus ReadCab(ArchiveBytes& bytes, const ArchiveLimits& limits,
                      const MemberVisitor& visit) {
  std::uint8_t h[kHeader];
  if (!ReadExactly(bytes, h, kHeader, 0) || std::memcmp(h, "MSCF", 4) != 0) {
    return ArchiveStatus::kNotArchive;
  }
  const std::uint16_t files = Word(h + 28);
  std::uint64_t offset = Long(h + 16);
  bool left_out = false;
  for (std::uint32_t k = 0; k < files; ++k) {
    if (k == limits.members) return ArchiveStatus::kTooLarge;
    std::uint8_t entry[kFileFixed + kMostName + 1];
    if (!ReadExactly(bytes, entry, kFileFixed, offset)) return ArchiveStatus::kDamaged;
    // The name runs to its NUL, at most 256 bytes on.
    const std::int64_t got = bytes.Read(entry + kFileFixed, kMostName + 1, offset + kFileFixed);
    if (got <= 0) return ArchiveStatus::kDamaged;
    const auto* name = reinterpret_cast<const char*>(entry + kFileFixed);
    const void* nul = std::memchr(name, 0, static_cast<std::size_t>(got));
    if (nul == nullptr) return ArchiveStatus::kDamaged;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - name);
    offset += kFileFixed + length + 1;

    ArchiveMember member;
    member.path = length <= limits.name_bytes ? MemberPath(std::string_view(name, length)) : "";
    if (member.path.empty()) {
      left_out = true;
      continue;
    }
    member.size = Long(entry);
    member.time = DosTime(Word(entry + 10), Word(entry + 12));
    if (!visit(member, nullptr)) return ArchiveStatus::kListed;
  }
  return left_out ? ArchiveStatus::kDamaged : ArchiveStatus::kListed;
}

}  // namespace qb::archive_formats
