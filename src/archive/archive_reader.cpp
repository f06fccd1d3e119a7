/*
 * Picks the reader for an archive and holds helpers the readers share. ReadArchive probes the
 * first bytes, then hands the limits and the visitor to one format's reader. MemberPath and
 * DosTime turn stored names and DOS times into a member's fields, while ReadExactly and Crc32
 * serve header parsing. A visitor that wants a member's bytes pulls them through MemberContent,
 * and ReadContent gathers them up to a limit.
 */
#include "archive/archive_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

#include "archive/archive_formats.h"

namespace qb {

namespace archive_formats {

// Dot parts are dropped, not resolved: "../a//b\c" gives "a/b/c", and "a/../b" gives "a/b". The
// result is empty when no part remains, which callers must check before listing the member.
std::string MemberPath(std::string_view stored) {
  std::string path;
  std::size_t start = 0;
  while (start <= stored.size()) {
    std::size_t end = stored.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = stored.size();
    const std::string_view part = stored.substr(start, end - start);
    if (!part.empty() && part != "." && part != "..") {
      if (!path.empty()) path += '/';
      path += part;
    }
    start = end + 1;
  }
  return path;
}

// A zero date leaves the kind at kNone. Otherwise the bit fields are unpacked and forced into
// range: date 0x5A21 gives 45, 1, 1, so 1 January 2025.
MemberTime DosTime(std::uint16_t date, std::uint16_t time) {
  MemberTime t;
  if (date == 0) return t;
  t.kind = MemberTime::Kind::kLocal;
  t.year = 1980 + (date >> 9);
  t.month = std::clamp((date >> 5) & 0x0F, 1, 12);
  t.day = std::clamp(date & 0x1F, 1, 31);
  t.hour = std::min(time >> 11, 23);
  t.minute = std::min((time >> 5) & 0x3F, 59);
  // Seconds are stored halved, so a field of 31 would give 62 and is held to 58.
  t.second = std::min((time & 0x1F) * 2, 58);
  return t;
}

// Short reads are continued; an end or error before size bytes fails, and data may then be partly
// filled.
bool ReadExactly(ArchiveBytes& bytes, void* data, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = bytes.Read(out + done, size - done, offset + done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::int64_t StoredContent::Read(void* data, std::size_t size) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
  if (want == 0) return 0;
  const std::int64_t got = bytes_.Read(data, want, offset_);
  // Bytes are still owed here, so even a read of 0 is an error: the archive ends inside the
  // member.
  if (got <= 0) return -1;
  offset_ += static_cast<std::uint64_t>(got);
  left_ -= static_cast<std::uint64_t>(got);
  return got;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace archive_formats

std::int64_t MemoryBytes::Read(void* data, std::size_t size, std::uint64_t offset) {
  // Must come before the subtraction below, which would wrap for an offset past the end.
  if (offset >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
  std::memcpy(data, bytes_.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

ArchiveStatus ReadArchive(ArchiveBytes& bytes, const ArchiveLimits& limits,
                          const MemberVisitor& visit) {
  // ARJ, ARC and CAB are known by their first bytes; libarchive reads
  // the first two not at all and the third not safely, and tells every
  // other format from its own signatures.
  if (archive_formats::LooksLikeArj(bytes)) return archive_formats::ReadArj(bytes, limits, visit);
  if (archive_formats::LooksLikeArc(bytes)) return archive_formats::ReadArc(bytes, limits, visit);
  if (archive_formats::LooksLikeCab(bytes)) return archive_formats::ReadCab(bytes, limits, visit);
  return archive_formats::ReadWithLibarchive(bytes, limits, visit);
}

// A failure midway discards what was gathered. A member that ends before the limit returns from
// inside the loop, with truncated still false.
std::optional<std::string> ReadContent(MemberContent& content, std::size_t limit, bool* truncated) {
  std::string out;
  char buffer[16384];
  if (truncated != nullptr) *truncated = false;
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - out.size());
    const std::int64_t got = content.Read(buffer, want);
    if (got < 0) return std::nullopt;
    if (got == 0) return out;
    out.append(buffer, static_cast<std::size_t>(got));
  }
  if (truncated != nullptr) {
    // With exactly limit bytes gathered, only one more read tells a full member from a cut one; it
    // consumes that byte.
    char probe = 0;
    *truncated = content.Read(&probe, 1) > 0;
  }
  return out;
}

bool IsArchiveName(std::string_view name, bool nested) {
  static constexpr std::string_view kExtensions[] = {
      "zip", "jar", "7z",  "rar", "lzh",  "lha", "arj", "arc",  "cab",
      "tar", "tgz", "tbz", "tb2", "tbz2", "txz", "tlz", "taz",  "tz",
      "gz",  "bz2", "xz",  "lz",  "lzma", "zst", "z",   "cpio", "xar"};
  const std::size_t dot = name.rfind('.');
  // Only the last extension counts: "a.tar.gz" is judged by "gz", while "a." has none.
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (nested && ext == "iso") return true;
  return std::find(std::begin(kExtensions), std::end(kExtensions), ext) != std::end(kExtensions);
}

}  // namespace qb
