// The file systems of images that The Sleuth Kit reads: FAT12/16/32,
// exFAT, NTFS, ext2/3/4, HFS+ and others, on a whole image or in one
// partition of its MBR or GPT table.
#include <dlfcn.h>
#include <tsk/libtsk.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dos/fat_label.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/image_readers.h"
#include "dos/short_names.h"

namespace qb {

namespace {

// TSK marks the entry that holds a FAT or exFAT volume's label with this
// suffix after the label; it is the label, not a file.
constexpr std::string_view kLabelEntrySuffix = " (Volume Label Entry)";
// The names TSK gives the metadata entries of an exFAT root directory.
constexpr std::string_view kExfatMetadata[] = {"$ALLOC_BITMAP", "$UPCASE_TABLE", "$VOLUME_GUID",
                                               "$TEX_FAT", "$ACT"};
// NTFS keeps its own metadata ($MFT, $Bitmap, $Extend, ...) in the first
// records of the table.
constexpr TSK_INUM_T kNtfsFirstUserRecord = 16;
constexpr TSK_INUM_T kNtfsVolumeRecord = 3;
// Where an ext superblock keeps the volume name.
constexpr TSK_OFF_T kExtVolumeName = 1024 + 0x78;
constexpr std::size_t kExtVolumeNameLength = 16;
constexpr std::size_t kBootSectorSize = 512;
// Where the file systems keep what tells one medium from another: the
// exFAT and NTFS boot sectors' serials, the ext superblock's UUID.
constexpr std::size_t kExfatSerial = 100;
constexpr std::size_t kNtfsSerial = 0x48;
constexpr TSK_OFF_T kExtUuid = 1024 + 0x68;
constexpr std::size_t kExtUuidLength = 16;

// Marks the identity of a FAT directory taken from its first cluster, so
// that it never equals an entry number.
constexpr std::uint64_t kFatClusterIdentity = std::uint64_t{1} << 62;

// Free blocks counted between two looks at a stop request.
constexpr std::uint64_t kBlocksBetweenStopChecks = 65536;
// The handle of an entry listed from a FAT directory's bytes alone.
constexpr std::uint64_t kNoHandle = 0;
constexpr std::size_t kFatEntrySize = 32;
constexpr std::size_t kFatAttributes = 11;
// The number TSK gives a FAT volume's first directory slot.
constexpr std::uint64_t kFatFirstEntryNumber = 3;
// A FAT directory holds at most 65,536 entries.
constexpr TSK_OFF_T kMostFatDirectoryBytes = 65536 * 32;

// The 8.3 name of a FAT short entry as DOS shows it; "" when its bytes are
// no name (control bytes, the characters DOS refuses).
std::string FatShortName(const std::uint8_t* slot) {
  auto part = [slot](std::size_t from, std::size_t length) {
    std::string text(reinterpret_cast<const char*>(slot + from), length);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  std::string base = part(0, 8);
  const std::string ext = part(8, 3);
  if (!base.empty() && static_cast<std::uint8_t>(base[0]) == 0x05)
    base[0] = static_cast<char>(0xE5);
  const std::string name = ext.empty() ? base : base + "." + ext;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c) != nullptr) return std::string();
  }
  if (base == "." || base == "..") return base;
  return name;
}

// A FAT date and time (local time, as TSK takes them) in seconds since
// 1970; 0 for a date that is none.
std::int64_t FatTime(unsigned date, unsigned time) {
  std::tm parts{};
  parts.tm_year = 80 + static_cast<int>(date >> 9);
  parts.tm_mon = static_cast<int>((date >> 5) & 0x0F) - 1;
  parts.tm_mday = static_cast<int>(date & 0x1F);
  parts.tm_hour = static_cast<int>(time >> 11);
  parts.tm_min = static_cast<int>((time >> 5) & 0x3F);
  parts.tm_sec = static_cast<int>((time & 0x1F) * 2);
  parts.tm_isdst = -1;
  if (parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday == 0) return 0;
  const std::time_t seconds = std::mktime(&parts);
  return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(seconds);
}

// Changes only a to z and ignores the locale, so code page bytes from 0x80 up keep their value.
std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Reads file.meta without a check: the caller must have ruled out a null one, as Listed does
// before it calls StatOf.
HostStat::Kind KindOf(const TSK_FS_FILE& file) {
  switch (file.meta->type) {
    case TSK_FS_META_TYPE_REG: return HostStat::Kind::kFile;
    case TSK_FS_META_TYPE_DIR: return HostStat::Kind::kDirectory;
    case TSK_FS_META_TYPE_LNK: return HostStat::Kind::kSymlink;
    default: return HostStat::Kind::kOther;
  }
}

// Fields not set here, such as ctime and device, keep the defaults of HostStat. The inode is TSK's
// metadata address, the same number that Listed puts in the entry's id.
HostStat StatOf(const TSK_FS_FILE& file) {
  HostStat stat;
  stat.kind = KindOf(file);
  // A negative size would turn into a huge unsigned one and let Read run far past the end, so it
  // counts as 0.
  stat.size = file.meta->size > 0 ? static_cast<std::uint64_t>(file.meta->size) : 0;
  stat.mtime_sec = file.meta->mtime;
  stat.mtime_nsec = file.meta->mtime_nano;
  stat.inode = file.meta->addr;
  stat.permissions = static_cast<std::uint32_t>(file.meta->mode) & 07777;
  return stat;
}

// The Sleuth Kit's calls, taken from the library when the first image is
// opened instead of at start: the library and those it needs in turn
// (image containers, compression, SQLite) would more than double what a
// run holds that reads no image. Loaded once and kept (RTLD_NODELETE), so
// a later image finds it at once; nullptr when it cannot be loaded.
struct TskCalls {
  // Each pointer takes its type from the TSK header, so calls through the table are checked by the
  // compiler like direct ones. The loaded library must therefore match that header.
  decltype(&::tsk_img_open_utf8_sing) img_open_utf8_sing = nullptr;
  decltype(&::tsk_img_close) img_close = nullptr;
  decltype(&::tsk_vs_open) vs_open = nullptr;
  decltype(&::tsk_vs_close) vs_close = nullptr;
  decltype(&::tsk_vs_part_get) vs_part_get = nullptr;
  decltype(&::tsk_fs_open_img) fs_open_img = nullptr;
  decltype(&::tsk_fs_open_vol) fs_open_vol = nullptr;
  decltype(&::tsk_fs_close) fs_close = nullptr;
  decltype(&::tsk_fs_read) fs_read = nullptr;
  decltype(&::tsk_fs_block_walk) fs_block_walk = nullptr;
  decltype(&::tsk_fs_dir_open_meta) fs_dir_open_meta = nullptr;
  decltype(&::tsk_fs_dir_getsize) fs_dir_getsize = nullptr;
  decltype(&::tsk_fs_dir_get) fs_dir_get = nullptr;
  decltype(&::tsk_fs_dir_close) fs_dir_close = nullptr;
  decltype(&::tsk_fs_file_open_meta) fs_file_open_meta = nullptr;
  decltype(&::tsk_fs_file_close) fs_file_close = nullptr;
  decltype(&::tsk_fs_file_read) fs_file_read = nullptr;
  decltype(&::tsk_fs_file_attr_get_type) fs_file_attr_get_type = nullptr;

  static std::shared_ptr<const TskCalls> Load() {
    void* library = ::dlopen(QUILLBOX_TSK_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return nullptr;
    auto calls = std::make_shared<TskCalls>();
    auto Take = [library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
      return call != nullptr;
    };
    // clang-format off
    const bool whole =
        Take(calls->img_open_utf8_sing, "tsk_img_open_utf8_sing") &&
        Take(calls->img_close, "tsk_img_close") &&
        Take(calls->vs_open, "tsk_vs_open") &&
        Take(calls->vs_close, "tsk_vs_close") &&
        Take(calls->vs_part_get, "tsk_vs_part_get") &&
        Take(calls->fs_open_img, "tsk_fs_open_img") &&
        Take(calls->fs_open_vol, "tsk_fs_open_vol") &&
        Take(calls->fs_close, "tsk_fs_close") &&
        Take(calls->fs_read, "tsk_fs_read") &&
        Take(calls->fs_block_walk, "tsk_fs_block_walk") &&
        Take(calls->fs_dir_open_meta, "tsk_fs_dir_open_meta") &&
        Take(calls->fs_dir_getsize, "tsk_fs_dir_getsize") &&
        Take(calls->fs_dir_get, "tsk_fs_dir_get") &&
        Take(calls->fs_dir_close, "tsk_fs_dir_close") &&
        Take(calls->fs_file_open_meta, "tsk_fs_file_open_meta") &&
        Take(calls->fs_file_close, "tsk_fs_file_close") &&
        Take(calls->fs_file_read, "tsk_fs_file_read") &&
        Take(calls->fs_file_attr_get_type, "tsk_fs_file_attr_get_type");
    // clang-format on
    return whole ? calls : nullptr;
  }
};

class TskReader : public ImageReader {
 public:
  TskReader(std::shared_ptr<const TskCalls> tsk, HostFs& host, std::string path, TSK_IMG_INFO* img,
            TSK_VS_INFO* vs, TSK_FS_INFO* fs)
      : tsk_(std::move(tsk)), host_(host), path_(std::move(path)), img_(img), vs_(vs), fs_(fs) {}
  ~TskReader() override {
    tsk_->fs_close(fs_);
    if (vs_ != nullptr) tsk_->vs_close(vs_);
    tsk_->img_close(img_);
  }
  TskReader(const TskReader&) = delete;
  TskReader& operator=(const TskReader&) = delete;

  // Cannot fail: kind and permissions are fixed, and when the root's metadata cannot be opened
  // only the modification time is left at its default.
  ImageEntry Root() override {
    ImageEntry root;
    root.id = fs_->root_inum;
    root.stat.kind = HostStat::Kind::kDirectory;
    root.stat.inode = fs_->root_inum;
    root.stat.permissions = 0755;
    if (TSK_FS_FILE* file = tsk_->fs_file_open_meta(fs_, nullptr, fs_->root_inum)) {
      if (file->meta != nullptr) root.stat.mtime_sec = file->meta->mtime;
      tsk_->fs_file_close(file);
    }
    return root;
  }

  int List(const ImageEntry& directory, std::vector<ImageEntry>& out) override {
    out.clear();
    // An entry listed from the directory's bytes alone has no handle.
    if (directory.id == kNoHandle) return EIO;
    TSK_FS_DIR* dir = tsk_->fs_dir_open_meta(fs_, directory.id);
    if (dir == nullptr) return EIO;
    const bool fat = IsFat();
    const bool exfat = fs_->ftype == TSK_FS_TYPE_EXFAT;
    const bool ntfs = TSK_FS_TYPE_ISNTFS(fs_->ftype) != 0;
    const std::size_t count = tsk_->fs_dir_getsize(dir);
    for (std::size_t i = 0; i < count; ++i) {
      TSK_FS_FILE* file = tsk_->fs_dir_get(dir, i);
      if (file == nullptr) continue;
      ImageEntry entry;
      if (Listed(*file, fat, exfat, ntfs, entry)) out.push_back(std::move(entry));
      tsk_->fs_file_close(file);
    }
    tsk_->fs_dir_close(dir);
    if (fat) AddEntriesLeftOut(directory, out);
    return 0;
  }

  std::int64_t Read(const ImageEntry& file, void* data, std::size_t size,
                    std::uint64_t offset) override {
    if (offset >= file.stat.size || size == 0) return 0;
    if (file.id == kNoHandle) return -EIO;
    TSK_FS_FILE* opened = tsk_->fs_file_open_meta(fs_, nullptr, file.id);
    if (opened == nullptr) return -EIO;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, file.stat.size - offset));
    const ssize_t got =
        tsk_->fs_file_read(opened, static_cast<TSK_OFF_T>(offset), static_cast<char*>(data), wanted,
                           TSK_FS_FILE_READ_FLAG_NONE);
    tsk_->fs_file_close(opened);
    return got < 0 ? -EIO : static_cast<std::int64_t>(got);
  }

  std::string Label() override {
    if (IsFat()) {
      std::vector<std::uint8_t> boot(kBootSectorSize);
      if (!ReadFs(0, boot)) return std::string();
      const std::optional<FatGeometry> geometry = ReadFatGeometry(boot);
      return geometry ? FatLabel(*geometry, boot, FsRead()) : std::string();
    }
    if (TSK_FS_TYPE_ISEXT(fs_->ftype)) {
      std::vector<std::uint8_t> name(kExtVolumeNameLength);
      if (!ReadFs(kExtVolumeName, name)) return std::string();
      return std::string(reinterpret_cast<const char*>(name.data()),
                         strnlen(reinterpret_cast<const char*>(name.data()), name.size()));
    }
    if (TSK_FS_TYPE_ISNTFS(fs_->ftype)) return NtfsLabel();
    if (fs_->ftype == TSK_FS_TYPE_EXFAT) return ExfatLabel();
    if (TSK_FS_TYPE_ISHFS(fs_->ftype)) return HfsLabel();
    return std::string();
  }

  int Space(HostSpace& out) override {
    if (IsFat()) {
      std::vector<std::uint8_t> boot(kBootSectorSize);
      std::optional<FatGeometry> geometry;
      if (ReadFs(0, boot)) geometry = ReadFatGeometry(boot);
      if (!geometry) return EIO;
      const std::uint64_t image_size = static_cast<std::uint64_t>(img_->size);
      const std::uint64_t offset = static_cast<std::uint64_t>(fs_->offset);
      return FatSpace(*geometry, image_size > offset ? image_size - offset : 0, FsRead(), host_,
                      out);
    }
    if (TSK_FS_TYPE_ISEXT(fs_->ftype)) {
      std::uint64_t free_blocks = 0;
      if (const int err = ExtFreeBlocks(free_blocks); err != kWalkTheBlocks) {
        if (err != 0) return err;
        out.block_size = fs_->block_size;
        out.total_blocks = fs_->block_count;
        out.available_blocks = free_blocks;
        return 0;
      }
    }
    // The count, and the host to ask every so many blocks whether to stop.
    struct Walk {
      HostFs& host;
      std::uint64_t unallocated = 0;
      bool stopped = false;
    } walk{host_};
    auto count = [](const TSK_FS_BLOCK*, void* state) {
      Walk& w = *static_cast<Walk*>(state);
      ++w.unallocated;
      if (w.unallocated % kBlocksBetweenStopChecks == 1 && w.host.StopRequested()) {
        w.stopped = true;
        return TSK_WALK_STOP;
      }
      return TSK_WALK_CONT;
    };
    if (tsk_->fs_block_walk(fs_, fs_->first_block, fs_->last_block,
                            static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(
                                TSK_FS_BLOCK_WALK_FLAG_UNALLOC | TSK_FS_BLOCK_WALK_FLAG_AONLY),
                            count, &walk) != 0) {
      return EIO;
    }
    if (walk.stopped) return EINTR;
    const std::uint64_t unallocated = walk.unallocated;
    out.block_size = fs_->block_size;
    out.total_blocks = fs_->block_count;
    out.available_blocks = unallocated;
    return 0;
  }

  // FAT keeps its label in a DOS code page. exFAT, which IsFat leaves out, stores it as UTF-16.
  bool CodePageLabel() override { return IsFat(); }

  std::string Identity() override {
    std::vector<std::uint8_t> boot(kBootSectorSize);
    if (IsFat()) {
      if (!ReadFs(0, boot)) return std::string();
      const std::optional<FatGeometry> geometry = ReadFatGeometry(boot);
      return geometry ? FatIdentity(*geometry, boot) : std::string();
    }
    if (fs_->ftype == TSK_FS_TYPE_EXFAT) {
      if (!ReadFs(0, boot)) return std::string();
      const std::span<const std::uint8_t> serial(&boot[kExfatSerial], 4);
      return AllZero(serial) ? std::string() : "exfat:" + DosSerial(serial);
    }
    if (TSK_FS_TYPE_ISNTFS(fs_->ftype)) {
      if (!ReadFs(0, boot)) return std::string();
      const std::span<const std::uint8_t> serial(&boot[kNtfsSerial], 8);
      return AllZero(serial) ? std::string() : "ntfs:" + HexNumber(serial);
    }
    if (TSK_FS_TYPE_ISEXT(fs_->ftype)) {
      std::vector<std::uint8_t> uuid(kExtUuidLength);
      if (!ReadFs(kExtUuid, uuid) || AllZero(uuid)) return std::string();
      // The UUID's bytes in stored order, grouped 8-4-4-4-12 as tools show it.
      std::string text;
      for (std::size_t k = 0; k < uuid.size(); ++k) {
        if (k == 4 || k == 6 || k == 8 || k == 10) text += '-';
        text += HexNumber(std::span<const std::uint8_t>(&uuid[k], 1));
      }
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return "ext:" + text;
    }
    return std::string();
  }

  int WriteLabel(std::string_view label) override {
    if (!IsFat()) return EROFS;
    std::vector<std::uint8_t> boot(kBootSectorSize);
    std::optional<FatGeometry> geometry;
    if (ReadFs(0, boot)) geometry = ReadFatGeometry(boot);
    if (!geometry) return EIO;
    return WriteFatLabel(host_, path_, static_cast<std::uint64_t>(fs_->offset), *geometry, FsRead(),
                         label);
  }

 private:
  // TSK's FAT test matches exFAT as well, which has to be taken out: the FatGeometry code is for
  // FAT12/16/32, and exFAT has branches of its own.
  bool IsFat() const {
    return TSK_FS_TYPE_ISFAT(fs_->ftype) != 0 && fs_->ftype != TSK_FS_TYPE_EXFAT;
  }

  bool ReadFs(TSK_OFF_T offset, std::span<std::uint8_t> data) {
    const ssize_t got =
        tsk_->fs_read(fs_, offset, reinterpret_cast<char*>(data.data()), data.size());
    return got >= 0 && static_cast<std::size_t>(got) == data.size();
  }

  // The free blocks of an ext volume as its group descriptors count them,
  // which is what the kernel reports: the bitmap of a group that was never
  // used is not written (a walk of the bitmaps would take its metadata for
  // free space). 0, EINTR, EIO, or kWalkTheBlocks for clusters of blocks,
  // which a walk of the bitmaps counts.
  static constexpr int kWalkTheBlocks = -1;
  int ExtFreeBlocks(std::uint64_t& out) {
    std::uint8_t super[1024];
    if (!ReadFs(1024, super)) return EIO;
    auto le16 = [](const std::uint8_t* at) { return std::uint32_t{at[0]} | (at[1] << 8); };
    auto le32 = [&](const std::uint8_t* at) { return le16(at) | (le16(at + 2) << 16); };
    const std::uint64_t first_data = le32(super + 0x14);
    const std::uint64_t per_group = le32(super + 0x20);
    const std::uint32_t incompat = le32(super + 0x60);
    const std::uint32_t ro_compat = le32(super + 0x64);
    const std::uint64_t first_meta_group = le32(super + 0x104);
    constexpr std::uint32_t kMetaGroups = 0x10, k64Bit = 0x80, kSparseSuper = 0x1,
                            kBigAlloc = 0x200;
    const std::uint64_t block_size = fs_->block_size;
    const std::uint64_t blocks = fs_->block_count;
    if ((ro_compat & kBigAlloc) != 0 || per_group == 0 || block_size == 0 || blocks <= first_data) {
      return kWalkTheBlocks;
    }
    const bool wide = (incompat & k64Bit) != 0;
    const std::uint64_t descriptor_size = wide ? le16(super + 0xFE) : 32;
    if (wide && (descriptor_size < 64 || descriptor_size > block_size)) return EIO;
    const std::uint64_t per_block = block_size / descriptor_size;
    const std::uint64_t groups = (blocks - first_data + per_group - 1) / per_group;
    // Whether a group starts with a copy of the superblock: with sparse
    // copies, groups 0 and 1 and the powers of 3, 5 and 7.
    auto has_super = [&](std::uint64_t group) {
      if ((ro_compat & kSparseSuper) == 0 || group <= 1) return true;
      for (const std::uint64_t base : {3, 5, 7}) {
        std::uint64_t power = base;
        while (power < group) power *= base;
        if (power == group) return true;
      }
      return false;
    };
    // The block that holds the descriptors of a group: the table after
    // the superblock's block, or with meta groups the first block of its
    // meta group past that group's superblock.
    auto descriptor_block = [&](std::uint64_t group) {
      const std::uint64_t meta = group / per_block;
      if ((incompat & kMetaGroups) == 0 || meta < first_meta_group) return first_data + 1 + meta;
      const std::uint64_t first = meta * per_block;
      return first_data + first * per_group + (has_super(first) ? 1 : 0);
    };
    std::vector<std::uint8_t> block(static_cast<std::size_t>(block_size));
    std::uint64_t held = ~std::uint64_t{0};
    std::uint64_t count = 0;
    for (std::uint64_t group = 0; group < groups; ++group) {
      const std::uint64_t at = descriptor_block(group);
      if (at != held) {
        if (host_.StopRequested()) return EINTR;
        if (at > fs_->last_block || !ReadFs(static_cast<TSK_OFF_T>(at * block_size), block)) {
          return EIO;
        }
        held = at;
      }
      const std::uint8_t* descriptor = &block[(group % per_block) * descriptor_size];
      count += le16(descriptor + 0x0C);
      if (wide) count += std::uint64_t{le16(descriptor + 0x2C)} << 16;
    }
    out = std::min(count, blocks);
    return 0;
  }

  // The returned function holds this reader's pointer, so it must not be kept beyond the reader's
  // life.
  FatRead FsRead() {
    return [this](std::uint64_t offset, std::span<std::uint8_t> data) {
      return ReadFs(static_cast<TSK_OFF_T>(offset), data);
    };
  }

  // Whether a name of a directory is one of the volume's files, and its
  // entry when it is.
  bool Listed(const TSK_FS_FILE& file, bool fat, bool exfat, bool ntfs, ImageEntry& entry) {
    const TSK_FS_NAME* name = file.name;
    if (name == nullptr || file.meta == nullptr || name->name == nullptr) return false;
    if ((name->flags & TSK_FS_NAME_FLAG_ALLOC) == 0) return false;
    if (name->type == TSK_FS_NAME_TYPE_VIRT || name->type == TSK_FS_NAME_TYPE_VIRT_DIR) {
      return false;
    }
    if (file.meta->type == TSK_FS_META_TYPE_VIRT || file.meta->type == TSK_FS_META_TYPE_VIRT_DIR) {
      return false;
    }
    const std::string_view stored(name->name);
    if (stored.empty() || stored == "." || stored == "..") return false;
    if ((fat || exfat) && stored.ends_with(kLabelEntrySuffix)) return false;
    if (exfat && std::find(std::begin(kExfatMetadata), std::end(kExfatMetadata), stored) !=
                     std::end(kExfatMetadata)) {
      return false;
    }
    if (ntfs && name->meta_addr < kNtfsFirstUserRecord) return false;
    if (fat) {
      // A long name's entry carries the short name DOS showed; without one
      // the stored name is the short name (TSK may show it in lower case).
      const bool has_short = name->shrt_name != nullptr && name->shrt_name[0] != '\0';
      entry.name = UpperAscii(has_short ? std::string(name->shrt_name) : std::string(stored));
    } else {
      entry.name = std::string(stored);
    }
    if (entry.name.find('/') != std::string::npos) return false;
    entry.stat = StatOf(file);
    entry.id = file.meta->addr;
    // A FAT directory's entry number tells where its entry lies, not its
    // data: entries that share a first cluster are one directory.
    if (fat && entry.stat.kind == HostStat::Kind::kDirectory &&
        file.meta->content_len >= sizeof(TSK_DADDR_T) && file.meta->content_ptr != nullptr) {
      entry.stat.inode =
          kFatClusterIdentity | *static_cast<const TSK_DADDR_T*>(file.meta->content_ptr);
    }
    return true;
  }

  // The short entries of a FAT directory that TSK leaves out (it takes an
  // entry whose size claims more than the volume holds for no entry at
  // all), read from the directory's own bytes: DOS listed them, so the
  // volume's files include them. Their contents cannot be read.
  void AddEntriesLeftOut(const ImageEntry& directory, std::vector<ImageEntry>& out) {
    TSK_FS_FILE* opened = tsk_->fs_file_open_meta(fs_, nullptr, directory.id);
    if (opened == nullptr) return;
    std::vector<std::uint8_t> bytes;
    if (opened->meta != nullptr && opened->meta->size > 0) {
      bytes.resize(static_cast<std::size_t>(
          std::min<TSK_OFF_T>(opened->meta->size, kMostFatDirectoryBytes)));
      const ssize_t got = tsk_->fs_file_read(opened, 0, reinterpret_cast<char*>(bytes.data()),
                                             bytes.size(), TSK_FS_FILE_READ_FLAG_NONE);
      bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    tsk_->fs_file_close(opened);
    // TSK's entries by the number of their slot; where the slots' numbers
    // are known, an entry TSK gave is matched by its slot, whatever name
    // TSK made of it.
    std::map<std::uint64_t, std::size_t> given;
    std::set<std::string> listed;
    for (std::size_t i = 0; i < out.size(); ++i) {
      given.emplace(out[i].id, i);
      listed.insert(out[i].name);
    }
    const std::vector<std::uint64_t> numbers = FatSlotNumbers(directory, bytes.size());
    for (std::size_t at = 0; at + kFatEntrySize <= bytes.size(); at += kFatEntrySize) {
      const std::uint8_t* slot = &bytes[at];
      if (slot[0] == 0x00) break;
      const std::uint8_t attributes = slot[kFatAttributes];
      if (slot[0] == 0xE5 || attributes == 0x0F || (attributes & 0x08) != 0) continue;
      std::string name = FatShortName(slot);
      if (!numbers.empty()) {
        const auto taken = given.find(numbers[at / kFatEntrySize]);
        if (taken != given.end()) {
          // TSK shows the bytes of a short name beyond ASCII (and a first
          // 0x05, which stands for 0xE5) as '^'; DOS showed the code
          // page's character.
          if (!name.empty() && std::any_of(name.begin(), name.end(), [](char c) {
                return static_cast<std::uint8_t>(c) >= 0x80;
              })) {
            out[taken->second].name = NameOfCodePageBytes(name);
          }
          continue;
        }
      } else if (listed.count(NameOfCodePageBytes(name)) != 0) {
        continue;
      }
      if (name.empty() || name == "." || name == "..") continue;
      ImageEntry entry;
      entry.name = NameOfCodePageBytes(name);
      entry.id = kNoHandle;
      const bool directory_entry = (attributes & 0x10) != 0;
      entry.stat.kind = directory_entry ? HostStat::Kind::kDirectory : HostStat::Kind::kFile;
      entry.stat.size = directory_entry ? 0
                                        : (slot[28] | (slot[29] << 8) | (slot[30] << 16) |
                                           (static_cast<std::uint32_t>(slot[31]) << 24));
      entry.stat.mtime_sec = FatTime(slot[24] | (slot[25] << 8), slot[22] | (slot[23] << 8));
      entry.stat.permissions = (attributes & 0x01) != 0 ? 0444 : 0644;
      listed.insert(name);
      out.push_back(std::move(entry));
    }
  }

  // The numbers TSK gives the slots of a FAT directory whose bytes run to
  // size: the slot's sector counted from the end of the tables, times the
  // slots a sector holds, plus its place in the sector and TSK's first
  // number. Empty when the directory's clusters cannot be told.
  std::vector<std::uint64_t> FatSlotNumbers(const ImageEntry& directory, std::size_t size) {
    std::vector<std::uint8_t> boot(512);
    if (!ReadFs(0, boot)) return {};
    const std::optional<FatGeometry> g = ReadFatGeometry(boot);
    if (!g || g->bytes_per_sector < kFatEntrySize) return {};
    std::vector<FatRange> ranges;
    if (directory.id == fs_->root_inum) {
      ranges = FatRootRanges(*g, FsRead());
    } else if ((directory.stat.inode & kFatClusterIdentity) != 0) {
      const std::uint64_t cluster = directory.stat.inode & ~kFatClusterIdentity;
      if (cluster > 0xFFFFFFFF) return {};
      ranges = FatChainRanges(*g, FsRead(), static_cast<std::uint32_t>(cluster));
    }
    const std::uint64_t sector_bytes = g->bytes_per_sector;
    const std::uint64_t base = g->reserved_sectors + g->fat_count * g->fat_sectors;
    std::vector<std::uint64_t> numbers;
    for (const FatRange& range : ranges) {
      for (std::uint64_t at = 0; at + kFatEntrySize <= range.length; at += kFatEntrySize) {
        const std::uint64_t offset = range.offset + at;
        numbers.push_back((offset / sector_bytes - base) * (sector_bytes / kFatEntrySize) +
                          (offset % sector_bytes) / kFatEntrySize + kFatFirstEntryNumber);
        if (numbers.size() * kFatEntrySize >= size) return numbers;
      }
    }
    return {};
  }

  // exFAT's label is the root's label entry, which TSK names after it.
  std::string ExfatLabel() {
    TSK_FS_DIR* dir = tsk_->fs_dir_open_meta(fs_, fs_->root_inum);
    if (dir == nullptr) return std::string();
    std::string label;
    // Stops at the first label that is not empty; an entry with nothing before the suffix does not
    // end the search.
    for (std::size_t i = 0; i < tsk_->fs_dir_getsize(dir) && label.empty(); ++i) {
      TSK_FS_FILE* file = tsk_->fs_dir_get(dir, i);
      if (file == nullptr) continue;
      if (file->name != nullptr && file->name->name != nullptr &&
          (file->name->flags & TSK_FS_NAME_FLAG_ALLOC) != 0) {
        const std::string_view name(file->name->name);
        if (name.ends_with(kLabelEntrySuffix)) {
          // "BACKUP (Volume Label Entry)" has 27 characters, 21 of them the suffix, which leaves
          // "BACKUP". The copy is needed because name points into the file closed below.
          label = std::string(name.substr(0, name.size() - kLabelEntrySuffix.size()));
        }
      }
      tsk_->fs_file_close(file);
    }
    tsk_->fs_dir_close(dir);
    return label;
  }

  // HFS+ keeps its name in the root folder's thread record, which only
  // the file system's own report of itself hands out: its "Volume Name"
  // line.
  std::string HfsLabel() {
    char* report = nullptr;
    std::size_t length = 0;
    std::FILE* stream = ::open_memstream(&report, &length);
    if (stream == nullptr) return std::string();
    fs_->fsstat(fs_, stream);
    std::fclose(stream);
    const std::string text(report != nullptr ? report : "", length);
    std::free(report);
    constexpr std::string_view kName = "\nVolume Name: ";
    const std::size_t at = text.find(kName);
    if (at == std::string::npos) return std::string();
    const std::size_t start = at + kName.size();
    return text.substr(start, text.find('\n', start) - start);
  }

  std::string NtfsLabel() {
    TSK_FS_FILE* volume = tsk_->fs_file_open_meta(fs_, nullptr, kNtfsVolumeRecord);
    if (volume == nullptr) return std::string();
    std::string label;
    const TSK_FS_ATTR* attr =
        tsk_->fs_file_attr_get_type(volume, TSK_FS_ATTR_TYPE_NTFS_VNAME, 0, 0);
    if (attr != nullptr && (attr->flags & TSK_FS_ATTR_RES) != 0 && attr->rd.buf != nullptr) {
      const std::size_t bytes =
          std::min<std::size_t>(static_cast<std::size_t>(attr->size), attr->rd.buf_size);
      // UTF-16LE; what is not ASCII cannot be a DOS label character.
      for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const unsigned unit = attr->rd.buf[i] | (attr->rd.buf[i + 1] << 8);
        label += unit < 0x80 ? static_cast<char>(unit) : '_';
      }
    }
    tsk_->fs_file_close(volume);
    return label;
  }

  std::shared_ptr<const TskCalls> tsk_;
  // Only referenced, so the host must outlive the reader.
  HostFs& host_;
  // Kept because WriteLabel opens the image a second time, for writing.
  std::string path_;
  TSK_IMG_INFO* img_;
  TSK_VS_INFO* vs_;
  TSK_FS_INFO* fs_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenTskReader(HostFs& host, const std::string& path, int partition,
                                           int& err) {
  err = EIO;
  const std::shared_ptr<const TskCalls> tsk = TskCalls::Load();
  if (tsk == nullptr) return nullptr;
  TSK_IMG_INFO* img = tsk->img_open_utf8_sing(path.c_str(), TSK_IMG_TYPE_RAW, 0);
  if (img == nullptr) return nullptr;
  TSK_FS_INFO* fs = nullptr;
  TSK_VS_INFO* vs = nullptr;
  if (partition == 0) fs = tsk->fs_open_img(img, 0, TSK_FS_TYPE_DETECT);
  if (fs == nullptr) {
    // Detection leaks the table it reads of a GPT disk's protective MBR
    // (388 bytes an open): the two common kinds are tried one by one, GPT
    // first as detection prefers it, and only then the rest.
    for (const TSK_VS_TYPE_ENUM type : {TSK_VS_TYPE_GPT, TSK_VS_TYPE_DOS, TSK_VS_TYPE_DETECT}) {
      vs = tsk->vs_open(img, 0, type);
      if (vs != nullptr) break;
    }
    int number = 0;
    for (TSK_PNUM_T i = 0; vs != nullptr && fs == nullptr && i < vs->part_count; ++i) {
      const TSK_VS_PART_INFO* part = tsk->vs_part_get(vs, i);
      if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
      ++number;
      if (partition != 0 && number != partition) continue;
      fs = tsk->fs_open_vol(part, TSK_FS_TYPE_DETECT);
      if (partition != 0) break;
    }
  }
  // A file system that says it runs past the image's end was cut short:
  // a disk that cannot be read, not one with files missing. A FAT is
  // read as far as the image goes instead: what lies beyond fails as a
  // read error, and its free space is counted over what the image holds.
  if (fs != nullptr && !TSK_FS_TYPE_ISFAT(fs->ftype) &&
      fs->offset + static_cast<TSK_OFF_T>(fs->block_count * fs->block_size) > img->size) {
    tsk->fs_close(fs);
    fs = nullptr;
  }
  if (fs == nullptr) {
    if (vs != nullptr) tsk->vs_close(vs);
    tsk->img_close(img);
    return nullptr;
  }
  err = 0;
  return std::make_unique<TskReader>(tsk, host, path, img, vs, fs);
}

}  // namespace qb
