// CD images of tracks: the first data track's user data as the bytes of
// its ISO 9660 volume. Cue sheets and cdrdao tables are read through
// libcdio; Nero, CloneCD, Alcohol and description-less raw sectors are laid
// out here (image_cd_layouts.cpp) and read sector by sector.
#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_readers.h"
#include "dos/loaded_library.h"

namespace qb {

namespace {

constexpr std::uint32_t kUserData = 2048;
constexpr std::uint32_t kRawSector = 2352;
// A CD of 99 minutes; a track claiming more is a damaged description.
constexpr std::uint64_t kMaxTrackSectors = 99ULL * 60 * 75;
// Descriptions are small text or tables: more than this is no description.
constexpr std::uint64_t kMaxDescriptionBytes = 1 << 20;
constexpr std::array<std::uint8_t, 12> kSync = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? "/" : path.substr(0, slash);
}

std::string WithoutExtension(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// 2048-byte sectors of user data as bytes, a few sectors kept from the
// last read (directories are read in runs, files from start to end).
class SectorBytes : public ImageBytes {
 public:
  explicit SectorBytes(std::uint64_t sectors) : sectors_(sectors) {}
  std::uint64_t Size() const override { return sectors_ * kUserData; }
  bool ReadAt(std::uint64_t offset, std::span<std::uint8_t> data) override {
    while (!data.empty()) {
      const std::uint64_t sector = offset / kUserData;
      if (sector >= sectors_) return false;
      if (sector != cached_) {
        if (!ReadSector(sector, cache_.data())) return false;
        cached_ = sector;
      }
      const std::size_t within = static_cast<std::size_t>(offset % kUserData);
      const std::size_t take = std::min<std::size_t>(data.size(), kUserData - within);
      std::memcpy(data.data(), cache_.data() + within, take);
      data = data.subspan(take);
      offset += take;
    }
    return true;
  }

 protected:
  virtual bool ReadSector(std::uint64_t sector, std::uint8_t* out) = 0;

 private:
  std::uint64_t sectors_;
  std::uint64_t cached_ = ~std::uint64_t{0};
  std::array<std::uint8_t, kUserData> cache_{};
};

// A track laid out in a file of its own sectors.
class LaidOutTrack : public SectorBytes {
 public:
  LaidOutTrack(HostFs& host, int fd, const TrackLayout& layout)
      : SectorBytes(layout.sectors), host_(host), fd_(fd), layout_(layout) {}
  ~LaidOutTrack() override { host_.Close(fd_); }
  LaidOutTrack(const LaidOutTrack&) = delete;
  LaidOutTrack& operator=(const LaidOutTrack&) = delete;

 protected:
  bool ReadSector(std::uint64_t sector, std::uint8_t* out) override {
    return ReadHostBytes(host_, fd_, layout_.start + sector * layout_.stride + layout_.data,
                         std::span(out, kUserData));
  }

 private:
  HostFs& host_;
  int fd_;
  TrackLayout layout_;
};

// Where the user data of raw sectors begins, from one sector's header:
// 16 in mode 1, 24 in mode 2 form 1 (after the subheader); 0 when the
// sector is no data sector (audio, or form 2 whose data is no volume's).
std::uint32_t RawDataOffset(std::span<const std::uint8_t> sector) {
  if (sector.size() < 24 || !std::equal(kSync.begin(), kSync.end(), sector.begin())) return 0;
  switch (sector[15]) {
    case 1: return 16;
    case 2: return (sector[18] & 0x20) != 0 ? 0 : 24;
    default: return 0;
  }
}

// Fills in where the user data lies in each sector of the layout (from
// the sector where the volume's descriptors start) and checks the track
// fits its file: false when it cannot be read as data.
bool SettleLayout(HostFs& host, int fd, std::uint64_t file_size, TrackLayout& layout) {
  if (layout.stride < kUserData || layout.stride > 2448 || layout.sectors == 0 ||
      layout.sectors > kMaxTrackSectors || layout.start > file_size) {
    return false;
  }
  layout.sectors = std::min(layout.sectors, (file_size - layout.start) / layout.stride);
  if (layout.sectors == 0) return false;
  if (layout.data != 0) return layout.data + kUserData <= layout.stride;
  switch (layout.stride) {
    case kUserData: return true;
    case 2336: layout.data = 8; return true;  // mode 2 without its sync and header
    default: break;
  }
  const std::uint64_t probe = std::min<std::uint64_t>(16, layout.sectors - 1);
  std::array<std::uint8_t, 24> header{};
  if (host.Read(fd, header.data(), header.size(), layout.start + probe * layout.stride) !=
      static_cast<std::int64_t>(header.size())) {
    return false;
  }
  layout.data = RawDataOffset(header);
  return layout.data != 0;
}

// The track's bytes, or the fault.
UnpackOutcome OpenLaidOut(HostFs& host, TrackLayout layout) {
  UnpackOutcome out;
  out.recognised = true;
  int fd = -1;
  if (int err = host.Open(layout.file, HostOpen::kRead, 0, fd); err != 0) {
    out.err = err == ENOENT ? EIO : err;
    if (err == ENOENT) out.problem = layout.file.substr(layout.file.rfind('/') + 1) + " is missing";
    return out;
  }
  HostStat stat;
  if (host.FileStatus(fd, stat) != 0 || !SettleLayout(host, fd, stat.size, layout)) {
    host.Close(fd);
    out.err = EIO;
    return out;
  }
  out.image.track = std::make_unique<LaidOutTrack>(host, fd, layout);
  return out;
}

// Reads a small description file whole: false when it cannot be read or
// is too large to be one.
bool ReadDescription(HostFs& host, const std::string& path, std::vector<std::uint8_t>& out) {
  int fd = -1;
  if (host.Open(path, HostOpen::kRead, 0, fd) != 0) return false;
  HostStat stat;
  bool ok = host.FileStatus(fd, stat) == 0 && stat.size <= kMaxDescriptionBytes;
  if (ok) {
    out.resize(static_cast<std::size_t>(stat.size));
    ok = host.Read(fd, out.data(), out.size(), 0) == static_cast<std::int64_t>(out.size());
  }
  host.Close(fd);
  return ok;
}

// The file beside path with its name and another extension, in the case
// it was written in.
std::string Companion(HostFs& host, const std::string& path, std::string_view extension) {
  const std::string base = WithoutExtension(path);
  std::string upper(extension);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  HostStat stat;
  for (const std::string& candidate : {base + std::string(extension), base + upper}) {
    if (host.Stat(candidate, stat) == 0) return candidate;
  }
  return base + std::string(extension);
}

// libcdio's calls, loaded with the first cue sheet or table read; shared
// by the tracks read through it.
struct CdioCalls {
  decltype(&::cdio_log_set_handler) log_set_handler = nullptr;
  decltype(&::cdio_open_cue) open_cue = nullptr;
  decltype(&::cdio_open_cdrdao) open_cdrdao = nullptr;
  decltype(&::cdio_get_first_track_num) get_first_track_num = nullptr;
  decltype(&::cdio_get_num_tracks) get_num_tracks = nullptr;
  decltype(&::cdio_get_track_format) get_track_format = nullptr;
  decltype(&::cdio_get_track_lsn) get_track_lsn = nullptr;
  decltype(&::cdio_get_track_last_lsn) get_track_last_lsn = nullptr;
  decltype(&::cdio_read_data_sectors) read_data_sectors = nullptr;
  decltype(&::cdio_destroy) destroy = nullptr;

  // nullptr when the library cannot be loaded.
  static std::shared_ptr<const CdioCalls> Load() {
    void* library = LoadLibrary(QUILLBOX_CDIO_LIBRARY);
    if (library == nullptr) return nullptr;
    auto calls = std::make_shared<CdioCalls>();
    const bool whole = TakeCall(library, calls->log_set_handler, "cdio_log_set_handler") &&
                       TakeCall(library, calls->open_cue, "cdio_open_cue") &&
                       TakeCall(library, calls->open_cdrdao, "cdio_open_cdrdao") &&
                       TakeCall(library, calls->get_first_track_num, "cdio_get_first_track_num") &&
                       TakeCall(library, calls->get_num_tracks, "cdio_get_num_tracks") &&
                       TakeCall(library, calls->get_track_format, "cdio_get_track_format") &&
                       TakeCall(library, calls->get_track_lsn, "cdio_get_track_lsn") &&
                       TakeCall(library, calls->get_track_last_lsn, "cdio_get_track_last_lsn") &&
                       TakeCall(library, calls->read_data_sectors, "cdio_read_data_sectors") &&
                       TakeCall(library, calls->destroy, "cdio_destroy");
    return whole ? calls : nullptr;
  }
};

// libcdio reports its troubles on the standard error, which is the
// program's screen: they are told through the outcome instead.
void QuietLog(cdio_log_level_t, const char*) {}

class CdioTrack : public SectorBytes {
 public:
  CdioTrack(std::shared_ptr<const CdioCalls> cdio, CdIo_t* cd, lsn_t first, std::uint64_t sectors)
      : SectorBytes(sectors), cdio_(std::move(cdio)), cd_(cd), first_(first) {}
  ~CdioTrack() override { cdio_->destroy(cd_); }
  CdioTrack(const CdioTrack&) = delete;
  CdioTrack& operator=(const CdioTrack&) = delete;

 protected:
  bool ReadSector(std::uint64_t sector, std::uint8_t* out) override {
    return cdio_->read_data_sectors(cd_, out, first_ + static_cast<lsn_t>(sector), kUserData, 1) ==
           DRIVER_OP_SUCCESS;
  }

 private:
  std::shared_ptr<const CdioCalls> cdio_;
  CdIo_t* cd_;
  lsn_t first_;
};

// libcdio reads a cdrdao table only by a name ending in .toc: the copy is
// written into a private folder of the temporary files for as long as the
// opening takes, and removed with the folder on every way out.
CdIo_t* OpenTableCopy(const CdioCalls& cdio, const std::string& text) {
  const char* temporary = std::getenv("TMPDIR");
  std::string folder =
      std::string(temporary != nullptr && temporary[0] != '\0' ? temporary : "/tmp") +
      "/quillbox-table-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return nullptr;
  const std::string table = folder + "/table.toc";
  CdIo_t* cd = nullptr;
  const int fd = ::open(table.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (written) cd = cdio.open_cdrdao(table.c_str());
    ::unlink(table.c_str());
  }
  ::rmdir(folder.c_str());
  return cd;
}

// A cue sheet or cdrdao table: its files must lie beside it and be there,
// and libcdio reads its first data track.
UnpackOutcome OpenDescribedTracks(HostFs& host, const std::string& path, bool toc) {
  UnpackOutcome out;
  out.recognised = true;
  out.err = EIO;
  std::vector<std::uint8_t> text;
  std::vector<std::string> names;
  if (!ReadDescription(host, path, text) ||
      !CueFileNames(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), toc,
                    names) ||
      names.empty()) {
    return out;
  }
  const std::string folder = Folder(path);
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string::npos) {
      out.err = EIO;
      out.problem = name + " is not beside " + path.substr(path.rfind('/') + 1);
      return out;
    }
    HostStat stat;
    if (host.Stat(folder + "/" + name, stat) != 0) {
      out.err = EIO;
      out.problem = name + " is missing";
      return out;
    }
  }
  const std::shared_ptr<const CdioCalls> cdio = CdioCalls::Load();
  if (cdio == nullptr) return out;
  cdio->log_set_handler(QuietLog);
  CdIo_t* cd = nullptr;
  if (toc) {
    // libcdio takes a table's file names from the working directory, not
    // the table's: it reads a copy that names them by their whole paths.
    std::string copy(reinterpret_cast<const char*>(text.data()), text.size());
    for (const std::string& name : names) {
      const std::string quoted = "\"" + name + "\"";
      const std::string whole = "\"" + folder + "/" + name + "\"";
      for (std::size_t at = copy.find(quoted); at != std::string::npos;
           at = copy.find(quoted, at + whole.size())) {
        copy.replace(at, quoted.size(), whole);
      }
    }
    cd = OpenTableCopy(*cdio, copy);
  } else {
    cd = cdio->open_cue(path.c_str());
  }
  if (cd == nullptr) return out;
  const track_t first = cdio->get_first_track_num(cd);
  const track_t count = cdio->get_num_tracks(cd);
  for (track_t track = first; count != CDIO_INVALID_TRACK && track < first + count; ++track) {
    const track_format_t format = cdio->get_track_format(cd, track);
    if (format != TRACK_FORMAT_DATA && format != TRACK_FORMAT_XA) continue;
    const lsn_t start = cdio->get_track_lsn(cd, track);
    const lsn_t end = cdio->get_track_last_lsn(cd, track);
    if (start == CDIO_INVALID_LSN || end == CDIO_INVALID_LSN || end < start) break;
    const std::uint64_t sectors = static_cast<std::uint64_t>(end - start) + 1;
    if (sectors > kMaxTrackSectors) break;
    out.err = 0;
    out.image.track = std::make_unique<CdioTrack>(cdio, cd, start, sectors);
    return out;
  }
  cdio->destroy(cd);
  return out;
}

bool Starts(std::span<const std::uint8_t> head, std::string_view signature) {
  return std::string_view(reinterpret_cast<const char*>(head.data()), head.size())
      .starts_with(signature);
}

}  // namespace

UnpackOutcome OpenCdImage(HostFs& host, const std::string& path,
                          std::span<const std::uint8_t> head) {
  const std::string name = Lower(path.substr(path.rfind('/') + 1));
  UnpackOutcome none;
  if (name.ends_with(".cue")) return OpenDescribedTracks(host, path, false);
  if (name.ends_with(".toc")) return OpenDescribedTracks(host, path, true);

  TrackLayout layout;
  UnpackOutcome broken;
  broken.recognised = true;
  broken.err = EIO;
  if (name.ends_with(".nrg")) {
    int fd = -1;
    if (int err = host.Open(path, HostOpen::kRead, 0, fd); err != 0) {
      broken.err = err;
      return broken;
    }
    HostStat stat;
    const bool found = host.FileStatus(fd, stat) == 0 && NrgDataTrack(host, fd, stat.size, layout);
    host.Close(fd);
    if (!found) return broken;
    layout.file = path;
    return OpenLaidOut(host, layout);
  }
  // A description beside the file of its sectors, of the same name.
  auto described = [&](std::string_view extension, auto find_track) -> UnpackOutcome {
    std::vector<std::uint8_t> description;
    if (!ReadDescription(host, path, description)) return std::move(broken);
    const std::string sectors = Companion(host, path, extension);
    HostStat stat;
    if (host.Stat(sectors, stat) != 0) {
      broken.problem = sectors.substr(sectors.rfind('/') + 1) + " is missing";
      return std::move(broken);
    }
    if (!find_track(description, stat.size)) return std::move(broken);
    layout.file = sectors;
    return OpenLaidOut(host, layout);
  };
  if (name.ends_with(".ccd")) {
    return described(".img", [&](const std::vector<std::uint8_t>& text, std::uint64_t size) {
      return CcdDataTrack(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                          size, layout);
    });
  }
  if (name.ends_with(".mds") || Starts(head, "MEDIA DESCRIPTOR")) {
    return described(".mdf", [&](const std::vector<std::uint8_t>& descriptor, std::uint64_t size) {
      return MdsDataTrack(descriptor, size, layout);
    });
  }
  // Raw sectors with no description (a lone .bin, a CloneCD .img, an
  // Alcohol .mdf): a data track from the first byte on.
  if (head.size() >= kSync.size() && std::equal(kSync.begin(), kSync.end(), head.begin())) {
    HostStat stat;
    if (host.Stat(path, stat) != 0) return none;
    layout.file = path;
    layout.start = 0;
    layout.stride = kRawSector;
    layout.sectors = stat.size / kRawSector;
    UnpackOutcome raw = OpenLaidOut(host, layout);
    if (raw.err == 0) return raw;
  }
  return none;
}

}  // namespace qb
