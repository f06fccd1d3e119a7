// The host as the drives see it: calls on paths at or below a drive's root
// that is a disk image go to that image's file system (ImageFs); every
// other call goes to the host itself. This is how an image in a drive is
// read with no mount while the DOS layer works on paths as it always does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_fs.h"

namespace qb {

class DriveHostFs : public ForwardingHostFs {
 public:
  explicit DriveHostFs(HostFs& host) : ForwardingHostFs(host) {}

  // Serves paths at and below root from an image whenever root is a
  // regular file or a block device, or names "FILE#N" (partition N of
  // FILE) where FILE is one and root itself is not there.
  void Watch(const std::string& root);
  // Stops serving root from an image and closes it.
  void Forget(const std::string& root);
  // Checks every watched root again at its next use: the file may have
  // been replaced or have appeared since.
  void Refresh();
  // Whether root holds an image now (readable or not).
  bool HoldsImage(const std::string& root);
  // What keeps the image at root from being read where the user can mend
  // it ("GAME.BIN is missing"); "" otherwise.
  std::string ImageProblem(const std::string& root);
  // The readable image at root; nullptr when root holds none, or holds one
  // that cannot be read (err then says why: EIO for an unknown or damaged
  // image, the host's errno when the file cannot be opened).
  ImageFs* ImageAt(const std::string& root, int& err);

  int Stat(const std::string& path, HostStat& out) override;
  int Lstat(const std::string& path, HostStat& out) override;
  int RealPath(const std::string& path, std::string& out) override;
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override;
  int ListNames(const std::string& path, std::vector<std::string>& out) override;
  int ListDirectoryAndStat(const std::string& path, std::vector<HostDirEntry>& out,
                           HostStat& self) override;
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override;
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t WriteStream(int fd, const void* data, std::size_t size) override;
  int WaitWritable(int fd, int timeout_ms) override;
  int FileStatus(int fd, HostStat& out) override;
  int Sync(int fd) override;
  int Truncate(int fd, std::uint64_t size) override;
  int LockFile(int fd, bool exclusive) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int SpaceOf(const std::string& path, HostSpace& out) override;
  // A directory inside an image holds nothing that can be written.
  int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
             int& fd) override;
  int StatAt(int dir_fd, const std::string& name, HostStat& out) override;
  int RenameAt(int dir_fd, const std::string& from, const std::string& to, bool replace) override;
  int UnlinkAt(int dir_fd, const std::string& name) override;
  int ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) override;
  bool SyncCarriesEarlierRenames(int dir_fd) override;

 private:
  struct Watched {
    std::string root;
    bool checked = false;
    bool is_image = false;
    std::string file;    // the image file root stands for
    HostStat signature;  // its stat when it was opened
    std::unique_ptr<ImageFs> fs;
    int error = 0;  // why it could not be opened
    std::string problem;
  };
  // One open descriptor of a file inside an image.
  struct ImageHandle {
    std::string root;
    ImageFs* fs = nullptr;
    int fd = -1;
  };

  // The watched root holding path as an image, with the rest of the path
  // ("/" for the root itself); nullptr when the host serves the path.
  Watched* Route(const std::string& path, std::string& inner);
  void Check(Watched& watched);
  // Drops the descriptors into the image at root.
  void DropHandles(const std::string& root);
  ImageHandle* Handle(int fd);

  // Descriptors from here on are files inside images.
  static constexpr int kFirstImageFd = 1 << 24;

  std::map<std::string, Watched> watched_;
  std::map<int, ImageHandle> handles_;
  int next_fd_ = kFirstImageFd;
};

}  // namespace qb
