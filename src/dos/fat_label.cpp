// FAT boot sectors, root directories and allocation tables read byte by
// byte, and a volume label written as DOS writes one.
#include "dos/fat_label.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "dos/little_endian.h"

namespace qb {

namespace {

// Reads a FAT volume through a FatRead callback and works out its label, serial, free space and
// the writes that change the label. ReadFatGeometry checks the boot sector and derives the layout
// the other steps rely on, so it comes first. FatRootRanges and FatChainRanges turn that layout
// into byte ranges, and EachRootSlot walks the root's ranges for FatLabel and PlanFatLabel.
// Planning and writing are apart: PlanFatLabel only lists byte changes, and WriteFatLabel puts
// them into the file. Offsets count from the start of the volume until WriteFatLabel adds
// fs_offset.
constexpr std::size_t kEntrySize = 32;
constexpr std::size_t kNameLength = 11;
constexpr std::uint8_t kEndOfDirectory = 0x00;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kLongNameAttrs = 0x0F;
constexpr std::uint8_t kExtendedSignature = 0x29;
constexpr std::size_t kAttrOffset = 11;
constexpr std::size_t kTimeOffset = 22;
constexpr std::size_t kDateOffset = 24;
// Where the boot sector keeps its fields.
constexpr std::size_t kBytesPerSector = 0x0B;
constexpr std::size_t kSectorsPerCluster = 0x0D;
constexpr std::size_t kReservedSectors = 0x0E;
constexpr std::size_t kFatCount = 0x10;
constexpr std::size_t kRootEntries = 0x11;
constexpr std::size_t kTotalSectors16 = 0x13;
constexpr std::size_t kFatSectors16 = 0x16;
constexpr std::size_t kTotalSectors32 = 0x20;
constexpr std::size_t kFatSectors32 = 0x24;
constexpr std::size_t kRootCluster = 0x2C;
constexpr std::size_t kBackupBootSector = 0x32;
constexpr std::size_t kSignature16 = 0x26;
constexpr std::size_t kLabel16 = 0x2B;
constexpr std::size_t kSignature32 = 0x42;
constexpr std::size_t kLabel32 = 0x47;
// Padded to the full eleven characters, because FatLabel compares kNameLength characters against
// it.
constexpr std::string_view kNoName = "NO NAME    ";
// Clusters counted below these make FAT12 and FAT16.
constexpr std::uint64_t kFat16Clusters = 4085;
constexpr std::uint64_t kFat32Clusters = 65525;

// Zero needs its own test, since it would pass the bit test, and the values checked here are used
// as divisors.
bool PowerOfTwo(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

std::string TrimmedName(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// The FAT entry of a cluster: its successor (or an end mark), nullopt
// when the table cannot be read there.
std::optional<std::uint32_t> NextCluster(const FatGeometry& g, const FatRead& read,
                                         std::uint32_t cluster) {
  const std::uint64_t fat = static_cast<std::uint64_t>(g.reserved_sectors) * g.bytes_per_sector;
  std::uint8_t bytes[4] = {};
  switch (g.kind) {
    case 12: {
      // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits
      // of the pair; cluster 5 starts at byte 7 and takes the high 12 bits.
      const std::uint64_t at = cluster + cluster / 2;
      if (!read(fat + at, std::span(bytes, 2))) return std::nullopt;
      const std::uint32_t pair = Le16(bytes, 0);
      return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
    }
    case 16:
      if (!read(fat + 2ULL * cluster, std::span(bytes, 2))) return std::nullopt;
      return Le16(bytes, 0);
    default:
      if (!read(fat + 4ULL * cluster, std::span(bytes, 4))) return std::nullopt;
      // The top four bits of a FAT32 entry are reserved and not part of the cluster number.
      return Le32(bytes, 0) & 0x0FFFFFFF;
  }
}

void PutLe16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::optional<FatGeometry> ReadFatGeometry(std::span<const std::uint8_t> boot) {
  if (boot.size() < 512) return std::nullopt;
  FatGeometry g;
  g.bytes_per_sector = Le16(boot, kBytesPerSector);
  g.sectors_per_cluster = boot[kSectorsPerCluster];
  g.reserved_sectors = Le16(boot, kReservedSectors);
  g.fat_count = boot[kFatCount];
  g.root_entries = Le16(boot, kRootEntries);
  // A zero in a 16-bit count means that the 32-bit field holds it; the sector total below works
  // the same way.
  const std::uint32_t fat16 = Le16(boot, kFatSectors16);
  g.fat_sectors = fat16 != 0 ? fat16 : Le32(boot, kFatSectors32);
  const std::uint32_t total16 = Le16(boot, kTotalSectors16);
  g.total_sectors = total16 != 0 ? total16 : Le32(boot, kTotalSectors32);
  if (g.bytes_per_sector < 512 || g.bytes_per_sector > 4096 || !PowerOfTwo(g.bytes_per_sector) ||
      !PowerOfTwo(g.sectors_per_cluster) || g.reserved_sectors == 0 || g.fat_count == 0 ||
      g.fat_sectors == 0) {
    return std::nullopt;
  }
  // Rounded up to whole sectors: 224 entries of 32 bytes are 7168 bytes, or 14 sectors of 512. A
  // FAT32 volume has no fixed root, which gives 0.
  const std::uint64_t root_sectors =
      (static_cast<std::uint64_t>(g.root_entries) * kEntrySize + g.bytes_per_sector - 1) /
      g.bytes_per_sector;
  g.first_data_sector = g.reserved_sectors + g.fat_count * g.fat_sectors + root_sectors;
  // Must come before the subtraction below, which needs some data sectors to be left.
  if (g.total_sectors <= g.first_data_sector) return std::nullopt;
  g.cluster_count = (g.total_sectors - g.first_data_sector) / g.sectors_per_cluster;
  if (g.cluster_count == 0) return std::nullopt;
  // The cluster count alone decides the kind. A floppy of 2880 sectors with 1 reserved, two tables
  // of 9 and 14 root sectors has its data at sector 33, which leaves 2847 clusters of one sector
  // and makes it FAT12.
  g.kind = g.cluster_count < kFat16Clusters ? 12 : g.cluster_count < kFat32Clusters ? 16 : 32;
  // The table must hold an entry for every cluster.
  const std::uint64_t entry_bits = g.kind == 12 ? 12 : g.kind == 16 ? 16 : 32;
  // Cluster numbers start at 2, so the table has two entries more than there are clusters. For
  // 2847 clusters that is 2849 * 12 = 34188 bits, which fit in the 36864 bits of 9 sectors.
  if (g.fat_sectors * g.bytes_per_sector * 8 < (g.cluster_count + 2) * entry_bits) {
    return std::nullopt;
  }
  if (g.kind == 32) {
    if (g.root_entries != 0) return std::nullopt;
    g.root_cluster = Le32(boot, kRootCluster);
    // Valid cluster numbers run from 2 to cluster_count + 1.
    if (g.root_cluster < 2 || g.root_cluster >= g.cluster_count + 2) return std::nullopt;
    // The label field counts only with this signature before it. The code below takes a
    // label_field of 0 to mean that there is none.
    if (boot[kSignature32] == kExtendedSignature) g.label_field = kLabel32;
  } else {
    if (g.root_entries == 0) return std::nullopt;
    if (boot[kSignature16] == kExtendedSignature) g.label_field = kLabel16;
  }
  return g;
}

// FAT12 and FAT16 keep the root in one fixed area right after the tables; on FAT32 it is a cluster
// chain like that of any directory. An empty answer means that the chain could not be followed.
std::vector<FatRange> FatRootRanges(const FatGeometry& g, const FatRead& read) {
  std::vector<FatRange> ranges;
  if (g.kind != 32) {
    const std::uint64_t start =
        (g.reserved_sectors + g.fat_count * g.fat_sectors) * g.bytes_per_sector;
    ranges.push_back({start, static_cast<std::uint64_t>(g.root_entries) * kEntrySize});
    return ranges;
  }
  return FatChainRanges(g, read, g.root_cluster);
}

std::vector<FatRange> FatChainRanges(const FatGeometry& g, const FatRead& read,
                                     std::uint32_t cluster) {
  std::vector<FatRange> ranges;
  // A chain longer than the volume's clusters loops.
  for (std::uint64_t steps = 0; steps < g.cluster_count; ++steps) {
    // This also ends a chain at its end mark, with no test of its own: a FAT12 volume has at most
    // 4084 clusters, so its highest number is 4085, below the end marks from 0xFF8 up. A free
    // entry, 0, ends it too.
    if (cluster < 2 || cluster >= g.cluster_count + 2) break;
    // Cluster 2 is the first of the data area. With data at sector 33 and one sector of 512 bytes
    // to a cluster, cluster 5 lies at sector 36, byte 18432.
    ranges.push_back(
        {(g.first_data_sector + (cluster - 2ULL) * g.sectors_per_cluster) * g.bytes_per_sector,
         g.ClusterBytes()});
    const std::optional<std::uint32_t> next = NextCluster(g, read, cluster);
    // The ranges found so far are thrown away, so that a caller sees a failure and not a directory
    // cut short.
    if (!next) return {};
    cluster = *next;
  }
  return ranges;
}

namespace {

// Calls visit(offset, entry) for each slot of the root up to its end mark;
// visit answers false to stop. False when the root cannot be read.
template <typename Visit>
bool EachRootSlot(const FatGeometry& g, const FatRead& read, Visit visit) {
  const std::vector<FatRange> ranges = FatRootRanges(g, read);
  if (ranges.empty()) return false;
  std::vector<std::uint8_t> block;
  for (const FatRange& range : ranges) {
    block.resize(static_cast<std::size_t>(range.length));
    if (!read(range.offset, block)) return false;
    for (std::size_t at = 0; at + kEntrySize <= block.size(); at += kEntrySize) {
      // The end mark is not looked for here: the visitor has to answer false on it, or the slots
      // behind it are visited too. A stop by the visitor still counts as a root that was read.
      if (!visit(range.offset + at, std::span<const std::uint8_t>(block).subspan(at, kEntrySize))) {
        return true;
      }
    }
  }
  return true;
}

// Long name entries have the volume bit set as well, so the mask alone would let them through;
// their attribute is compared whole first.
bool IsLabelEntry(std::span<const std::uint8_t> entry) {
  const std::uint8_t attr = entry[kAttrOffset];
  return entry[0] != kEndOfDirectory && entry[0] != kDeleted && attr != kLongNameAttrs &&
         (attr & (kAttrVolume | kAttrDirectory)) == kAttrVolume;
}

}  // namespace

std::string FatLabel(const FatGeometry& g, std::span<const std::uint8_t> boot,
                     const FatRead& read) {
  std::string label;
  // Kept apart from label because a label entry of blanks trims to an empty string and still
  // counts as found.
  bool found = false;
  // The result is not looked at: when the root cannot be read, the boot sector's label is answered
  // instead.
  EachRootSlot(g, read, [&](std::uint64_t, std::span<const std::uint8_t> entry) {
    if (entry[0] == kEndOfDirectory) return false;
    if (!IsLabelEntry(entry)) return true;
    label = TrimmedName(entry.first(kNameLength));
    found = true;
    return false;
  });
  if (found) return label;
  if (g.label_field == 0 || boot.size() < g.label_field + kNameLength) return std::string();
  const std::span<const std::uint8_t> field = boot.subspan(g.label_field, kNameLength);
  if (std::equal(field.begin(), field.end(), kNoName.begin())) return std::string();
  return TrimmedName(field);
}

std::optional<std::uint64_t> FatFreeClusters(const FatGeometry& g, const FatRead& read) {
  const std::uint64_t fat = static_cast<std::uint64_t>(g.reserved_sectors) * g.bytes_per_sector;
  const std::uint64_t entries = g.cluster_count + 2;
  // FAT12 takes three bytes for two entries, rounded up: 2849 entries need 4274 bytes.
  const std::uint64_t bytes = g.kind == 12 ? (entries * 3 + 1) / 2 : entries * (g.kind / 8);
  // The table is read in pieces that hold whole entries (for FAT12 whole
  // pairs of entries, three bytes).
  constexpr std::uint64_t kPiece = 3 * 4 * 16384;
  std::vector<std::uint8_t> piece;
  std::uint64_t free_count = 0;
  for (std::uint64_t start = 0; start < bytes; start += kPiece) {
    piece.resize(static_cast<std::size_t>(std::min(kPiece, bytes - start)));
    if (!read(fat + start, piece)) return std::nullopt;
    if (g.kind == 12) {
      for (std::size_t at = 0; at + 1 < piece.size(); at += 3) {
        // Each three bytes hold the entries first and first + 1: bytes 3 to 5 hold entries 2 and
        // 3. Entries 0 and 1 belong to no cluster and are not counted.
        const std::uint64_t first = (start + at) / 3 * 2;
        const std::uint32_t low = piece[at] | ((piece[at + 1] & 0x0F) << 8);
        if (first >= 2 && first < entries && low == 0) ++free_count;
        // An odd number of entries ends with two bytes, which hold only the low entry of the last
        // pair.
        if (at + 2 < piece.size()) {
          const std::uint32_t high = (piece[at + 1] >> 4) | (piece[at + 2] << 4);
          if (first + 1 >= 2 && first + 1 < entries && high == 0) ++free_count;
        }
      }
    } else {
      const std::size_t width = static_cast<std::size_t>(g.kind / 8);
      for (std::size_t at = 0; at + width <= piece.size(); at += width) {
        const std::uint64_t cluster = (start + at) / width;
        if (cluster < 2 || cluster >= entries) continue;
        const std::uint32_t value = width == 2 ? Le16(piece, at) : (Le32(piece, at) & 0x0FFFFFFF);
        if (value == 0) ++free_count;
      }
    }
  }
  return free_count;
}

// Writes nothing itself. The root entry comes first in out and the boot sector copies after it, an
// order WriteFatLabel relies on.
int PlanFatLabel(const FatGeometry& g, const FatRead& read, std::string_view label,
                 const HostTime& when, std::vector<FatWrite>& out) {
  out.clear();
  // Cut or padded with spaces to eleven characters; the case of the letters is left as given.
  std::string name(label.substr(0, kNameLength));
  name.resize(kNameLength, ' ');
  std::optional<std::uint64_t> existing;
  std::optional<std::uint64_t> free_slot;
  const bool readable =
      EachRootSlot(g, read, [&](std::uint64_t at, std::span<const std::uint8_t> entry) {
        if (entry[0] == kEndOfDirectory || entry[0] == kDeleted) {
          // The first free slot is kept, but a deleted one does not end the search, because the
          // present label may still follow.
          if (!free_slot) free_slot = at;
          // Nothing follows the end mark.
          return entry[0] == kDeleted;
        }
        if (IsLabelEntry(entry)) {
          existing = at;
          return false;
        }
        return true;
      });
  if (!readable) return EIO;
  // A label already there is overwritten in place, so that the root does not end up with two.
  const std::optional<std::uint64_t> slot = existing ? existing : free_slot;
  if (!slot) return ENOSPC;

  FatWrite entry{*slot, std::vector<std::uint8_t>(kEntrySize, 0)};
  std::copy(name.begin(), name.end(), entry.bytes.begin());
  entry.bytes[kAttrOffset] = kAttrVolume;
  // The date has seven bits for the years since 1980, so 1980 + 127 = 2107 is the last it can
  // hold.
  const int year = std::clamp(when.year, 1980, 2107);
  // Seconds are kept in steps of two: 13:45:30 gives 26624 + 1440 + 15 = 28079.
  PutLe16(&entry.bytes[kTimeOffset],
          static_cast<std::uint32_t>((when.hour << 11) | (when.minute << 5) | (when.second / 2)));
  PutLe16(&entry.bytes[kDateOffset],
          static_cast<std::uint32_t>(((year - 1980) << 9) | (when.month << 5) | when.day));
  out.push_back(std::move(entry));

  if (g.label_field != 0) {
    std::vector<std::uint8_t> field(name.begin(), name.end());
    out.push_back({g.label_field, field});
    // FAT32 keeps a copy of the boot sector; the two must agree.
    if (g.kind == 32) {
      std::uint8_t backup[2] = {};
      // When the number of the backup sector cannot be read, only the copy is left out; the label
      // is still changed.
      if (read(kBackupBootSector, std::span(backup, 2))) {
        const std::uint32_t sector = Le16(backup, 0);
        // The values 0 and 0xFFFF mean that there is no backup. The sector must also lie in the
        // reserved area, or the write would land in the tables or the data.
        if (sector != 0 && sector != 0xFFFF && sector < g.reserved_sectors) {
          out.push_back(
              {static_cast<std::uint64_t>(sector) * g.bytes_per_sector + g.label_field, field});
        }
      }
    }
  }
  return 0;
}

// Goes from the last byte to the first, so a little-endian number reads the usual way: the bytes
// 34 12 give "1234".
std::string HexNumber(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t k = bytes.size(); k-- > 0;) {
    text += kDigits[bytes[k] >> 4];
    text += kDigits[bytes[k] & 0x0F];
  }
  return text;
}

bool AllZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Needs exactly four bytes for the usual form: 78 56 34 12 gives "1234-5678".
std::string DosSerial(std::span<const std::uint8_t> four) {
  const std::string digits = HexNumber(four);
  return digits.substr(0, 4) + "-" + digits.substr(4);
}

// The serial is the four bytes after the signature. A serial of zeros tells no volume from
// another, so it gives "" like a missing signature.
std::string FatIdentity(const FatGeometry& g, std::span<const std::uint8_t> boot) {
  const std::size_t signature = g.kind == 32 ? kSignature32 : kSignature16;
  if (boot.size() < signature + 5) return std::string();
  const std::span<const std::uint8_t> serial = boot.subspan(signature + 1, 4);
  if (boot[signature] != kExtendedSignature || AllZero(serial)) return std::string();
  return "fat:" + DosSerial(serial);
}

int FatSpace(const FatGeometry& g, std::uint64_t image_bytes, const FatRead& read, HostFs& host,
             HostSpace& out) {
  FatGeometry held = g;
  const std::uint64_t data_start = g.first_data_sector * g.bytes_per_sector;
  // An image may be shorter than its boot sector says, and clusters past its end are not counted.
  // With data at byte 16896 and clusters of 512 bytes, an image of 528896 bytes holds 1000
  // clusters, whatever the boot sector claims.
  held.cluster_count = std::min<std::uint64_t>(
      g.cluster_count,
      image_bytes > data_start ? (image_bytes - data_start) / g.ClusterBytes() : 0);
  // The table of a large volume is long: a stop is answered between its
  // pieces.
  bool stopped = false;
  const std::optional<std::uint64_t> free_clusters =
      FatFreeClusters(held, [&](std::uint64_t offset, std::span<std::uint8_t> data) {
        if (host.StopRequested()) {
          stopped = true;
          return false;
        }
        return read(offset, data);
      });
  // A stop also makes the count come back empty, so it has to be tested before the read error.
  if (stopped) return EINTR;
  if (!free_clusters) return EIO;
  out.block_size = held.ClusterBytes();
  out.total_blocks = held.cluster_count;
  out.available_blocks = *free_clusters;
  return 0;
}

int WriteFatLabel(HostFs& host, const std::string& path, std::uint64_t fs_offset,
                  const FatGeometry& g, const FatRead& read, std::string_view label) {
  std::vector<FatWrite> writes;
  const HostTime now = host.LocalTime(host.Now());
  // Planned before the file is opened, so a full or unreadable root ends here with the image
  // untouched.
  if (int err = PlanFatLabel(g, read, label, now, writes); err != 0) {
    // DOS refuses a label in a full root directory as access denied.
    return err == ENOSPC ? EACCES : err;
  }
  int fd = -1;
  if (int err = host.Open(path, HostOpen::kReadWrite, 0, fd); err != 0) {
    // An image the user may not write is a write-protected disk.
    return err == EACCES || err == EPERM ? EROFS : err;
  }
  int result = 0;
  // The root's label entry, which is what DOS shows, is written last: a
  // write that fails on the way (a full disk under a sparse image) leaves
  // the label as it was rather than half changed.
  for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
    const FatWrite& write = *it;
    const std::int64_t put =
        host.Write(fd, write.bytes.data(), write.bytes.size(), fs_offset + write.offset);
    if (put < 0) {
      result = static_cast<int>(-put);
      break;
    }
    // A short write is reported as a full disk and not continued.
    if (static_cast<std::size_t>(put) < write.bytes.size()) {
      result = ENOSPC;
      break;
    }
  }
  if (result == 0) result = host.Sync(fd);
  // The file is closed whatever happened before, but an error from closing is answered only when
  // nothing failed earlier.
  if (int err = host.Close(fd); err != 0 && result == 0) result = err;
  return result;
}

}  // namespace qb
