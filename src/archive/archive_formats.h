// The readers of each kind of archive behind ReadArchive, and what they
// share: member paths and DOS times as the listing gives them, the limits
// on members, and the bytes of a member stored without packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"

namespace qb::archive_formats {

// Through libarchive: the formats it lists safely, their compressions
// included. A ZIP's members carry the CRC-32s its central directory
// stores, and past a member libarchive cannot read the header of, the rest
// the directory names are listed from it, without their bytes.
ArchiveStatus ReadWithLibarchive(ArchiveBytes& bytes, const ArchiveLimits& limits,
                                 const MemberVisitor& visit);
// ARJ: the main header, then each file's local header; the archive may
// follow a self-extracting program.
ArchiveStatus ReadArj(ArchiveBytes& bytes, const ArchiveLimits& limits, const MemberVisitor& visit);
// ARC (and the subdirectories of its later versions): a chain of headers,
// each followed by its member's packed bytes.
ArchiveStatus ReadArc(ArchiveBytes& bytes, const ArchiveLimits& limits, const MemberVisitor& visit);

// Microsoft cabinets: the table of the files alone.
ArchiveStatus ReadCab(ArchiveBytes& bytes, const ArchiveLimits& limits, const MemberVisitor& visit);

// ZIP: the central directory alone, each member with the CRC-32, the
// sizes (zip64 sizes where present) and the DOS date and time stored for
// it; no content is given.
ArchiveStatus ReadZipDirectory(ArchiveBytes& bytes, const ArchiveLimits& limits,
                               const MemberVisitor& visit);

// True when the bytes start like an ARJ, an ARC or a CAB archive.
bool LooksLikeArj(ArchiveBytes& bytes);
bool LooksLikeArc(ArchiveBytes& bytes);
bool LooksLikeCab(ArchiveBytes& bytes);

// A stored path as members carry it: "\" taken for "/", a leading "/",
// "." and ".." parts and empty parts left out. "" when nothing is left.
std::string MemberPath(std::string_view stored);

// A DOS date and time word pair as a member time (kNone for a zero date).
MemberTime DosTime(std::uint16_t date, std::uint16_t time);

// Little-endian words and longs, as every format here stores them.
inline std::uint16_t Word(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Long(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Reads exactly size bytes at offset; false when fewer are there.
bool ReadExactly(ArchiveBytes& bytes, void* data, std::size_t size, std::uint64_t offset);

// The bytes of a member kept as they are at [offset, offset + size) of the
// archive.
class StoredContent : public MemberContent {
 public:
  StoredContent(ArchiveBytes& bytes, std::uint64_t offset, std::uint64_t size)
      : bytes_(bytes), offset_(offset), left_(size) {}
  std::int64_t Read(void* data, std::size_t size) override;

 private:
  ArchiveBytes& bytes_;
  std::uint64_t offset_;
  std::uint64_t left_;
};

// The CRC-32 (the ZIP and ARJ polynomial) of the bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size);

}  // namespace qb::archive_formats
