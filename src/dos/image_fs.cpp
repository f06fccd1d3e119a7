// Paths, descriptors and listings inside an image, over the reader of its
// file system.
#include "dos/image_fs.h"

#include <limits>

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

// Picks the reader for what the image holds.
std::unique_ptr<ImageReader> OpenReader(HostFs& host, const std::string& path, int partition,
                                        int& err) {
  int fd = -1;
  if (int open_err = host.Open(path, HostOpen::kRead, 0, fd); open_err != 0) {
    err = open_err;
    return nullptr;
  }
  HostStat stat;
  const int stat_err = host.FileStatus(fd, stat);
  // This descriptor only served to learn the size. It is closed before stat_err is checked so that
  // both outcomes release it; the readers are given the path instead.
  host.Close(fd);
  if (stat_err != 0) {
    err = stat_err;
    return nullptr;
  }
  // A block device tells no size here; its directories go unbounded.
  const std::uint64_t bytes =
      stat.size != 0 ? stat.size : std::numeric_limits<std::uint64_t>::max();
  // A CD image may carry a partition table for booting; its ISO 9660
  // volume is what DOS read.
  if (partition == 0) {
    if (std::unique_ptr<ImageReader> iso = OpenIsoReader(host, path, bytes, err)) return iso;
  }
  return OpenTskReader(host, path, partition, err);
}

}  // namespace

std::unique_ptr<ImageFs> ImageFs::Open(HostFs& host, const std::string& path, int partition,
                                       int& err) {
  err = 0;
  std::unique_ptr<ImageReader> reader = OpenReader(host, path, partition, err);
  // The pointer, not err, tells whether a reader was found.
  if (reader == nullptr) return nullptr;
  return std::make_unique<ImageFs>(host, path, partition, std::move(reader));
}

ImageFs::ImageFs(HostFs& host, std::string path, int partition,
                 std::unique_ptr<ImageReader> reader)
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

int ImageFs::WriteLabel(std::string_view label) {
  const int err = reader_->WriteLabel(label);
  // On EROFS the present reader and caches stay in use. After any other errno the image is still
  // reopened, since a failed write may have changed some sectors.
  if (err == EROFS) return err;
  // The reader's caches may hold the old sectors: read the image afresh.
  int reopen_err = 0;
  // Opened before the old reader is let go, so a failed reopen leaves that one in place.
  std::unique_ptr<ImageReader> fresh = OpenReader(host_, path_, partition_, reopen_err);
  if (fresh != nullptr) {
    reader_ = std::move(fresh);
    listings_.clear();
    space_.reset();
  } else if (err == 0) {
    // The label was written but the image cannot be opened again. Had the write failed too, its
    // own errno would be returned.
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
