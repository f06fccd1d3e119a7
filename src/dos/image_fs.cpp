// Paths, descriptors and listings inside an image, over the reader of its
// file system.
#include "dos/image_fs.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include "dos/image_readers.h"

namespace qb {

namespace {

// Walks a path down from the reader's root one listing at a time and answers the file calls from
// the entry it ends on. Resolve does the walk and takes each directory from Listing, which caches
// the reader's answer under the directory's id. Open stores a copy of the entry under a number of
// its own, and the later descriptor calls look it up there without the path. WriteLabel swaps in a
// new reader and drops the cached listings and space together.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Empty parts are dropped: "/" gives no parts, and "/A//B/" gives A and B.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A reader over an image the program unpacked or laid out: it keeps what
// it reads from, and nothing of it is ever written (a label would go into
// the copy, not the image).
class UnpackedReader : public ImageReader {
 public:
  UnpackedReader(Unpacked image, std::unique_ptr<ImageReader> reader)
      : image_(std::move(image)), reader_(std::move(reader)) {}
  ~UnpackedReader() override {
    reader_.reset();  // before what it reads from
  }
  UnpackedReader(const UnpackedReader&) = delete;
  UnpackedReader& operator=(const UnpackedReader&) = delete;

  ImageEntry Root() override { return reader_->Root(); }
  int List(const ImageEntry& directory, std::vector<ImageEntry>& out) override {
    return reader_->List(directory, out);
  }
  std::int64_t Read(const ImageEntry& file, void* data, std::size_t size,
                    std::uint64_t offset) override {
    return reader_->Read(file, data, size, offset);
  }
  std::string Label() override { return reader_->Label(); }
  int Space(HostSpace& out) override { return reader_->Space(out); }
  bool CodePageLabel() override { return reader_->CodePageLabel(); }

 private:
  Unpacked image_;
  std::unique_ptr<ImageReader> reader_;
};

// The readers of a plain image file.
std::unique_ptr<ImageReader> OpenPlainReader(HostFs& host, const std::string& path, int partition,
                                             std::uint64_t bytes, int& err) {
  // A CD image may carry a partition table for booting; its ISO 9660
  // volume is what DOS read.
  // A FAT volume is read here; the rest, and FAT volumes this reading
  // does not take, through The Sleuth Kit.
  if (partition == 0) {
    if (std::unique_ptr<ImageBytes> file = OpenHostFileBytes(host, path, bytes, err)) {
      if (std::unique_ptr<ImageReader> iso = OpenIsoReader(std::move(file), err)) return iso;
      if (std::unique_ptr<ImageReader> fat = OpenFatReader(host, path, std::move(file), err)) {
        return fat;
      }
    }
  }
  return OpenTskReader(host, path, partition, err);
}

// The reader over what a container held, or nullptr with err set.
std::unique_ptr<ImageReader> OpenUnpacked(HostFs& host, UnpackOutcome& outcome, int partition,
                                          int& err) {
  err = outcome.err;
  if (err != 0) return nullptr;
  std::unique_ptr<ImageReader> reader;
  if (outcome.image.track != nullptr) {
    const std::uint64_t track_bytes = outcome.image.track->Size();
    reader = OpenIsoReader(std::move(outcome.image.track), err);
    // A volume that says it runs past its track's end was cut short: a
    // disk that cannot be read, not one with files missing.
    HostSpace space;
    if (reader != nullptr &&
        (reader->Space(space) != 0 || space.total_blocks * space.block_size > track_bytes)) {
      err = EIO;
      return nullptr;
    }
  } else {
    const PrivateImage& raw = *outcome.image.raw;
    reader = OpenPlainReader(host, raw.Path(), partition, raw.Size(), err);
  }
  if (reader == nullptr) return nullptr;
  return std::make_unique<UnpackedReader>(std::move(outcome.image), std::move(reader));
}

// The first bytes of a file, by which its kind is known.
constexpr std::size_t kHeadBytes = 64;

// Picks the reader for what the image holds: an archive's image (in a
// stack, partition picks which), a floppy image format, a CD image of
// tracks, or a plain image. problem is set where a fault names what the
// user can mend.
std::unique_ptr<ImageReader> OpenReader(HostFs& host, const std::string& path, int partition,
                                        int& err, std::string& problem) {
  problem.clear();
  int fd = -1;
  if (int open_err = host.Open(path, HostOpen::kRead, 0, fd); open_err != 0) {
    err = open_err;
    return nullptr;
  }
  HostStat stat;
  int stat_err = host.FileStatus(fd, stat);
  std::vector<std::uint8_t> head(kHeadBytes);
  if (stat_err == 0) {
    const std::int64_t got = host.Read(fd, head.data(), head.size(), 0);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  host.Close(fd);
  if (stat_err != 0) {
    err = stat_err;
    return nullptr;
  }
  // A block device tells no size here; its directories go unbounded.
  const std::uint64_t bytes =
      stat.size != 0 ? stat.size : std::numeric_limits<std::uint64_t>::max();
  const UnpackBounds bounds;
  const std::string name = path.substr(path.rfind('/') + 1);

  if (stat.kind == HostStat::Kind::kFile && IsPackedImage(head)) {
    // An archive: the image it holds, or in a stack its partition-th.
    std::vector<std::string> members = PackedImageNames(host, path, err);
    if (err != 0) return nullptr;
    const std::size_t index = partition == 0 ? 0 : static_cast<std::size_t>(partition - 1);
    if (index >= members.size()) {
      err = EIO;
      return nullptr;
    }
    UnpackOutcome unpacked = UnpackMember(host, path, members[index], bounds);
    err = unpacked.err;
    if (err != 0) return nullptr;
    // The image inside may itself be a floppy image format.
    const PrivateImage& raw = *unpacked.image.raw;
    std::vector<std::uint8_t> inner(kHeadBytes);
    if (int inner_fd = -1; host.Open(raw.Path(), HostOpen::kRead, 0, inner_fd) == 0) {
      const std::int64_t got = host.Read(inner_fd, inner.data(), inner.size(), 0);
      inner.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      host.Close(inner_fd);
    }
    UnpackOutcome floppy = UnpackFloppy(raw.Path(), members[index], inner, bounds);
    if (floppy.recognised) return OpenUnpacked(host, floppy, 0, err);
    return OpenUnpacked(host, unpacked, 0, err);
  }
  if (stat.kind == HostStat::Kind::kFile) {
    UnpackOutcome floppy = UnpackFloppy(path, name, head, bounds);
    if (floppy.recognised) return OpenUnpacked(host, floppy, partition, err);
    UnpackOutcome cd = OpenCdImage(host, path, head);
    if (cd.recognised) {
      problem = cd.problem;
      return OpenUnpacked(host, cd, partition, err);
    }
  }
  return OpenPlainReader(host, path, partition, bytes, err);
}

}  // namespace

std::unique_ptr<ImageFs> ImageFs::Open(HostFs& host, const std::string& path, int partition,
                                       int& err) {
  std::string problem;
  return Open(host, path, partition, err, problem);
}

std::unique_ptr<ImageFs> ImageFs::Open(HostFs& host, const std::string& path, int partition,
                                       int& err, std::string& problem) {
  err = 0;
  std::unique_ptr<ImageReader> reader = OpenReader(host, path, partition, err, problem);
  if (reader == nullptr) return nullptr;
  return std::make_unique<ImageFs>(host, path, partition, std::move(reader));
}

std::vector<std::string> ImageFs::StackOf(HostFs& host, const std::string& path) {
  std::vector<std::string> disks;
  // Only files named as archives are looked into here: a mapping of any
  // other file opens nothing before its disk is read.
  std::string lower = path.substr(path.rfind('/') + 1);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!lower.ends_with(".zip") && !lower.ends_with(".7z") && !lower.ends_with(".gz")) return disks;
  HostStat stat;
  if (host.Stat(path, stat) != 0 || stat.kind != HostStat::Kind::kFile) return disks;
  int fd = -1;
  if (host.Open(path, HostOpen::kRead, 0, fd) != 0) return disks;
  std::vector<std::uint8_t> head(kHeadBytes);
  const std::int64_t got = host.Read(fd, head.data(), head.size(), 0);
  host.Close(fd);
  head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  if (!IsPackedImage(head)) return disks;
  int err = 0;
  const std::size_t images = PackedImageNames(host, path, err).size();
  if (err != 0 || images < 2) return disks;
  for (std::size_t i = 1; i <= images; ++i) disks.push_back(path + "#" + std::to_string(i));
  return disks;
}

ImageFs::ImageFs(HostFs& host, std::string path, int partition, std::unique_ptr<ImageReader> reader)
    : ForwardingHostFs(host),
      path_(std::move(path)),
      partition_(partition),
      reader_(std::move(reader)) {}

ImageFs::~ImageFs() = default;

std::string ImageFs::Label() {
  std::string label = reader_->Label();
  // Blanks go from both ends and inner ones stay: "  DISK 1 " gives "DISK 1", and an all-blank
  // label gives "".
  const std::size_t first = label.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const std::size_t last = label.find_last_not_of(' ');
  return label.substr(first, last - first + 1);
}

std::string ImageFs::Identity() {
  std::string identity = reader_->Identity();
  if (!identity.empty()) return identity;
  identity = "path:" + path_;
  if (partition_ != 0) identity += "#" + std::to_string(partition_);
  return identity;
}

int ImageFs::WriteLabel(std::string_view label) {
  const int err = reader_->WriteLabel(label);
  if (err == EROFS) return err;
  // The reader's caches may hold the old sectors: read the image afresh.
  int reopen_err = 0;
  std::string problem;
  std::unique_ptr<ImageReader> fresh = OpenReader(host_, path_, partition_, reopen_err, problem);
  if (fresh != nullptr) {
    reader_ = std::move(fresh);
    listings_.clear();
    space_.reset();
  } else if (err == 0) {
    return reopen_err;
  }
  return err;
}

const std::vector<ImageEntry>* ImageFs::Listing(const ImageEntry& directory, int& err) {
  auto it = listings_.find(directory.id);
  if (it != listings_.end()) return &it->second;
  std::vector<ImageEntry> entries;
  err = reader_->List(directory, entries);
  if (err != 0) return nullptr;
  // Map nodes do not move on insertion, so the pointer outlasts later listings, until WriteLabel
  // clears the map. Failures are not cached, so the next call asks the reader again.
  return &listings_.emplace(directory.id, std::move(entries)).first->second;
}

int ImageFs::Resolve(const std::string& path, ImageEntry& out) {
  ImageEntry at = reader_->Root();
  for (const std::string& part : PathParts(path)) {
    // Checked before each step: "/A.TXT/B" fails with ENOTDIR when A.TXT is a file, while "/"
    // skips the loop and yields the root.
    if (at.stat.kind != HostStat::Kind::kDirectory) return ENOTDIR;
    int err = 0;
    const std::vector<ImageEntry>* entries = Listing(at, err);
    if (entries == nullptr) return err;
    const ImageEntry* found = nullptr;
    for (const ImageEntry& entry : *entries) {
      // The match is exact, case included. Without a break the last of several equal names wins,
      // as when ISO 9660 versions ;1 and ;2 are cut to one name.
      if (entry.name == part) found = &entry;
    }
    if (found == nullptr) return ENOENT;
    at = *found;
  }
  out = std::move(at);
  return 0;
}

int ImageFs::Stat(const std::string& path, HostStat& out) {
  ImageEntry entry;
  if (int err = Resolve(path, entry); err != 0) return err;
  out = entry.stat;
  return 0;
}

// Resolve follows no links, so both calls describe the entry itself.
int ImageFs::Lstat(const std::string& path, HostStat& out) { return Stat(path, out); }

int ImageFs::RealPath(const std::string& path, std::string& out) {
  ImageEntry entry;
  if (int err = Resolve(path, entry); err != 0) return err;
  out = path;
  return 0;
}

int ImageFs::ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) {
  out.clear();
  ImageEntry entry;
  if (int err = Resolve(path, entry); err != 0) return err;
  if (entry.stat.kind != HostStat::Kind::kDirectory) return ENOTDIR;
  int err = 0;
  const std::vector<ImageEntry>* entries = Listing(entry, err);
  if (entries == nullptr) return err;
  out.reserve(entries->size());
  for (const ImageEntry& child : *entries) out.push_back({child.name, 0, child.stat});
  return 0;
}

int ImageFs::Open(const std::string& path, HostOpen mode, std::uint32_t, int& fd) {
  // Tested before the path, so a write mode on a missing file gives EROFS, not ENOENT.
  if (mode != HostOpen::kRead) return EROFS;
  ImageEntry entry;
  if (int err = Resolve(path, entry); err != 0) return err;
  if (entry.stat.kind == HostStat::Kind::kDirectory) return EISDIR;
  // Numbers count up from 3 and are not reused after Close. They mean nothing to the host.
  fd = next_fd_++;
  open_.emplace(fd, std::move(entry));
  return 0;
}

std::int64_t ImageFs::Read(int fd, void* data, std::size_t size, std::uint64_t offset) {
  auto it = open_.find(fd);
  if (it == open_.end()) return -EBADF;
  return reader_->Read(it->second, data, size, offset);
}

std::int64_t ImageFs::Write(int fd, const void*, std::size_t, std::uint64_t) {
  // Transfers answer a negative errno, unlike Truncate below, which answers a positive one.
  return open_.count(fd) != 0 ? -EROFS : -EBADF;
}

std::int64_t ImageFs::WriteStream(int fd, const void*, std::size_t) {
  return open_.count(fd) != 0 ? -EROFS : -EBADF;
}

int ImageFs::WaitWritable(int fd, int) { return open_.count(fd) != 0 ? 0 : EBADF; }

int ImageFs::Truncate(int fd, std::uint64_t) { return open_.count(fd) != 0 ? EROFS : EBADF; }

int ImageFs::LockFile(int fd, bool) { return open_.count(fd) != 0 ? 0 : EBADF; }

int ImageFs::FileStatus(int fd, HostStat& out) {
  auto it = open_.find(fd);
  if (it == open_.end()) return EBADF;
  // The stat is the one copied when the file was opened.
  out = it->second.stat;
  return 0;
}

int ImageFs::Sync(int fd) { return open_.count(fd) != 0 ? 0 : EBADF; }

int ImageFs::Close(int fd) { return open_.erase(fd) != 0 ? 0 : EBADF; }

int ImageFs::Rename(const std::string&, const std::string&) { return EROFS; }

int ImageFs::Unlink(const std::string&) { return EROFS; }

int ImageFs::SpaceOf(const std::string&, HostSpace& out) {
  if (!space_) {
    HostSpace space;
    // Filled in a local first, so a failure leaves space_ empty and the next call tries again.
    if (int err = reader_->Space(space); err != 0) return err;
    space_ = space;
  }
  out = *space_;
  return 0;
}

}  // namespace qb
