// ARC archives: a chain of headers, each the marker byte 0x1A, a type
// byte, a 13-byte name, the packed size, the DOS date and time, a CRC-16
// and (from type 2 on) the unpacked size, followed by the member's packed
// bytes; type 0 ends the archive. Later versions keep a subdirectory as a
// member of type 30 whose bytes are an archive of its own members, ended
// by type 0 (or 31); types 20 to 29 carry comments and are passed over.
// Every step must move forward and stay inside its subdirectory, so that
// a damaged archive ends the listing.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"

namespace qb::archive_formats {

namespace {

constexpr std::uint8_t kMarker = 0x1A;
constexpr std::uint8_t kEnd = 0;
constexpr std::uint8_t kOldStored = 1;
constexpr std::uint8_t kStored = 2;
constexpr std::uint8_t kLastMethod = 11;
constexpr std::uint8_t kFirstInfo = 20;
constexpr std::uint8_t kLastInfo = 29;
constexpr std::uint8_t kSubdirectory = 30;
constexpr std::uint8_t kEndOfSubdirectory = 31;
constexpr std::size_t kNameField = 13;
constexpr std::size_t kHeader = 29;     // marker and type included
constexpr std::size_t kOldHeader = 25;  // type 1 has no unpacked size
// Subdirectories inside subdirectories, at most.
constexpr std::size_t kMostNesting = 16;

bool KnownType(std::uint8_t type) {
  return type <= kLastMethod || (type >= kFirstInfo && type <= kLastInfo) ||
         type == kSubdirectory || type == kEndOfSubdirectory;
}

// The stored name: up to its NUL within the field; false without one.
bool Name(const std::uint8_t* field, std::string_view& out) {
  const void* nul = std::memchr(field, 0, kNameField);
  if (nul == nullptr) return false;
  out = std::string_view(reinterpret_cast<const char*>(field),
                         static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field));
  return true;
}

}  // namespace

bool LooksLikeArc(ArchiveBytes& bytes) {
  std::uint8_t h[kHeader];
  if (bytes.Size() == 2) {
    return ReadExactly(bytes, h, 2, 0) && h[0] == kMarker && h[1] == kEnd;
  }
  if (!ReadExactly(bytes, h, kOldHeader, 0) || h[0] != kMarker) return false;
  const std::uint8_t type = h[1];
  std::string_view name;
  return type != kEnd && type != kEndOfSubdirectory && KnownType(type) && Name(h + 2, name) &&
         !name.empty();
}

ArchiveStatus ReadArc(ArchiveBytes& bytes, const ArchiveLimits& limits,
                      const MemberVisitor& visit) {
  struct Folder {
    std::string prefix;  // "" or "NAME/.../"
    std::uint64_t end;   // the offset past its bytes
  };
  std::vector<Folder> folders{{"", bytes.Size()}};
  std::uint64_t offset = 0;
  std::size_t listed = 0;
  bool left_out = false;
  for (;;) {
    // A subdirectory ends where its bytes end, whether or not its end
    // marker was there.
    while (folders.size() > 1 && offset >= folders.back().end) {
      offset = folders.back().end;
      folders.pop_back();
    }
    const Folder& folder = folders.back();
    std::uint8_t h[kHeader];
    if (!ReadExactly(bytes, h, 2, offset)) {
      // The end of the archive without its end marker.
      return folders.size() == 1 && offset == folder.end && !left_out ? ArchiveStatus::kListed
                                                                      : ArchiveStatus::kDamaged;
    }
    if (h[0] != kMarker || !KnownType(h[1])) return ArchiveStatus::kDamaged;
    const std::uint8_t type = h[1];
    if (type == kEnd || type == kEndOfSubdirectory) {
      if (folders.size() == 1) return left_out ? ArchiveStatus::kDamaged : ArchiveStatus::kListed;
      offset = folders.back().end;
      folders.pop_back();
      continue;
    }
    const std::size_t header = type == kOldStored ? kOldHeader : kHeader;
    if (!ReadExactly(bytes, h, header, offset)) return ArchiveStatus::kDamaged;
    std::string_view name;
    if (!Name(h + 2, name) || name.empty()) return ArchiveStatus::kDamaged;
    const std::uint64_t packed = Long(h + 15);
    const std::uint64_t data = offset + header;
    const std::uint64_t next = data + packed;
    // A member may not reach past the folder that holds it.
    const bool truncated = next > folder.end;
    if (type >= kFirstInfo && type <= kLastInfo) {
      if (truncated) return ArchiveStatus::kDamaged;
      offset = next;
      continue;
    }
    if (listed == limits.members) return ArchiveStatus::kTooLarge;
    const std::string part = MemberPath(name);
    if (part.empty()) {
      // A name that is no name ("\", ".."): the member is left out, a
      // subdirectory's members go to the folder above.
      left_out = true;
      if (truncated) return ArchiveStatus::kDamaged;
      if (type == kSubdirectory) {
        if (folders.size() > kMostNesting) return ArchiveStatus::kDamaged;
        folders.push_back({folder.prefix, next});
        offset = data;
      } else {
        offset = next;
      }
      continue;
    }
    ArchiveMember member;
    member.path = folder.prefix + part;
    member.time = DosTime(Word(h + 19), Word(h + 21));
    member.directory = type == kSubdirectory;
    member.size = member.directory ? 0 : type == kOldStored ? packed : Long(h + 25);
    ++listed;
    const bool readable = (type == kOldStored || type == kStored) && !truncated;
    StoredContent content(bytes, data, packed);
    if (!visit(member, readable ? &content : nullptr)) return ArchiveStatus::kListed;
    if (truncated) return ArchiveStatus::kDamaged;
    if (member.directory) {
      if (folders.size() > kMostNesting) return ArchiveStatus::kDamaged;
      folders.push_back({member.path + "/", next});
      offset = data;
    } else {
      offset = next;
    }
  }
}

}  // namespace qb::archive_formats
