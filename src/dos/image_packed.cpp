// Disk images inside archives, unpacked into a private raw image within
// bounds: ZIP and 7-Zip through the archive readers (which hold every
// reading to their limits), gzip, which holds one stream and no members,
// through libarchive's raw format.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/libarchive_calls.h"
#include "dos/host_fs.h"
#include "dos/image_readers.h"

namespace qb {

namespace {

constexpr std::string_view kZip = "PK\x03\x04";
constexpr std::string_view kEmptyZip = "PK\x05\x06";
constexpr std::string_view kSevenZip = "7z\xBC\xAF\x27\x1C";
constexpr std::string_view kGzip = "\x1F\x8B";
// The name of a gzip file's one image (it has no members).
constexpr std::string_view kGzipMember = "data";
constexpr std::size_t kBlock = 1 << 16;

// The extensions of the image files an archive of a set holds beside its
// notes and pictures.
constexpr std::string_view kImageExtensions[] = {
    ".img",  ".ima",  ".imz", ".vfd", ".flp", ".dsk", ".iso", ".imd", ".td0", ".cqm",
    ".edsk", ".ldbs", ".cfi", ".jv3", ".nrg", ".raw", ".bin", ".fat", ".hfs", ".dmg"};

bool Starts(std::span<const std::uint8_t> head, std::string_view signature) {
  return std::string_view(reinterpret_cast<const char*>(head.data()), head.size())
      .starts_with(signature);
}

bool IsImageName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                     [&](std::string_view extension) { return name.ends_with(extension); });
}

// The archive file read through the host.
class HostArchiveBytes : public ArchiveBytes {
 public:
  HostArchiveBytes(HostFs& host, int fd, std::uint64_t size) : host_(host), fd_(fd), size_(size) {}
  ~HostArchiveBytes() override { host_.Close(fd_); }
  HostArchiveBytes(const HostArchiveBytes&) = delete;
  HostArchiveBytes& operator=(const HostArchiveBytes&) = delete;

  std::uint64_t Size() override { return size_; }
  std::int64_t Read(void* data, std::size_t size, std::uint64_t offset) override {
    const std::int64_t got = host_.Read(fd_, data, size, offset);
    return got < 0 ? -1 : got;
  }

 private:
  HostFs& host_;
  int fd_;
  std::uint64_t size_;
};

std::unique_ptr<HostArchiveBytes> OpenArchive(HostFs& host, const std::string& path, int& err) {
  int fd = -1;
  err = host.Open(path, HostOpen::kRead, 0, fd);
  if (err != 0) return nullptr;
  HostStat stat;
  if ((err = host.FileStatus(fd, stat)) != 0) {
    host.Close(fd);
    return nullptr;
  }
  return std::make_unique<HostArchiveBytes>(host, fd, stat.size);
}

ArchiveLimits LimitsFor(const UnpackBounds& bounds) {
  ArchiveLimits limits;
  // Passing the members before the image in a solid archive unpacks them
  // too: room for the image and as much again.
  limits.unpacked_bytes = bounds.at_most * 2;
  return limits;
}

// A gzip file being read as one stream, freed on every way out.
class GzipReading {
 public:
  explicit GzipReading(const std::string& path) {
    if (!la_.Load()) return;
    archive_ = la_.read_new();
    if (archive_ == nullptr) return;
    // libarchive's raw format takes any bytes at all; only the gzip filter
    // in front of it makes this a gzip file.
    la_.support_format_raw(archive_);
    la_.support_filter_gzip(archive_);
    archive_entry* entry = nullptr;
    opened_ = la_.open_filename(archive_, path.c_str(), kBlock) == ARCHIVE_OK &&
              la_.next_header(archive_, &entry) == ARCHIVE_OK &&
              la_.filter_code(archive_, 0) == ARCHIVE_FILTER_GZIP;
  }
  ~GzipReading() {
    if (archive_ != nullptr) la_.read_free(archive_);
  }
  GzipReading(const GzipReading&) = delete;
  GzipReading& operator=(const GzipReading&) = delete;

  bool Opened() const { return opened_; }
  // Up to size bytes: the count, 0 at the end, -1 when damaged.
  std::int64_t Read(void* data, std::size_t size) {
    const la_ssize_t got = la_.read_data(archive_, data, size);
    return got < 0 ? -1 : got;
  }

 private:
  LibarchiveCalls la_;
  archive* archive_ = nullptr;
  bool opened_ = false;
};

// Moves a member's bytes into a private raw image: 0 or an errno (EIO for
// a damaged stream or one past the bounds).
template <typename Source>
int Unpack(Source& source, PrivateImage& raw) {
  std::vector<std::uint8_t> block(kBlock);
  while (true) {
    const std::int64_t got = source.Read(block.data(), block.size());
    if (got < 0) return EIO;
    if (got == 0) return 0;
    if (int err = raw.Append(std::span(block).first(static_cast<std::size_t>(got))); err != 0) {
      return err == EFBIG ? EIO : err;
    }
  }
}

bool IsGzip(HostFs& host, const std::string& path) {
  int fd = -1;
  if (host.Open(path, HostOpen::kRead, 0, fd) != 0) return false;
  std::uint8_t head[2] = {};
  const bool gzip = host.Read(fd, head, sizeof head, 0) == 2 && Starts(head, kGzip);
  host.Close(fd);
  return gzip;
}

}  // namespace

bool IsPackedImage(std::span<const std::uint8_t> head) {
  return Starts(head, kZip) || Starts(head, kEmptyZip) || Starts(head, kSevenZip) ||
         Starts(head, kGzip);
}

std::vector<std::string> PackedImageNames(HostFs& host, const std::string& path, int& err) {
  err = 0;
  if (IsGzip(host, path)) return {std::string(kGzipMember)};
  std::vector<std::string> files;
  std::unique_ptr<HostArchiveBytes> bytes = OpenArchive(host, path, err);
  if (bytes == nullptr) return files;
  const ArchiveStatus status =
      ReadArchive(*bytes, ArchiveLimits{}, [&](const ArchiveMember& member, MemberContent*) {
        if (!member.directory) files.push_back(member.path);
        return true;
      });
  if (status != ArchiveStatus::kListed) {
    err = EIO;
    return {};
  }
  std::vector<std::string> images;
  std::copy_if(files.begin(), files.end(), std::back_inserter(images), IsImageName);
  if (images.empty() && files.size() == 1) images = files;
  std::sort(images.begin(), images.end());
  images.erase(std::unique(images.begin(), images.end()), images.end());
  return images;
}

UnpackOutcome UnpackMember(HostFs& host, const std::string& path, const std::string& member,
                           const UnpackBounds& bounds) {
  UnpackOutcome out;
  out.recognised = true;
  int err = 0;
  std::unique_ptr<PrivateImage> raw = PrivateImage::Make(bounds, err);
  if (raw == nullptr) {
    out.err = err;
    return out;
  }
  if (IsGzip(host, path)) {
    GzipReading reading(path);
    out.err = reading.Opened() ? Unpack(reading, *raw) : EIO;
  } else {
    std::unique_ptr<HostArchiveBytes> bytes = OpenArchive(host, path, err);
    if (bytes == nullptr) {
      out.err = err;
      return out;
    }
    bool found = false;
    out.err = EIO;
    ReadArchive(*bytes, LimitsFor(bounds), [&](const ArchiveMember& entry, MemberContent* content) {
      if (entry.directory || entry.path != member) return true;
      found = true;
      // A size the archive claims beyond the bounds is refused before a
      // byte is unpacked; the bytes are counted as they come all the same.
      if (content != nullptr && entry.size <= bounds.at_most) out.err = Unpack(*content, *raw);
      return false;
    });
    if (!found) out.err = EIO;
  }
  if (out.err == 0) out.image.raw = std::move(raw);
  return out;
}

}  // namespace qb
