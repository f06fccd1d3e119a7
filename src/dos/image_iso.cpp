// ISO 9660 images: the primary volume descriptor and its directories,
// without Joliet or Rock Ridge names, as DOS saw a CD-ROM. Read here
// byte by byte: the structures are small, and the ISO 9660 library of
// libcdio exports function names that The Sleuth Kit exports too, so the
// two cannot share one program.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/image_readers.h"
#include "dos/little_endian.h"

namespace qb {

namespace {

constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kFirstDescriptor = 16;
// Descriptors before the terminator a volume may carry (boot, Joliet...).
constexpr std::uint64_t kMaxDescriptors = 64;
constexpr std::uint8_t kPrimaryDescriptor = 1;
constexpr std::uint8_t kTerminator = 255;
constexpr std::string_view kStandardId = "CD001";
// Offsets in the primary volume descriptor.
constexpr std::size_t kVolumeId = 40;
constexpr std::size_t kVolumeIdLength = 32;
constexpr std::size_t kVolumeSpace = 80;
constexpr std::size_t kRootRecord = 156;
constexpr std::size_t kBlockSize = 128;
// The volume creation time: 16 digits (year to hundredths) and the offset
// from GMT in quarter hours.
constexpr std::size_t kCreationTime = 813;
constexpr std::size_t kCreationDigits = 16;
// Offsets in a directory record.
constexpr std::size_t kExtent = 2;
constexpr std::size_t kDataLength = 10;
constexpr std::size_t kRecordingTime = 18;
constexpr std::size_t kFlags = 25;
constexpr std::size_t kNameLength = 32;
constexpr std::size_t kName = 33;
constexpr std::uint8_t kDirectoryFlag = 0x02;
constexpr std::uint8_t kHiddenFlag = 0x01;
// Sectors a directory may span (64 MB of records is no real directory).
constexpr std::uint64_t kMaxDirectorySectors = 32768;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A directory record's recording time (years since 1900, month, day,
// hour, minute, second, offset from GMT in quarter hours) as seconds since
// the epoch; 0 for a time that is no date.
std::int64_t RecordingTime(const std::uint8_t* t) {
  const unsigned month = t[1];
  const unsigned day = t[2];
  if (month < 1 || month > 12 || day < 1 || day > 31 || t[3] > 23 || t[4] > 59 || t[5] > 60) {
    return 0;
  }
  const int offset_quarters = static_cast<std::int8_t>(t[6]);
  return DaysFromCivil(1900 + t[0], month, day) * 86400 + t[3] * 3600 + t[4] * 60 + t[5] -
         offset_quarters * 15 * 60;
}

// "README.TXT;1" is README.TXT; "README.;1" is README.
std::string PrimaryName(std::string name) {
  const std::size_t version = name.find(';');
  if (version != std::string::npos) name.erase(version);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

// A name no path can hold is still one of the disk's files: its slash and
// NUL bytes are shown as "_", and no name at all as "_".
std::string ShownName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\0', '_');
  if (name.empty()) name = "_";
  return name;
}

class IsoReader : public ImageReader {
 public:
  IsoReader(std::unique_ptr<ImageBytes> bytes, std::vector<std::uint8_t> primary)
      : bytes_(std::move(bytes)), image_bytes_(bytes_->Size()), primary_(std::move(primary)) {}

  ImageEntry Root() override {
    ImageEntry root;
    const std::uint8_t* record = &primary_[kRootRecord];
    root.id = Le32(record + kExtent);
    root.stat.kind = HostStat::Kind::kDirectory;
    root.stat.size = Le32(record + kDataLength);
    root.stat.mtime_sec = RecordingTime(record + kRecordingTime);
    root.stat.inode = root.id;
    root.stat.permissions = 0555;
    return root;
  }

  int List(const ImageEntry& directory, std::vector<ImageEntry>& out) override {
    out.clear();
    std::set<std::string> taken;
    const std::uint64_t sectors = (directory.stat.size + kSector - 1) / kSector;
    if (sectors > kMaxDirectorySectors || (directory.id + sectors) * kSector > image_bytes_) {
      return EIO;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sectors * kSector));
    if (!ReadAt(directory.id * kSector, bytes)) return EIO;
    const std::size_t length = static_cast<std::size_t>(directory.stat.size);
    std::size_t at = 0;
    while (at < length) {
      const std::size_t record_length = bytes[at];
      // Records never cross a sector: a zero length pads to the next one.
      if (record_length == 0) {
        at = (at / kSector + 1) * kSector;
        continue;
      }
      // A damaged record loses only itself, or the rest of its sector when
      // its length cannot be trusted: the directory's other entries are
      // still listed.
      if (record_length < kName || at + record_length > length ||
          at / kSector != (at + record_length - 1) / kSector) {
        at = (at / kSector + 1) * kSector;
        continue;
      }
      const std::uint8_t* record = &bytes[at];
      at += record_length;
      const std::size_t name_length = record[kNameLength];
      if (kName + name_length > record_length) continue;
      // The names 0 and 1 are the directory itself and its parent.
      if (name_length == 1 && record[kName] <= 1) continue;
      const std::uint8_t flags = record[kFlags];
      if (flags & kHiddenFlag) continue;  // an associated or hidden file
      ImageEntry entry;
      const std::string identifier(reinterpret_cast<const char*>(record + kName), name_length);
      entry.name = ShownName(PrimaryName(identifier));
      // A file "PROJECTS.;1" beside a folder "PROJECTS" are one name
      // without the version and the dot: the later one keeps its dot (or
      // else its whole identifier), and the alias rule gives it a name of
      // its own, as it does to host names.
      if (!taken.insert(entry.name).second) {
        const std::string unversioned = ShownName(identifier.substr(0, identifier.find(';')));
        if (taken.insert(unversioned).second) {
          entry.name = unversioned;
        } else if (const std::string whole = ShownName(identifier); taken.insert(whole).second) {
          entry.name = whole;
        }
      }
      const bool is_dir = (flags & kDirectoryFlag) != 0;
      entry.id = Le32(record + kExtent);
      entry.stat.kind = is_dir ? HostStat::Kind::kDirectory : HostStat::Kind::kFile;
      entry.stat.size = Le32(record + kDataLength);
      entry.stat.mtime_sec = RecordingTime(record + kRecordingTime);
      entry.stat.inode = entry.id;
      entry.stat.permissions = is_dir ? 0555 : 0444;
      // A folder that points back at this one or the root would loop.
      if (is_dir && (entry.id == directory.id || entry.id == Root().id)) continue;
      out.push_back(std::move(entry));
    }
    return 0;
  }

  std::int64_t Read(const ImageEntry& file, void* data, std::size_t size,
                    std::uint64_t offset) override {
    if (offset >= file.stat.size || size == 0) return 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(size, file.stat.size - offset);
    // A file that runs past the image's end is damage.
    if (!ReadAt(file.id * kSector + offset,
                std::span(static_cast<std::uint8_t*>(data), static_cast<std::size_t>(wanted)))) {
      return -EIO;
    }
    return static_cast<std::int64_t>(wanted);
  }

  std::string Label() override {
    std::string id(reinterpret_cast<const char*>(&primary_[kVolumeId]), kVolumeIdLength);
    const std::size_t end = id.find_last_not_of(" \0", std::string::npos, 2);
    return end == std::string::npos ? std::string() : id.substr(0, end + 1);
  }

  // A CD has no serial: its creation time and its size, which the tools
  // that make images set anew for each one, tell it apart.
  std::string Identity() override {
    std::string when(reinterpret_cast<const char*>(&primary_[kCreationTime]), kCreationDigits);
    if (!std::all_of(when.begin(), when.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      when.assign(kCreationDigits, '0');
    }
    const int offset = static_cast<std::int8_t>(primary_[kCreationTime + kCreationDigits]);
    const std::uint64_t block = static_cast<std::uint64_t>(primary_[kBlockSize]) |
                                static_cast<std::uint64_t>(primary_[kBlockSize + 1]) << 8;
    const std::uint64_t bytes = static_cast<std::uint64_t>(Le32(&primary_[kVolumeSpace])) * block;
    return "iso:" + when + (offset < 0 ? "-" : "+") +
           std::to_string(offset < 0 ? -offset : offset) + "/" + std::to_string(bytes);
  }

  int Space(HostSpace& out) override {
    out.block_size = kSector;
    out.total_blocks = Le32(&primary_[kVolumeSpace]);
    out.available_blocks = 0;  // a CD is written once
    return 0;
  }

 private:
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) {
    return offset <= image_bytes_ && data.size() <= image_bytes_ - offset &&
           bytes_->ReadAt(offset, data);
  }

  std::unique_ptr<ImageBytes> bytes_;
  std::uint64_t image_bytes_;
  std::vector<std::uint8_t> primary_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenIsoReader(std::unique_ptr<ImageBytes>&& bytes, int& err) {
  err = EIO;
  std::vector<std::uint8_t> descriptor(kSector);
  for (std::uint64_t i = 0; i < kMaxDescriptors; ++i) {
    const std::uint64_t at = (kFirstDescriptor + i) * kSector;
    if (at + kSector > bytes->Size() || !bytes->ReadAt(at, descriptor)) break;
    if (std::string_view(reinterpret_cast<const char*>(&descriptor[1]), 5) != kStandardId) break;
    if (descriptor[0] == kTerminator) break;
    if (descriptor[0] == kPrimaryDescriptor) {
      err = 0;
      return std::make_unique<IsoReader>(std::move(bytes), std::move(descriptor));
    }
  }
  return nullptr;
}

std::unique_ptr<ImageReader> OpenIsoReader(HostFs& host, const std::string& path,
                                           std::uint64_t image_bytes, int& err) {
  std::unique_ptr<ImageBytes> bytes = OpenHostFileBytes(host, path, image_bytes, err);
  if (bytes == nullptr) return nullptr;
  return OpenIsoReader(std::move(bytes), err);
}

}  // namespace qb
