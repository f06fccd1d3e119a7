// Routing of host calls between the host and the images in drives.
#include "dos/drive_host_fs.h"

#include <cerrno>
#include <iterator>
#include <utility>

namespace qb {

namespace {

// Sends each call either to the host or to the file system inside a disk image, chosen by path or
// by descriptor number. Path calls go through Route, which picks the longest watched root holding
// the path and lets Check stat and open the image when that is due. Calls on descriptors compare
// the number with kFirstImageFd instead. Open joins the two: it hands out a number from next_fd_
// and notes in handles_ which image and inner descriptor it stands for. Those notes hold raw
// pointers to file systems owned by watched_, so they must go before an image is replaced or
// closed.
bool SameFile(const HostStat& a, const HostStat& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec;
}

// Any other kind, a directory above all, is left to the host, so a drive mapped to a plain
// directory does not count as an image.
bool IsImageKind(const HostStat& stat) {
  return stat.kind == HostStat::Kind::kFile || stat.kind == HostStat::Kind::kBlockDevice;
}

// "disk.img#2" -> "disk.img" and 2; 0 when root carries no partition.
int SplitPartition(const std::string& root, std::string& file) {
  // The last '#' decides, so the file name may hold one itself: "a#b.img#2" gives "a#b.img" and 2.
  const std::size_t hash = root.rfind('#');
  // The length counts the '#', so one to three digits may follow it and number stays at 999 or
  // below.
  if (hash == std::string::npos || hash + 1 == root.size() || root.size() - hash > 4) return 0;
  int number = 0;
  for (std::size_t i = hash + 1; i < root.size(); ++i) {
    if (root[i] < '0' || root[i] > '9') return 0;
    number = number * 10 + (root[i] - '0');
  }
  // Set only once all the digits have passed; on the earlier returns file keeps what the caller
  // had in it.
  file = root.substr(0, hash);
  return number;
}

}  // namespace

void DriveHostFs::Watch(const std::string& root) {
  // An entry already there is kept as it is, so watching a root twice does not close its image or
  // lose its descriptors.
  watched_.try_emplace(root).first->second.root = root;
}

void DriveHostFs::Forget(const std::string& root) {
  // The handles point into the ImageFs that the erase destroys, so they have to go first.
  DropHandles(root);
  watched_.erase(root);
}

// A descriptor dropped here answers EBADF from then on, because its number is no longer found in
// handles_.
void DriveHostFs::DropHandles(const std::string& root) {
  for (auto handle = handles_.begin(); handle != handles_.end();) {
    handle = handle->second.root == root ? handles_.erase(handle) : std::next(handle);
  }
}

void DriveHostFs::Refresh() {
  // Only the flag falls. The open image stays, and Check keeps it with its descriptors if the
  // file's stat has not changed.
  for (auto& [root, watched] : watched_) watched.checked = false;
}

// Leaves one of three states behind: no image, an image with fs set, or an image with fs null and
// the reason in error and problem. The callers test is_image first and fs second.
void DriveHostFs::Check(Watched& w) {
  if (w.checked) return;
  const std::string& root = w.root;
  // Set before the work, so a failure too is settled until the next Refresh and is not tried again
  // on each call.
  w.checked = true;
  HostStat stat;
  std::string file = root;
  int partition = 0;
  // The name as it stands comes first: a real file called "disk.img#2" is opened under that name
  // with partition 0. Only when it is not there is the tail read as a partition number.
  if (host_.Stat(root, stat) != 0) {
    std::string whole;
    partition = SplitPartition(root, whole);
    // The -1 says that neither reading gave a file, and stat must not be looked at then.
    // "disk.img#0" ends here too, since 0 means no partition.
    if (partition == 0 || host_.Stat(whole, stat) != 0) partition = -1;
    file = whole;
  }
  if (partition < 0 || !IsImageKind(stat)) {
    DropHandles(root);
    w.is_image = false;
    w.fs.reset();
    // With fs null and error 0, the test for an unchanged image below cannot hold, so an image
    // that turns up here later is opened.
    w.error = 0;
    return;
  }
  w.is_image = true;
  // A failed open is remembered like a good one: while error is set and the file is the same, it
  // is not opened again.
  if ((w.fs != nullptr || w.error != 0) && w.file == file && SameFile(stat, w.signature)) return;
  // A new or changed image: descriptors into the old one are gone.
  DropHandles(root);
  // Stored before the open, so that a failure is remembered against this very file and stat.
  w.file = file;
  w.signature = stat;
  w.fs = ImageFs::Open(host_, file, partition, w.error, w.problem);
}

// The result points into watched_, whose map nodes stay in place until the root is forgotten. When
// the answer is nullptr, inner is left untouched.
DriveHostFs::Watched* DriveHostFs::Route(const std::string& path, std::string& inner) {
  // Roots may lie inside one another (an image in the directory another
  // drive is mapped to): the image whose root holds the path is the one,
  // whatever directories hold it too.
  Watched* found = nullptr;
  for (auto& [root, watched] : watched_) {
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) continue;
    // The match must end at a slash or at the end of the path: root "/g/disk.img" does not hold
    // "/g/disk.img#2" or "/g/disk.img2".
    if (path.size() > root.size() && path[root.size()] != '/') continue;
    Check(watched);
    // A longer root that is no image must not hide a shorter one that is.
    if (!watched.is_image) continue;
    if (found == nullptr || root.size() > found->root.size()) found = &watched;
  }
  if (found != nullptr) {
    // The slash stays with the rest: "/g/disk.img/A.TXT" under root "/g/disk.img" gives "/A.TXT".
    inner = path.size() == found->root.size() ? "/" : path.substr(found->root.size());
  }
  return found;
}

std::string DriveHostFs::ImageProblem(const std::string& root) {
  auto it = watched_.find(root);
  if (it == watched_.end()) return std::string();
  Check(it->second);
  return it->second.fs == nullptr ? it->second.problem : std::string();
}

bool DriveHostFs::HoldsImage(const std::string& root) {
  auto it = watched_.find(root);
  if (it == watched_.end()) return false;
  Check(it->second);
  return it->second.is_image;
}

ImageFs* DriveHostFs::ImageAt(const std::string& root, int& err) {
  // Stays 0 when root is not watched or holds no image, which lets the caller tell that nullptr
  // from an unreadable image.
  err = 0;
  auto it = watched_.find(root);
  if (it == watched_.end()) return nullptr;
  Check(it->second);
  if (!it->second.is_image) return nullptr;
  err = it->second.error;
  return it->second.fs.get();
}

DriveHostFs::ImageHandle* DriveHostFs::Handle(int fd) {
  auto it = handles_.find(fd);
  return it == handles_.end() ? nullptr : &it->second;
}

int DriveHostFs::Stat(const std::string& path, HostStat& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.Stat(path, out);
  if (w->fs != nullptr) return w->fs->Stat(inner, out);
  // An image that cannot be read is a disk in the drive that cannot be
  // read: its root is there, nothing below it is.
  if (inner != "/") return w->error;
  out = HostStat{};
  out.kind = HostStat::Kind::kDirectory;
  return 0;
}

int DriveHostFs::Lstat(const std::string& path, HostStat& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.Lstat(path, out);
  // Route was asked only who answers. Stat routes the path again, which costs no second check of
  // the root.
  return Stat(path, out);
}

int DriveHostFs::RealPath(const std::string& path, std::string& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.RealPath(path, out);
  // The image file's own place on the host: no working directory lies
  // inside it.
  std::string real;
  if (int err = host_.RealPath(w->file, real); err != 0) return err;
  // The host knows the file but not the partition, so "#2" is put back after the file's real path,
  // then the inner path. This works because file is root itself or its beginning.
  out = real + w->root.substr(w->file.size()) + (inner == "/" ? "" : inner);
  return 0;
}

int DriveHostFs::ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.ListDirectory(path, out);
  // Listing an unreadable image fails even at its root, although Stat calls that root a directory.
  if (w->fs == nullptr) return w->error;
  return w->fs->ListDirectory(inner, out);
}

int DriveHostFs::ListNames(const std::string& path, std::vector<std::string>& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.ListNames(path, out);
  if (w->fs == nullptr) return w->error;
  return w->fs->ListNames(inner, out);
}

int DriveHostFs::ListDirectoryAndStat(const std::string& path, std::vector<HostDirEntry>& out,
                                      HostStat& self) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.ListDirectoryAndStat(path, out, self);
  if (w->fs == nullptr) return w->error;
  return w->fs->ListDirectoryAndStat(inner, out, self);
}

int DriveHostFs::Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.Open(path, mode, permissions, fd);
  if (w->fs == nullptr) return w->error;
  int inner_fd = -1;
  if (int err = w->fs->Open(inner, mode, permissions, inner_fd); err != 0) return err;
  // Taken only after the inner open succeeded, so a failure uses up no number. Numbers are not
  // handed out again after Close, so an old one cannot reach another file.
  fd = next_fd_++;
  handles_[fd] = ImageHandle{w->root, w->fs.get(), inner_fd};
  return 0;
}

int DriveHostFs::OpenAt(int dir_fd, const std::string& name, HostOpen mode,
                        std::uint32_t permissions, int& fd) {
  // The number alone decides here; whether the handle is still open is not looked up.
  if (dir_fd >= kFirstImageFd) return EROFS;
  return host_.OpenAt(dir_fd, name, mode, permissions, fd);
}

int DriveHostFs::StatAt(int dir_fd, const std::string& name, HostStat& out) {
  if (dir_fd >= kFirstImageFd) return EROFS;
  return host_.StatAt(dir_fd, name, out);
}

int DriveHostFs::RenameAt(int dir_fd, const std::string& from, const std::string& to,
                          bool replace) {
  if (dir_fd >= kFirstImageFd) return EROFS;
  return host_.RenameAt(dir_fd, from, to, replace);
}

int DriveHostFs::UnlinkAt(int dir_fd, const std::string& name) {
  if (dir_fd >= kFirstImageFd) return EROFS;
  return host_.UnlinkAt(dir_fd, name);
}

int DriveHostFs::ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) {
  // Cleared before the test, so no old names stand beside ENOTSUP.
  out.clear();
  if (dir_fd >= kFirstImageFd) return ENOTSUP;
  return host_.ListNamesAt(dir_fd, out, self);
}

bool DriveHostFs::SyncCarriesEarlierRenames(int dir_fd) {
  return dir_fd < kFirstImageFd && host_.SyncCarriesEarlierRenames(dir_fd);
}

std::int64_t DriveHostFs::Read(int fd, void* data, std::size_t size, std::uint64_t offset) {
  if (fd < kFirstImageFd) return host_.Read(fd, data, size, offset);
  ImageHandle* handle = Handle(fd);
  // Calls that answer a byte count carry errors as negative numbers, hence -EBADF here and plain
  // EBADF in the calls that answer an int.
  return handle == nullptr ? -EBADF : handle->fs->Read(handle->fd, data, size, offset);
}

std::int64_t DriveHostFs::Write(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  if (fd < kFirstImageFd) return host_.Write(fd, data, size, offset);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? -EBADF : handle->fs->Write(handle->fd, data, size, offset);
}

std::int64_t DriveHostFs::WriteStream(int fd, const void* data, std::size_t size) {
  if (fd < kFirstImageFd) return host_.WriteStream(fd, data, size);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? -EBADF : handle->fs->WriteStream(handle->fd, data, size);
}

int DriveHostFs::WaitWritable(int fd, int timeout_ms) {
  if (fd < kFirstImageFd) return host_.WaitWritable(fd, timeout_ms);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? EBADF : handle->fs->WaitWritable(handle->fd, timeout_ms);
}

int DriveHostFs::Truncate(int fd, std::uint64_t size) {
  if (fd < kFirstImageFd) return host_.Truncate(fd, size);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? EBADF : handle->fs->Truncate(handle->fd, size);
}

int DriveHostFs::LockFile(int fd, bool exclusive) {
  if (fd < kFirstImageFd) return host_.LockFile(fd, exclusive);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? EBADF : handle->fs->LockFile(handle->fd, exclusive);
}

int DriveHostFs::FileStatus(int fd, HostStat& out) {
  if (fd < kFirstImageFd) return host_.FileStatus(fd, out);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? EBADF : handle->fs->FileStatus(handle->fd, out);
}

int DriveHostFs::Sync(int fd) {
  if (fd < kFirstImageFd) return host_.Sync(fd);
  ImageHandle* handle = Handle(fd);
  return handle == nullptr ? EBADF : handle->fs->Sync(handle->fd);
}

int DriveHostFs::Close(int fd) {
  if (fd < kFirstImageFd) return host_.Close(fd);
  auto it = handles_.find(fd);
  if (it == handles_.end()) return EBADF;
  const int err = it->second.fs->Close(it->second.fd);
  // Erased even when the inner close fails, so a second Close of the number answers EBADF.
  handles_.erase(it);
  return err;
}

int DriveHostFs::Rename(const std::string& from, const std::string& to) {
  std::string inner;
  // A path equal to a root counts as well, so an image file watched under its own name cannot be
  // renamed through here. Only whether Route finds an image matters; inner is not used.
  if (Route(from, inner) != nullptr || Route(to, inner) != nullptr) return EROFS;
  return host_.Rename(from, to);
}

int DriveHostFs::Unlink(const std::string& path) {
  std::string inner;
  if (Route(path, inner) != nullptr) return EROFS;
  return host_.Unlink(path);
}

int DriveHostFs::SpaceOf(const std::string& path, HostSpace& out) {
  std::string inner;
  Watched* w = Route(path, inner);
  if (w == nullptr) return host_.SpaceOf(path, out);
  if (w->fs == nullptr) return w->error;
  return w->fs->SpaceOf(inner, out);
}

}  // namespace qb
