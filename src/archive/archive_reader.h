// Archives listed as directories: the members of ZIP, 7z, RAR, LHA, tar
// (with any compression), cpio, ISO 9660 and xar archives through
// libarchive, and of ARJ, ARC and CAB archives through readers of our own
// that walk their headers (libarchive's cabinet reader crashes on damaged
// cabinets while it passes over their members). Nothing is unpacked to disk: a member's bytes are
// handed out only to a visitor that asks for them, and every reading is
// held to limits (members, name lengths, bytes unpacked), so that a
// damaged or hostile archive ends its reading early instead of hanging,
// exhausting memory or crashing.
//
// The layer sees nothing of the program: its bytes come through
// ArchiveBytes, which the caller implements over whatever holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The bytes of one archive, read at offsets.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // The archive's length in bytes.
  virtual std::uint64_t Size() = 0;
  // Up to size bytes from offset on: the count read (0 at the end), or -1
  // when they cannot be read.
  virtual std::int64_t Read(void* data, std::size_t size, std::uint64_t offset) = 0;
};

// An archive held in memory (a member of another archive, a test's bytes).
class MemoryBytes : public ArchiveBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::int64_t Read(void* data, std::size_t size, std::uint64_t offset) override;

 private:
  std::string_view bytes_;
};

// A member's time as the archive keeps it: either a DOS date and time
// (local time, as ZIP, ARJ and ARC store it) or seconds since the epoch.
struct MemberTime {
  enum class Kind { kNone, kLocal, kEpoch };
  Kind kind = Kind::kNone;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // kLocal
  std::int64_t epoch = 0;                                              // kEpoch
};

// One member as the archive's directory lists it.
struct ArchiveMember {
  // Its path inside the archive as stored, folders separated by "/" (a
  // stored "\" is taken as a separator too), without a leading "/" or "./".
  std::string path;
  std::uint64_t size = 0;  // unpacked
  MemberTime time;
  bool directory = false;
  bool encrypted = false;
  // The CRC-32 the archive stores for the member's bytes, where it keeps
  // one in its listing (ARJ; ZIP, from its central directory, as
  // libarchive does not hand it out).
  std::optional<std::uint32_t> crc32;
};

// The bounds of one reading.
struct ArchiveLimits {
  // Members listed at most; the rest of a larger archive is left out.
  std::size_t members = 16384;
  // A member whose stored name is longer is left out.
  std::size_t name_bytes = 1024;
  // Bytes a reading may unpack, to skip over members of a compressed
  // stream (a .tar.gz is unpacked to be listed) and to hand members' bytes
  // to the visitor; the listing ends where the next step would pass it.
  std::uint64_t unpacked_bytes = 256u << 20;
};

// How a reading ended.
enum class ArchiveStatus {
  kListed,      // every member was listed
  kNotArchive,  // the bytes are no archive of a known format: nothing listed
  kDamaged,     // the archive is damaged or truncated: the members before it were listed
  kTooLarge,    // a limit was reached: the members before it were listed
};

// The unpacked bytes of the member just listed, read from its start on.
class MemberContent {
 public:
  virtual ~MemberContent() = default;
  // Up to size further bytes: the count read, 0 at the member's end, -1
  // when they cannot be unpacked (damaged, encrypted, a limit reached).
  virtual std::int64_t Read(void* data, std::size_t size) = 0;
};

// Called for each member in the archive's order. content is null where
// the reader cannot give the member's bytes (a directory, an encrypted
// member, a packing method only the archive's own tool unpacks); it is
// good only during the call. False ends the reading there (kListed).
using MemberVisitor = std::function<bool(const ArchiveMember& member, MemberContent* content)>;

// Lists the archive in bytes (its format found from its first bytes)
// within the limits, calling visit for each member.
ArchiveStatus ReadArchive(ArchiveBytes& bytes, const ArchiveLimits& limits,
                          const MemberVisitor& visit);

// Up to limit bytes of a member's content; nullopt when they cannot be
// read. truncated (if given) tells whether the member held more.
std::optional<std::string> ReadContent(MemberContent& content, std::size_t limit,
                                       bool* truncated = nullptr);

// True for a file name whose extension names an archive format the
// readers list (ZIP, 7Z, RAR, LZH, ARJ, ARC, CAB, TAR, TGZ, ...; any case).
// nested also takes the formats read only inside another archive (ISO).
bool IsArchiveName(std::string_view name, bool nested);

}  // namespace qb
