// Disk images inside archives (ZIP, 7-Zip, gzip), unpacked through
// libarchive into a private raw image within bounds.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "dos/image_readers.h"

namespace qb {

namespace {

constexpr std::string_view kZip = "PK\x03\x04";
constexpr std::string_view kEmptyZip = "PK\x05\x06";
constexpr std::string_view kSevenZip = "7z\xBC\xAF\x27\x1C";
constexpr std::string_view kGzip = "\x1F\x8B";
// What libarchive calls the one file of a gzip stream.
constexpr std::string_view kGzipMember = "data";
// Names in an archive beyond this are no image's name.
constexpr std::size_t kMaxMembers = 10000;

// The extensions of the image files an archive of a set holds beside its
// notes and pictures.
constexpr std::string_view kImageExtensions[] = {
    ".img", ".ima", ".imz", ".vfd", ".flp", ".dsk", ".iso", ".imd", ".td0", ".cqm",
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

// An archive being read, freed on every way out.
class Reading {
 public:
  explicit Reading(const std::string& path) : archive_(archive_read_new()) {
    if (archive_ == nullptr) return;
    archive_read_support_format_zip(archive_);
    archive_read_support_format_7zip(archive_);
    // A gzip file is one stream of bytes: libarchive's raw format behind
    // its gzip filter, and nothing else (raw would take any file at all).
    archive_read_support_format_raw(archive_);
    archive_read_support_filter_gzip(archive_);
    opened_ = archive_read_open_filename(archive_, path.c_str(), 1 << 16) == ARCHIVE_OK;
  }
  ~Reading() {
    if (archive_ != nullptr) archive_read_free(archive_);
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;

  bool Opened() const { return opened_; }
  archive* get() { return archive_; }
  // The next file (regular, not a folder); nullptr at the end or on an
  // error (failed then says which).
  archive_entry* Next() {
    archive_entry* entry = nullptr;
    while (true) {
      const int status = archive_read_next_header(archive_, &entry);
      if (status == ARCHIVE_EOF) return nullptr;
      if (status < ARCHIVE_WARN) {
        failed_ = true;
        return nullptr;
      }
      // Only a gzip stream may come through the raw format.
      if (archive_format(archive_) == ARCHIVE_FORMAT_RAW &&
          archive_filter_code(archive_, 0) != ARCHIVE_FILTER_GZIP) {
        failed_ = true;
        return nullptr;
      }
      if (archive_entry_filetype(entry) == AE_IFREG || archive_entry_filetype(entry) == 0) {
        return entry;
      }
    }
  }
  bool Failed() const { return failed_; }

 private:
  archive* archive_;
  bool opened_ = false;
  bool failed_ = false;
};

std::string EntryName(archive_entry* entry) {
  const char* name = archive_entry_pathname(entry);
  return name != nullptr ? std::string(name) : std::string(kGzipMember);
}

}  // namespace

bool IsPackedImage(std::span<const std::uint8_t> head) {
  return Starts(head, kZip) || Starts(head, kEmptyZip) || Starts(head, kSevenZip) ||
         Starts(head, kGzip);
}

std::vector<std::string> PackedImageNames(const std::string& path, int& err) {
  err = 0;
  std::vector<std::string> files;
  Reading reading(path);
  if (!reading.Opened()) {
    err = EIO;
    return files;
  }
  while (archive_entry* entry = reading.Next()) {
    if (files.size() == kMaxMembers) break;
    files.push_back(EntryName(entry));
  }
  if (reading.Failed()) {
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

UnpackOutcome UnpackMember(const std::string& path, const std::string& member,
                           const UnpackBounds& bounds) {
  UnpackOutcome out;
  out.recognised = true;
  out.err = EIO;
  Reading reading(path);
  if (!reading.Opened()) return out;
  archive_entry* entry = nullptr;
  while ((entry = reading.Next()) != nullptr && EntryName(entry) != member) {
  }
  if (entry == nullptr) return out;
  // A size the archive claims beyond the bounds is refused before a byte
  // is unpacked; the bytes are counted as they come all the same.
  if (archive_entry_size_is_set(entry) &&
      static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0)) >
          bounds.at_most) {
    return out;
  }
  int err = 0;
  std::unique_ptr<PrivateImage> raw = PrivateImage::Make(bounds, err);
  if (raw == nullptr) {
    out.err = err;
    return out;
  }
  std::vector<std::uint8_t> block(1 << 16);
  while (true) {
    const la_ssize_t got = archive_read_data(reading.get(), block.data(), block.size());
    if (got < 0) return out;
    if (got == 0) break;
    if (int append_err = raw->Append(std::span(block).first(static_cast<std::size_t>(got)));
        append_err != 0) {
      if (append_err != EFBIG) out.err = append_err;
      return out;
    }
  }
  out.err = 0;
  out.image.raw = std::move(raw);
  return out;
}

}  // namespace qb
