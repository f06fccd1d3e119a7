// Private raw images (the sectors of a floppy image format, the image
// inside an archive) and plain image files as bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_readers.h"

namespace qb {

namespace {

// Serves image bytes from two sources: a host file read in place, and a private raw image that
// grows by appending. The first passes each read to the host it was opened through, so that host
// must outlive it. The second starts in memory when its bounds allow, and moves to a nameless
// temporary file once an append would pass the memory bound. Its path follows whichever descriptor
// currently holds the bytes.
class HostFileBytes : public ImageBytes {
 public:
  HostFileBytes(HostFs& host, int fd, std::uint64_t size) : host_(host), fd_(fd), size_(size) {}
  ~HostFileBytes() override { host_.Close(fd_); }
  HostFileBytes(const HostFileBytes&) = delete;
  HostFileBytes& operator=(const HostFileBytes&) = delete;

  std::uint64_t Size() const override { return size_; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    return ReadHostBytes(host_, fd_, offset, data);
  }

 private:
  HostFs& host_;
  int fd_;
  std::uint64_t size_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// A file in the folder of temporary files with no name: O_TMPFILE where
// the file system has it, else one made and unlinked at once.
int NamelessTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string dir = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = dir + "/quillbox-image-XXXXXX";
  // mkostemp writes the chosen name over the X's in pattern, so the unlink below removes the file
  // just made; the open descriptor keeps its contents alive.
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

bool ReadHostBytes(HostFs& host, int fd, std::uint64_t offset, std::span<std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::int64_t got = host.Read(fd, data.data() + done, data.size() - done, offset + done);
    // Zero means the file ended before data was full, which counts as failure just like an error;
    // short reads simply go round again.
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::unique_ptr<ImageBytes> OpenHostFileBytes(HostFs& host, const std::string& path,
                                              std::uint64_t size, int& err) {
  int fd = -1;
  err = host.Open(path, HostOpen::kRead, 0, fd);
  if (err != 0) return nullptr;
  return std::make_unique<HostFileBytes>(host, fd, size);
}

PrivateImage::PrivateImage(int fd, bool in_memory, UnpackBounds bounds)
    : fd_(fd), in_memory_(in_memory), bounds_(bounds) {
  Name();
}

void PrivateImage::Name() { path_ = "/proc/self/fd/" + std::to_string(fd_); }

PrivateImage::~PrivateImage() { ::close(fd_); }

std::unique_ptr<PrivateImage> PrivateImage::Make(const UnpackBounds& bounds, int& err) {
  err = 0;
  if (bounds.in_memory > 0) {
    const int fd = ::memfd_create("quillbox-image", MFD_CLOEXEC);
    // When no memory file can be made, control falls through to a temporary file and err stays 0.
    if (fd >= 0) return std::unique_ptr<PrivateImage>(new PrivateImage(fd, true, bounds));
  }
  const int fd = NamelessTemporaryFile();
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  return std::unique_ptr<PrivateImage>(new PrivateImage(fd, false, bounds));
}

int PrivateImage::LeaveMemory() {
  const int file = NamelessTemporaryFile();
  if (file < 0) return errno;
  std::vector<std::uint8_t> block(1 << 20);
  std::uint64_t at = 0;
  while (at < size_) {
    const ssize_t got = ::pread(fd_, block.data(), block.size(), static_cast<off_t>(at));
    if (got <= 0 || !WriteAll(file, block.data(), static_cast<std::size_t>(got))) {
      // A read of zero bytes sets no errno, so it is reported as EIO, as is a failed write.
      const int err = got < 0 ? errno : EIO;
      ::close(file);
      return err;
    }
    at += static_cast<std::uint64_t>(got);
  }
  ::close(fd_);
  // The old descriptor is given up only after the whole copy succeeded; an earlier return leaves
  // the image as it was.
  fd_ = file;
  in_memory_ = false;
  // The descriptor number is part of the path, so a path taken before the move no longer names
  // this image.
  Name();
  return 0;
}

int PrivateImage::Append(std::span<const std::uint8_t> data) {
  // size_ never exceeds at_most, so the subtraction cannot wrap. With at_most 100 and size_ 90, 10
  // bytes fit and 11 give EFBIG.
  if (data.size() > bounds_.at_most - size_) return EFBIG;
  if (in_memory_ && size_ + data.size() > bounds_.in_memory) {
    if (int err = LeaveMemory(); err != 0) return err;
  }
  if (::lseek(fd_, 0, SEEK_END) < 0 || !WriteAll(fd_, data.data(), data.size())) {
    return errno != 0 ? errno : EIO;
  }
  size_ += data.size();
  return 0;
}

}  // namespace qb
