// A disk image read as a drive: the file system inside a regular file or a
// block device, served through the host calls on paths inside it ("/" is
// its root), with no mount. exFAT, NTFS, ext2/3/4 and HFS+ come through The
// Sleuth Kit; ISO 9660 volumes, and FAT12/16/32 volumes as The Sleuth Kit
// reads them, are read here. Everything
// is read only, except that a FAT image takes a new volume label.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host_fs.h"

namespace qb {

// One listed entry of a directory inside an image.
struct ImageEntry {
  std::string name;  // the name the program sees the entry by (see ImageFs)
  HostStat stat;
  std::uint64_t id = 0;  // the reader's handle of the entry
};

// The file system inside an image, as one reader of it sees it.
class ImageReader {
 public:
  virtual ~ImageReader() = default;
  // The root directory.
  virtual ImageEntry Root() = 0;
  // The allocated entries of a directory ("." and ".." left out): 0 or an
  // errno (EIO for a damaged directory).
  virtual int List(const ImageEntry& directory, std::vector<ImageEntry>& out) = 0;
  // Bytes of a file from offset on: the count read or -errno.
  virtual std::int64_t Read(const ImageEntry& file, void* data, std::size_t size,
                            std::uint64_t offset) = 0;
  // The file system's own label as stored, "" when it has none.
  virtual std::string Label() = 0;
  // Size and free space in allocation units: 0 or an errno.
  virtual int Space(HostSpace& out) = 0;
  // Whether the label is code page 437 bytes (FAT keeps DOS's bytes);
  // else it is host text, of which only ASCII is a label character.
  virtual bool CodePageLabel() { return false; }
  // Writes the label into the image: 0 or an errno (EROFS where the file
  // system takes none).
  virtual int WriteLabel(std::string_view /*label*/) { return EROFS; }
  // What the file system stores to tell one medium from another ("fat:"
  // and its volume serial, "ext:" and its UUID, ...; see Dos::
  // MediumIdentity), "" when it stores nothing that can.
  virtual std::string Identity() { return std::string(); }
};

class ImageFs : public ForwardingHostFs {
 public:
  // Opens the image at path. partition 0 takes the whole image when it
  // holds a file system, else its first partition that holds one; N takes
  // the N-th partition of its table. nullptr with err set when the image
  // cannot be read: the host's errno when the file cannot be opened, EIO
  // when it holds no file system that can be read (unknown, truncated or
  // damaged). host serves the calls that are not about the image.
  static std::unique_ptr<ImageFs> Open(HostFs& host, const std::string& path, int partition,
                                       int& err);
  // The same, with problem set where the fault names what the user can
  // mend (a cue sheet's missing file: "GAME.BIN is missing").
  static std::unique_ptr<ImageFs> Open(HostFs& host, const std::string& path, int partition,
                                       int& err, std::string& problem);
  // The disks of an archive (.zip, .7z, .gz) that holds several images,
  // in name order: its path with "#N" for the N-th; none for any other
  // path.
  static std::vector<std::string> StackOf(HostFs& host, const std::string& path);
  ImageFs(HostFs& host, std::string path, int partition, std::unique_ptr<ImageReader> reader);
  ~ImageFs() override;

  // The file system's label (FAT: the root's volume-label entry, else the
  // boot sector's; ISO 9660: the volume identifier; ext: the volume name;
  // NTFS: the volume name) as stored, "" when it has none.
  std::string Label();
  // Whether Label() is code page 437 bytes rather than host text.
  bool CodePageLabel() { return reader_->CodePageLabel(); }
  // Writes the label (FAT: the root's volume-label entry, created in a free
  // slot when there is none, and the boot sector's field): 0, EROFS for a
  // file system that takes no label or an image that may not be written,
  // EACCES for a full root directory (as DOS refuses it), or the host's
  // errno. The image is read afresh afterwards.
  int WriteLabel(std::string_view label);
  // The medium's identity as the file system stores it, else "path:" and
  // the image's path (with "#N" for partition N): a medium whose serial is
  // unknown is told apart by where it lies.
  std::string Identity();

  // Paths are "/" and "/NAME/NAME...": on FAT each entry's own short name,
  // on ISO 9660 the primary directory's names without their version, on
  // other file systems the stored names.
  int Stat(const std::string& path, HostStat& out) override;
  int Lstat(const std::string& path, HostStat& out) override;
  int RealPath(const std::string& path, std::string& out) override;
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override;
  // Only kRead opens; every other mode is refused with EROFS.
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override;
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t WriteStream(int fd, const void* data, std::size_t size) override;
  int WaitWritable(int fd, int timeout_ms) override;
  int FileStatus(int fd, HostStat& out) override;
  int Sync(int fd) override;
  int Truncate(int fd, std::uint64_t size) override;
  // Nothing else writes the image while the program reads it: every lock
  // is granted.
  int LockFile(int fd, bool exclusive) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  // The file system's allocation units: their size, count and free count.
  int SpaceOf(const std::string& path, HostSpace& out) override;

 private:
  // The entry a path names: 0 or an errno.
  int Resolve(const std::string& path, ImageEntry& out);
  // The cached listing of a directory; nullptr with err set.
  const std::vector<ImageEntry>* Listing(const ImageEntry& directory, int& err);

  std::string path_;
  int partition_;
  std::unique_ptr<ImageReader> reader_;
  std::map<std::uint64_t, std::vector<ImageEntry>> listings_;
  // Counting free blocks walks the allocation tables: once per image read.
  std::optional<HostSpace> space_;
  std::map<int, ImageEntry> open_;
  int next_fd_ = 3;
};

}  // namespace qb
