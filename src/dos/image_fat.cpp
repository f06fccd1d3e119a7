// FAT12/16/32 images read here, without The Sleuth Kit: loading that
// library and the libraries it needs costs more than reading a floppy or a
// volume of thousands of files. Every entry is read as The Sleuth Kit
// reads it (names, sizes, dates, permissions and entry numbers alike), so
// that a volume catalogued one way or the other is the same volume. A
// directory or a file that holds anything The Sleuth Kit would read its
// own way (names it cleans up, entries it passes over, broken chains) is
// handed to it, entry numbers and all.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dos/fat_label.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/image_readers.h"
#include "dos/little_endian.h"

namespace qb {

namespace {

constexpr std::size_t kBootSectorSize = 512;
constexpr std::size_t kSlot = 32;
// The Sleuth Kit's numbers: the root directory's, and the first entry's.
constexpr std::uint64_t kRootNumber = 2;
constexpr std::uint64_t kFirstEntryNumber = 3;
// Marks the identity of a directory taken from its first cluster, so that
// it never equals an entry number (as the other FAT reading marks it).
constexpr std::uint64_t kClusterIdentity = std::uint64_t{1} << 62;
// Tables larger than this are left to The Sleuth Kit, which reads them in
// pieces.
constexpr std::uint64_t kMostTableBytes = std::uint64_t{16} << 20;
// Where a slot of a long name keeps its 13 UTF-16 units.
constexpr std::size_t kLongNameUnits[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
// The most slots of long names one short entry can carry.
constexpr int kMostLongSlots = 20;

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;
constexpr std::uint8_t kAttrLongName = 0x0F;
constexpr std::uint8_t kAttrAll = 0x3F;
constexpr std::uint8_t kDeleted = 0xE5;
constexpr std::uint8_t kLowerCaseFlags = 0x18;

bool ValidTime(std::uint32_t time) {
  return (time & 0x1F) <= 30 && ((time >> 5) & 0x3F) <= 59 && (time >> 11) <= 23;
}

bool ValidDate(std::uint32_t date) {
  const std::uint32_t day = date & 0x1F;
  const std::uint32_t month = (date >> 5) & 0x0F;
  return day >= 1 && month >= 1 && month <= 12;
}

// A byte The Sleuth Kit takes in a short name.
bool NameByte(std::uint8_t c) {
  return !(c < 0x20 || c == 0x22 || (c >= 0x2A && c <= 0x2C) || c == 0x2E || c == 0x2F ||
           (c >= 0x3A && c <= 0x3F) || (c >= 0x5B && c <= 0x5D) || c == 0x7C);
}

}  // namespace

std::int64_t FatLocalTime(unsigned date, unsigned time) {
  if (date == 0) return 0;
  std::tm parts{};
  parts.tm_sec = static_cast<int>((time & 0x1F) * 2);
  if (parts.tm_sec > 60) parts.tm_sec = 0;
  parts.tm_min = static_cast<int>((time >> 5) & 0x3F);
  if (parts.tm_min > 59) parts.tm_min = 0;
  parts.tm_hour = static_cast<int>(time >> 11);
  if (parts.tm_hour > 23) parts.tm_hour = 0;
  parts.tm_mday = static_cast<int>(date & 0x1F);
  parts.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  if (parts.tm_mon < 0 || parts.tm_mon > 11) parts.tm_mon = 0;
  // Years past 2037 do not fit a 32-bit time and count as 1900, which
  // gives no time at all.
  parts.tm_year = static_cast<int>(date >> 9) + 80;
  if (parts.tm_year > 137) parts.tm_year = 0;
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

namespace {

class FatReader : public ImageReader {
 public:
  FatReader(HostFs& host, std::string path, std::unique_ptr<ImageBytes> bytes,
            std::vector<std::uint8_t> boot, FatGeometry geometry, std::vector<std::uint8_t> table)
      : host_(host),
        path_(std::move(path)),
        bytes_(std::move(bytes)),
        boot_(std::move(boot)),
        g_(geometry),
        table_(std::move(table)),
        last_cluster_(g_.cluster_count + 1),
        mask_(g_.kind == 12   ? 0xFFF
              : g_.kind == 16 ? 0xFFFF
                              : 0x0FFFFFFF),
        slots_per_sector_(g_.bytes_per_sector / kSlot),
        entry_sector_base_(g_.reserved_sectors + g_.fat_count * g_.fat_sectors) {}

  ImageEntry Root() override {
    ImageEntry root;
    root.id = kRootNumber;
    root.stat.kind = HostStat::Kind::kDirectory;
    root.stat.inode = kRootNumber;
    root.stat.permissions = 0755;
    return root;
  }

  int List(const ImageEntry& directory, std::vector<ImageEntry>& out) override {
    out.clear();
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> offsets;
    if (DirectoryBytes(directory, bytes, offsets) && ListOwn(bytes, offsets, out)) return 0;
    out.clear();
    ImageReader* other = Other();
    return other != nullptr ? other->List(directory, out) : EIO;
  }

  std::int64_t Read(const ImageEntry& file, void* data, std::size_t size,
                    std::uint64_t offset) override {
    if (offset >= file.stat.size || size == 0) return 0;
    const std::vector<std::uint32_t>* clusters = FileClusters(file);
    if (clusters == nullptr) {
      ImageReader* other = Other();
      return other != nullptr ? other->Read(file, data, size, offset) : -EIO;
    }
    const std::uint64_t cluster_bytes = g_.ClusterBytes();
    const std::uint64_t end = std::min<std::uint64_t>(file.stat.size, offset + size);
    auto* out = static_cast<std::uint8_t*>(data);
    std::uint64_t at = offset;
    while (at < end) {
      const std::uint64_t index = at / cluster_bytes;
      const std::uint64_t within = at % cluster_bytes;
      const std::uint64_t piece = std::min(end - at, cluster_bytes - within);
      if (!bytes_->ReadAt(ClusterOffset((*clusters)[index]) + within,
                          std::span<std::uint8_t>(out + (at - offset), piece))) {
        return -EIO;
      }
      at += piece;
    }
    return static_cast<std::int64_t>(end - offset);
  }

  std::string Label() override { return FatLabel(g_, boot_, FsRead()); }

  int Space(HostSpace& out) override { return FatSpace(g_, bytes_->Size(), FsRead(), host_, out); }

  bool CodePageLabel() override { return true; }

  int WriteLabel(std::string_view label) override {
    return WriteFatLabel(host_, path_, 0, g_, FsRead(), label);
  }

  std::string Identity() override { return FatIdentity(g_, boot_); }

  // Whether The Sleuth Kit surely reads the volume as the standard lays
  // it out. When the root holds four names or fewer (deleted entries and
  // labels counted) it tries a variant that marks deleted entries
  // otherwise and takes no test of short names, and keeps that variant if
  // it finds more names so.
  bool StandardLayout() {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> offsets;
    if (!DirectoryBytes(Root(), bytes, offsets)) return false;
    bool further = bytes.size() >= 4 * kSlot;
    for (std::size_t at = 0; further && at < 4 * kSlot; at += kSlot) {
      further = !FirstTests(&bytes[at]);
    }
    std::uint64_t standard = 0;
    std::uint64_t variant = 0;
    for (std::size_t at = 0; at + kSlot <= bytes.size(); at += kSlot) {
      const std::uint8_t* slot = &bytes[at];
      if ((slot[11] & kAttrLongName) == kAttrLongName) {
        // A long name it cannot convert drops a name.
        for (const std::size_t k : kLongNameUnits) {
          const std::uint32_t unit = Le16(slot + k);
          if (unit >= 0xD800 && unit <= 0xDFFF) return false;
        }
        continue;
      }
      if (FirstTests(slot) && (!further || FurtherTests(slot))) ++standard;
      if (BasicTests(slot)) ++variant;
    }
    return standard > 4 || variant <= standard;
  }

  std::unique_ptr<ImageBytes> TakeBytes() { return std::move(bytes_); }

 private:
  FatRead FsRead() {
    return [this](std::uint64_t offset, std::span<std::uint8_t> data) {
      return bytes_->ReadAt(offset, data);
    };
  }

  std::uint32_t Next(std::uint32_t cluster) const {
    switch (g_.kind) {
      case 12: {
        const std::uint32_t pair = Le16(&table_[cluster + cluster / 2]);
        return (cluster & 1) ? pair >> 4 : pair & 0xFFF;
      }
      case 16: return Le16(&table_[2 * std::size_t{cluster}]);
      default: return Le32(&table_[4 * std::size_t{cluster}]) & 0x0FFFFFFF;
    }
  }

  bool EndMark(std::uint32_t value) const {
    return value >= (0x0FFFFFF8 & mask_) && value <= 0x0FFFFFFF;
  }

  std::uint64_t ClusterOffset(std::uint32_t cluster) const {
    return (g_.first_data_sector + (cluster - 2ULL) * g_.sectors_per_cluster) * g_.bytes_per_sector;
  }

  // The clusters of a chain from first on, every one within the volume and
  // held by the image, ended by an end mark; false for a chain that loops,
  // leaves the volume or meets a free or bad cluster.
  bool Chain(std::uint32_t first, std::vector<std::uint32_t>& out) const {
    out.clear();
    std::uint32_t cluster = first;
    while (!EndMark(cluster)) {
      if (cluster < 2 || cluster > last_cluster_ || out.size() > g_.cluster_count) return false;
      if (ClusterOffset(cluster) + g_.ClusterBytes() > bytes_->Size()) return false;
      out.push_back(cluster);
      cluster = Next(cluster);
    }
    std::unordered_set<std::uint32_t> seen(out.begin(), out.end());
    return seen.size() == out.size();
  }

  // A directory's bytes and where each of its sectors lies in the image.
  bool DirectoryBytes(const ImageEntry& directory, std::vector<std::uint8_t>& bytes,
                      std::vector<std::uint64_t>& offsets) {
    const std::uint64_t sector_bytes = g_.bytes_per_sector;
    if (directory.id == kRootNumber && g_.kind != 32) {
      const std::uint64_t start = entry_sector_base_ * sector_bytes;
      const std::uint64_t length = std::uint64_t{g_.root_entries} * kSlot;
      const std::uint64_t sectors = (length + sector_bytes - 1) / sector_bytes;
      if (start + sectors * sector_bytes > bytes_->Size()) return false;
      bytes.resize(static_cast<std::size_t>(sectors * sector_bytes));
      for (std::uint64_t s = 0; s < sectors; ++s) offsets.push_back(start + s * sector_bytes);
      return bytes_->ReadAt(start, bytes);
    }
    std::uint32_t first = 0;
    if (directory.id == kRootNumber) {
      first = g_.root_cluster;
    } else if ((directory.stat.inode & kClusterIdentity) != 0) {
      first = static_cast<std::uint32_t>(directory.stat.inode & ~kClusterIdentity);
    } else {
      return false;
    }
    std::vector<std::uint32_t> clusters;
    if (first == 0 || !Chain(first, clusters)) return false;
    const std::uint64_t cluster_bytes = g_.ClusterBytes();
    bytes.resize(static_cast<std::size_t>(clusters.size() * cluster_bytes));
    for (std::size_t k = 0; k < clusters.size(); ++k) {
      const std::uint64_t at = ClusterOffset(clusters[k]);
      if (!bytes_->ReadAt(at, std::span<std::uint8_t>(&bytes[k * cluster_bytes], cluster_bytes))) {
        return false;
      }
      for (std::uint64_t s = 0; s < g_.sectors_per_cluster; ++s) {
        offsets.push_back(at + s * sector_bytes);
      }
    }
    return true;
  }

  // The short entry's name as The Sleuth Kit gives it, upper case; "" for
  // a name it would read another way.
  static std::string ShortName(const std::uint8_t* slot) {
    const std::uint8_t first = slot[0];
    if (first == 0x20 || first == 0x2E || !NameByte(first)) return std::string();
    for (int k = 1; k < 11; ++k) {
      const std::uint8_t c = slot[k];
      // Spaces only pad; lower case and bytes beyond ASCII are read
      // another way.
      if (c != 0x20 && (!NameByte(c) || c > 0x7E || (c >= 'a' && c <= 'z'))) return std::string();
    }
    if (first > 0x7E || (first >= 'a' && first <= 'z')) return std::string();
    for (int k = 1; k < 7; ++k) {
      if (slot[k] == 0x20 && slot[k + 1] != 0x20) return std::string();
    }
    if ((slot[8] == 0x20 && (slot[9] != 0x20 || slot[10] != 0x20)) ||
        (slot[9] == 0x20 && slot[10] != 0x20)) {
      return std::string();
    }
    std::string name;
    for (int k = 0; k < 8 && slot[k] != 0x20; ++k) name += static_cast<char>(slot[k]);
    if (slot[8] != 0x20) {
      name += '.';
      for (int k = 8; k < 11 && slot[k] != 0x20; ++k) name += static_cast<char>(slot[k]);
    }
    return name;
  }

  std::uint32_t FirstCluster(const std::uint8_t* slot) const {
    return Le16(slot + 26) | (Le16(slot + 20) << 16);
  }

  // Whether The Sleuth Kit takes a slot for an entry under its first
  // tests, which are all it makes unless a directory's first four slots
  // fail them.
  bool FirstTests(const std::uint8_t* slot) const {
    if ((slot[11] & kAttrLongName) == kAttrLongName) return slot[0] <= 0x4F || slot[0] == kDeleted;
    if (!BasicTests(slot)) return false;
    const std::uint8_t first = slot[0];
    if (first != 0x05 && first != 0x2E && !NameByte(first)) return false;
    if (first == 0x20) return false;
    if (slot[1] == 0x2E ? first != 0x2E : !NameByte(slot[1])) return false;
    for (int k = 2; k < 11; ++k) {
      if (!NameByte(slot[k])) return false;
    }
    if ((slot[11] & kAttrVolume) == 0) {
      for (int k = 1; k < 7; ++k) {
        if (slot[k] == 0x20 && slot[k + 1] != 0x20) return false;
      }
      if (slot[9] == 0x20 && slot[10] != 0x20) return false;
    }
    return true;
  }

  // The first tests of a short entry but that of its name.
  bool BasicTests(const std::uint8_t* slot) const {
    const std::uint32_t cluster = FirstCluster(slot);
    const std::uint32_t size = Le32(slot + 28);
    if (cluster > last_cluster_ && !EndMark(cluster)) return false;
    if (size > g_.cluster_count * g_.ClusterBytes()) return false;
    if (size > 0 && cluster == 0) return false;
    return !(Le16(slot + 14) == 0 && Le16(slot + 22) == 0 && Le16(slot + 16) == 0 &&
             Le16(slot + 18) == 0 && Le16(slot + 24) == 0 && cluster == 0 && size == 0);
  }

  // The further tests The Sleuth Kit makes of the entries of a directory
  // whose first four slots failed the first.
  bool FurtherTests(const std::uint8_t* slot) {
    const std::uint8_t attributes = slot[11];
    if ((slot[12] & ~kLowerCaseFlags) != 0 || (attributes & ~kAttrAll) != 0) return false;
    if ((attributes & kAttrVolume) != 0 &&
        (attributes & (kAttrDirectory | kAttrReadOnly | kAttrArchive)) != 0) {
      return false;
    }
    const std::uint32_t ctime = Le16(slot + 14);
    const std::uint32_t cdate = Le16(slot + 16);
    const std::uint32_t adate = Le16(slot + 18);
    const std::uint32_t wtime = Le16(slot + 22);
    const std::uint32_t wdate = Le16(slot + 24);
    if ((ctime != 0 && !ValidTime(ctime)) || (wtime != 0 && !ValidTime(wtime))) return false;
    if (cdate != 0 && (!ValidDate(cdate) || Time(cdate, ctime) == 0)) return false;
    if (slot[13] > 200) return false;
    if (adate != 0 && (!ValidDate(adate) || Time(adate, 0) == 0)) return false;
    if (wdate != 0 && (!ValidDate(wdate) || Time(wdate, wtime) == 0)) return false;
    return true;
  }

  // Whether the `count` slots before the short entry at `at` are one long
  // name of it, whole and in order, that The Sleuth Kit converts and whose
  // entry it keeps: not empty, not "." or "..", not named as a label.
  static bool PlainLongName(const std::vector<std::uint8_t>& bytes, std::size_t at,
                            std::size_t count) {
    if (at < count * kSlot) return false;
    const std::uint8_t* entry = &bytes[at];
    std::uint8_t sum = 0;
    for (int k = 0; k < 11; ++k)
      sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[k]);
    std::u16string name;
    for (std::size_t n = 1; n <= count; ++n) {
      const std::uint8_t* slot = &bytes[at - n * kSlot];
      const std::size_t want = n == count ? (0x40 | n) : n;
      if (slot[0] != want || slot[13] != sum || Le16(slot + 26) != 0) return false;
      for (const std::size_t k : kLongNameUnits) {
        const std::uint32_t unit = Le16(slot + k);
        if (unit >= 0xD800 && unit <= 0xDFFF) return false;
        name += static_cast<char16_t>(unit);
      }
    }
    name = name.substr(0, name.find(u'\0'));
    static constexpr std::u16string_view kLabelSuffix = u" (Volume Label Entry)";
    return !name.empty() && name != u"." && name != u".." &&
           !std::u16string_view(name).ends_with(kLabelSuffix);
  }

  // The entries of a directory's bytes; false where The Sleuth Kit would
  // read any of them another way.
  bool ListOwn(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint64_t>& offsets,
               std::vector<ImageEntry>& out) {
    const std::uint64_t sector_bytes = g_.bytes_per_sector;
    // The Sleuth Kit tests every entry further when the first four slots
    // fail its first tests.
    bool further = bytes.size() >= 4 * kSlot;
    for (std::size_t at = 0; further && at < 4 * kSlot; at += kSlot) {
      further = !FirstTests(&bytes[at]);
    }
    // The slots of long names not yet taken by a short entry.
    std::size_t pending = 0;
    for (std::size_t at = 0; at + kSlot <= bytes.size(); at += kSlot) {
      const std::uint8_t* slot = &bytes[at];
      const std::uint8_t attributes = slot[11];
      if ((attributes & kAttrLongName) == kAttrLongName) {
        if (++pending > kMostLongSlots) return false;
        continue;
      }
      if (slot[0] == 0x00) continue;  // no entry, and no end either
      const bool taken = FirstTests(slot) && (!further || FurtherTests(slot));
      if ((attributes & kAttrVolume) != 0 || slot[0] == kDeleted) {
        // A deleted entry The Sleuth Kit takes takes the long name before
        // it; a label does not.
        if (taken && (attributes & kAttrVolume) == 0) pending = 0;
        continue;
      }
      if (pending > 0 && !PlainLongName(bytes, at, pending)) return false;
      pending = 0;
      if (slot[0] == 0x2E && (attributes & kAttrDirectory) != 0) {
        if (std::equal(slot, slot + 11, ".          ") ||
            std::equal(slot, slot + 11, "..         ")) {
          continue;
        }
        return false;
      }
      if (g_.kind != 32 && Le16(slot + 20) != 0) return false;
      const std::string name = ShortName(slot);
      if (name.empty() || !taken) return false;
      const std::uint64_t sector = offsets[at / sector_bytes] / sector_bytes;
      ImageEntry entry;
      entry.name = name;
      entry.id = (sector - entry_sector_base_) * slots_per_sector_ + (at % sector_bytes) / kSlot +
                 kFirstEntryNumber;
      entry.stat.inode = entry.id;
      const std::uint32_t wdate = Le16(slot + 24);
      entry.stat.mtime_sec = ValidDate(wdate) ? Time(wdate, Le16(slot + 22)) : 0;
      // Every file is executable; read-only takes the reading, hidden the
      // writing.
      entry.stat.permissions = 0111 | ((attributes & kAttrReadOnly) != 0 ? 0 : 0444) |
                               ((attributes & kAttrHidden) != 0 ? 0 : 0222);
      const std::uint32_t cluster = FirstCluster(slot);
      if ((attributes & kAttrDirectory) != 0) {
        // A directory's size is that of its clusters; its identity its
        // first cluster, which every name of it shares.
        std::vector<std::uint32_t> clusters;
        if (cluster == 0 || !Chain(cluster, clusters) || clusters.empty()) return false;
        entry.stat.kind = HostStat::Kind::kDirectory;
        entry.stat.size = clusters.size() * g_.ClusterBytes();
        entry.stat.inode = kClusterIdentity | (cluster & mask_);
      } else {
        entry.stat.kind = HostStat::Kind::kFile;
        entry.stat.size = Le32(slot + 28);
      }
      out.push_back(std::move(entry));
    }
    return true;
  }

  // The clusters of a file's data, nullptr for one to hand over.
  const std::vector<std::uint32_t>* FileClusters(const ImageEntry& file) {
    if (file.id < kFirstEntryNumber) return nullptr;
    if (file.id == chain_of_) return &chain_;
    const std::uint64_t number = file.id - kFirstEntryNumber;
    const std::uint64_t at =
        (number / slots_per_sector_ + entry_sector_base_) * g_.bytes_per_sector +
        (number % slots_per_sector_) * kSlot;
    std::uint8_t slot[kSlot];
    if (!bytes_->ReadAt(at, slot)) return nullptr;
    const std::uint32_t cluster = FirstCluster(slot);
    if (Le32(slot + 28) != file.stat.size || !Chain(cluster, chain_) ||
        chain_.size() * g_.ClusterBytes() < file.stat.size) {
      chain_of_ = 0;
      return nullptr;
    }
    chain_of_ = file.id;
    return &chain_;
  }

  // A time once converted is not converted again: files of one volume
  // share few.
  std::int64_t Time(std::uint32_t date, std::uint32_t time) {
    const std::uint32_t key = (date << 16) | time;
    auto it = times_.find(key);
    if (it != times_.end()) return it->second;
    const std::int64_t seconds = FatLocalTime(date, time);
    times_.emplace(key, seconds);
    return seconds;
  }

  // The Sleuth Kit's reader of the same image, opened the first time it
  // is needed; nullptr when it cannot be.
  ImageReader* Other() {
    if (!other_tried_) {
      other_tried_ = true;
      int err = 0;
      other_ = OpenTskReader(host_, path_, 0, err);
    }
    return other_.get();
  }

  HostFs& host_;
  std::string path_;
  std::unique_ptr<ImageBytes> bytes_;
  std::vector<std::uint8_t> boot_;
  FatGeometry g_;
  std::vector<std::uint8_t> table_;
  std::uint64_t last_cluster_;
  std::uint32_t mask_;
  std::uint64_t slots_per_sector_;
  std::uint64_t entry_sector_base_;
  std::unordered_map<std::uint32_t, std::int64_t> times_;
  std::uint64_t chain_of_ = 0;
  std::vector<std::uint32_t> chain_;
  bool other_tried_ = false;
  std::unique_ptr<ImageReader> other_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenFatReader(HostFs& host, const std::string& path,
                                           std::unique_ptr<ImageBytes>&& bytes, int& err) {
  err = EIO;
  std::vector<std::uint8_t> boot(kBootSectorSize);
  if (!bytes->ReadAt(0, boot) || boot[510] != 0x55 || boot[511] != 0xAA) return nullptr;
  const std::optional<FatGeometry> geometry = ReadFatGeometry(boot);
  // The numbers The Sleuth Kit takes, and a table small enough to hold.
  if (!geometry || geometry->sectors_per_cluster > 128 || geometry->fat_count > 8) return nullptr;
  const std::uint64_t entries = geometry->cluster_count + 2;
  const std::uint64_t table_bytes =
      geometry->kind == 12 ? (entries * 3 + 1) / 2 + 1 : entries * (geometry->kind / 8);
  if (table_bytes > kMostTableBytes) return nullptr;
  std::vector<std::uint8_t> table(static_cast<std::size_t>(table_bytes));
  const std::uint64_t table_at =
      std::uint64_t{geometry->reserved_sectors} * geometry->bytes_per_sector;
  if (!bytes->ReadAt(table_at, table)) return nullptr;
  auto reader = std::make_unique<FatReader>(host, path, std::move(bytes), std::move(boot),
                                            *geometry, std::move(table));
  if (!reader->StandardLayout()) {
    bytes = reader->TakeBytes();
    return nullptr;
  }
  err = 0;
  return reader;
}

}  // namespace qb
