// The readers of the file systems inside images, one per library, and the
// containers images come in: floppy image formats, CD images of tracks and
// sectors, and archives holding images.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_fs.h"

namespace qb {

// The bytes of a file system, wherever they are kept: a plain image file,
// the data sectors of a CD track, a file unpacked from its container.
class ImageBytes {
 public:
  virtual ~ImageBytes() = default;
  virtual std::uint64_t Size() const = 0;
  // Exactly data.size() bytes from offset on: false when they cannot all
  // be read.
  virtual bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) = 0;
};

// Exactly data.size() bytes of the open file fd from offset on, read
// through host: false when they cannot all be read.
bool ReadHostBytes(HostFs& host, int fd, std::uint64_t offset, std::span<std::uint8_t> data);

// The file at path read through host as it is; size bounds it (a block
// device tells none). nullptr with err set when it cannot be opened.
std::unique_ptr<ImageBytes> OpenHostFileBytes(HostFs& host, const std::string& path,
                                              std::uint64_t size, int& err);

// An ISO 9660 volume in bytes (its primary directory). nullptr with err
// set (EIO) when they hold no ISO 9660 volume; the bytes are then left
// with the caller.
std::unique_ptr<ImageReader> OpenIsoReader(std::unique_ptr<ImageBytes>&& bytes, int& err);
// The same for the image at path read through host; image_bytes bounds
// what a directory may take.
std::unique_ptr<ImageReader> OpenIsoReader(HostFs& host, const std::string& path,
                                           std::uint64_t image_bytes, int& err);

// Any other file system The Sleuth Kit knows, whole or in a partition
// (partition as for ImageFs::Open); host serves the writes of a new FAT
// label and its date. nullptr with err set.
std::unique_ptr<ImageReader> OpenTskReader(HostFs& host, const std::string& path, int partition,
                                           int& err);

// A FAT12/16/32 volume from the first byte on of the image at path, read
// from its bytes. nullptr with err set when it holds no FAT volume this
// reader takes (The Sleuth Kit may still read it); the bytes are then left
// with the caller. host serves the writes of a new label.
std::unique_ptr<ImageReader> OpenFatReader(HostFs& host, const std::string& path,
                                           std::unique_ptr<ImageBytes>&& bytes, int& err);
// A FAT date and time (local time) in seconds since 1970, as The Sleuth
// Kit converts them: 0 for date 0, for a time before 1970 or past 2037;
// fields out of range taken as 0, or (a day past its month's end) carried
// into the next month.
std::int64_t FatLocalTime(unsigned date, unsigned time);

// ---- Images unpacked from their containers ----

// The bounds of what is unpacked: up to in_memory bytes are kept in memory,
// up to at_most in a temporary file that has no name in any folder (so it
// goes when it is closed, however the program ends).
struct UnpackBounds {
  std::uint64_t in_memory = std::uint64_t{64} << 20;
  std::uint64_t at_most = std::uint64_t{1} << 30;
};

// A raw image made by the program: a private file that only this process
// sees, named by a path into the process's own descriptors so that the
// libraries that open images by name read it; closed and gone with this.
class PrivateImage {
 public:
  // An empty one within bounds: nullptr with err set when none can be made.
  static std::unique_ptr<PrivateImage> Make(const UnpackBounds& bounds, int& err);
  ~PrivateImage();
  PrivateImage(const PrivateImage&) = delete;
  PrivateImage& operator=(const PrivateImage&) = delete;

  // Adds bytes at the end: 0, EFBIG past the bounds, or the host's errno.
  int Append(std::span<const std::uint8_t> data);
  const std::string& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }

 private:
  PrivateImage(int fd, bool in_memory, UnpackBounds bounds);
  // Moves what the memory holds to a temporary file: 0 or an errno.
  int LeaveMemory();
  void Name();

  int fd_;
  bool in_memory_;
  UnpackBounds bounds_;
  std::uint64_t size_ = 0;
  std::string path_;
};

// Where a disk image's file system is when the image is no plain image
// file: in a private raw image, or in the data sectors of a CD's first data
// track. Nothing of it is ever written.
struct Unpacked {
  std::unique_ptr<PrivateImage> raw;
  std::unique_ptr<ImageBytes> track;
};

// The outcome of looking at a file as one container format: not of that
// format (try the others), read, or of that format but not readable (err,
// and what names the fault where the user can act on it, as "GAME.BIN is
// missing").
struct UnpackOutcome {
  bool recognised = false;
  int err = 0;
  std::string problem;
  Unpacked image;
};

// The floppy image formats libdsk reads (ImageDisk, Teledisk with or
// without advanced compression, CopyQM, CPCEMU and extended DSK, ...),
// known by their first bytes; name gives the extension of those without a
// signature. head holds the file's first bytes.
UnpackOutcome UnpackFloppy(const std::string& path, const std::string& name,
                           std::span<const std::uint8_t> head, const UnpackBounds& bounds);

// Whether the first bytes are those of an archive that may hold images
// (ZIP, 7-Zip, gzip).
bool IsPackedImage(std::span<const std::uint8_t> head);
// The images of an archive in name order (its only file when it holds one
// of no known image kind). err set when it cannot be read.
std::vector<std::string> PackedImageNames(HostFs& host, const std::string& path, int& err);
// The image of that name unpacked into a private raw image.
UnpackOutcome UnpackMember(HostFs& host, const std::string& path, const std::string& member,
                           const UnpackBounds& bounds);

// CD images of tracks: a cue sheet or a cdrdao table of contents (read
// through libcdio), Nero, CloneCD and Alcohol images, and raw sectors
// without any description, known by name (extension) and first bytes. The
// outcome's track is the first data track's 2048-byte user data, whatever
// the sectors' size and mode.
UnpackOutcome OpenCdImage(HostFs& host, const std::string& path,
                          std::span<const std::uint8_t> head);

// ---- The parts of the CD readers of our own, for their tests ----

// One data track as it lies in its file.
struct TrackLayout {
  std::string file;           // the file that holds the sectors
  std::uint64_t start = 0;    // byte where the track's first sector begins
  std::uint32_t stride = 0;   // bytes from one sector to the next (2048 to 2448)
  std::uint32_t data = 0;     // offset of the user data in a sector, 0 to find it
  std::uint64_t sectors = 0;  // sectors of the track
};

// The first data track of a Nero image (its chunks, found from the file's
// last bytes) read through host from fd, of file_size bytes. false when it
// holds none that can be read.
bool NrgDataTrack(HostFs& host, int fd, std::uint64_t file_size, TrackLayout& out);
// The first data track of a CloneCD control file's text; the sectors are
// in the image file beside it.
bool CcdDataTrack(std::string_view text, std::uint64_t image_size, TrackLayout& out);
// The first data track of an Alcohol descriptor; the sectors are in the
// .mdf beside it, of data_size bytes.
bool MdsDataTrack(std::span<const std::uint8_t> descriptor, std::uint64_t data_size,
                  TrackLayout& out);
// The files a cue sheet or a cdrdao table names, as written; false when a
// line cannot be read.
bool CueFileNames(std::string_view text, bool toc, std::vector<std::string>& out);

}  // namespace qb
