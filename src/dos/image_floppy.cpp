// Floppy image formats read through libdsk: every sector in logical order
// into a private raw image, which the FAT reading then takes as it takes a
// raw image file.
#include <stddef.h>  // libdsk.h uses size_t without including it
#include <cctype>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <libdsk.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "dos/image_readers.h"
#include "dos/loaded_library.h"

namespace qb {

namespace {

// A raw floppy image is at most a few megabytes; a geometry claiming more
// is a damaged header.
constexpr std::uint64_t kMaxFloppyBytes = std::uint64_t{16} << 20;
constexpr std::size_t kMaxSectorBytes = 8192;

struct FloppyFormat {
  std::string_view signature;  // the file's first bytes
  const char* driver;          // libdsk's name of the format
};

// The formats known by their first bytes. The raw formats libdsk also
// reads are left to the reading of raw images.
constexpr FloppyFormat kSigned[] = {
    {"IMD ", "imd"},
    {"TD", "tele"},  // Teledisk
    {"td", "tele"},  // Teledisk with advanced compression
    {"CQ\x14", "copyqm"},
    {"MV - CPC", "dsk"},
    {"EXTENDED CPC DSK", "edsk"},
    {"LBS\x01", "ldbs"},
    {"QRST", "qrst"},
    {"<CPM_Disk>", "ydsk"},
    {"ACT Apricot disk image", "apridisk"},
};

// The formats without a signature, known by their extension.
struct NamedFormat {
  std::string_view extension;
  const char* driver;
};
constexpr NamedFormat kNamed[] = {{".cfi", "cfi"}, {".jv3", "jv3"}};

const char* DriverFor(const std::string& name, std::span<const std::uint8_t> head) {
  const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
  for (const FloppyFormat& format : kSigned) {
    if (bytes.starts_with(format.signature)) return format.driver;
  }
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const NamedFormat& format : kNamed) {
    if (lower.ends_with(format.extension)) return format.driver;
  }
  return nullptr;
}

// libdsk tells of long work (decompressing) through these; the program's
// screen is its own.
void QuietReport(const char*) {}
void QuietReportEnd() {}

// libdsk's calls, loaded with the first floppy image read.
struct DskCalls {
  decltype(&::dsk_reportfunc_set) reportfunc_set = nullptr;
  decltype(&::dsk_open) open = nullptr;
  decltype(&::dsk_getgeom) getgeom = nullptr;
  decltype(&::dsk_lread) lread = nullptr;
  decltype(&::dsk_close) close = nullptr;

  // nullptr when the library cannot be loaded.
  static const DskCalls* Load(DskCalls& calls) {
    void* library = LoadLibrary(QUILLBOX_DSK_LIBRARY);
    if (library == nullptr) return nullptr;
    const bool whole = TakeCall(library, calls.reportfunc_set, "dsk_reportfunc_set") &&
                       TakeCall(library, calls.open, "dsk_open") &&
                       TakeCall(library, calls.getgeom, "dsk_getgeom") &&
                       TakeCall(library, calls.lread, "dsk_lread") &&
                       TakeCall(library, calls.close, "dsk_close");
    return whole ? &calls : nullptr;
  }
};

// A drive of libdsk, closed on every way out.
class DskDrive {
 public:
  explicit DskDrive(const DskCalls& dsk) : dsk_(dsk) {}
  ~DskDrive() {
    if (drive_ != nullptr) dsk_.close(&drive_);
  }
  DskDrive(const DskDrive&) = delete;
  DskDrive& operator=(const DskDrive&) = delete;
  DSK_PDRIVER* Address() { return &drive_; }
  DSK_PDRIVER get() const { return drive_; }

 private:
  const DskCalls& dsk_;
  DSK_PDRIVER drive_ = nullptr;
};

}  // namespace

UnpackOutcome UnpackFloppy(const std::string& path, const std::string& name,
                           std::span<const std::uint8_t> head, const UnpackBounds& bounds) {
  UnpackOutcome out;
  const char* driver = DriverFor(name, head);
  if (driver == nullptr) return out;
  out.recognised = true;
  out.err = EIO;
  DskCalls calls;
  const DskCalls* dsk = DskCalls::Load(calls);
  if (dsk == nullptr) return out;
  dsk->reportfunc_set(QuietReport, QuietReportEnd);
  DskDrive drive(*dsk);
  if (dsk->open(drive.Address(), path.c_str(), driver, nullptr) != DSK_ERR_OK) return out;
  DSK_GEOMETRY geometry;
  if (dsk->getgeom(drive.get(), &geometry) != DSK_ERR_OK) return out;
  const std::uint64_t sector_bytes = geometry.dg_secsize;
  const std::uint64_t sectors =
      std::uint64_t{geometry.dg_cylinders} * geometry.dg_heads * geometry.dg_sectors;
  if (sector_bytes == 0 || sector_bytes > kMaxSectorBytes || sectors == 0 ||
      sectors > kMaxFloppyBytes / sector_bytes) {
    return out;
  }
  int err = 0;
  std::unique_ptr<PrivateImage> raw = PrivateImage::Make(bounds, err);
  if (raw == nullptr) {
    out.err = err;
    return out;
  }
  std::vector<std::uint8_t> sector(static_cast<std::size_t>(sector_bytes));
  for (dsk_lsect_t at = 0; at < sectors; ++at) {
    // A sector the image does not hold makes a disk that cannot be read,
    // as a diskette with a bad sector would be reported.
    if (dsk->lread(drive.get(), &geometry, sector.data(), at) != DSK_ERR_OK) return out;
    if (int append_err = raw->Append(sector); append_err != 0) {
      out.err = append_err == EFBIG ? EIO : append_err;
      return out;
    }
  }
  out.err = 0;
  out.image.raw = std::move(raw);
  return out;
}

}  // namespace qb
