// Where the first data track lies in the CD images no library here reads
// right: Nero (its chunk list at the file's end), CloneCD (a text control
// file) and Alcohol (a binary descriptor); and the file names of cue
// sheets and cdrdao tables. Every number read is checked against the
// bytes there are before it is used.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/host_fs.h"
#include "dos/image_readers.h"

namespace qb {

namespace {

constexpr std::uint32_t kUserData = 2048;
constexpr std::uint32_t kRawSector = 2352;
// A Nero chunk list of more than this is a damaged one.
constexpr std::uint64_t kMaxNrgChunks = 1 << 20;
constexpr std::size_t kMaxTracks = 99;

std::uint64_t Be(const std::uint8_t* b, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | b[i];
  return value;
}

std::uint64_t Le(const std::uint8_t* b, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | b[i];
  return value;
}

// The sector size a Nero track-at-once entry's mode stands for (0 when it
// is audio or unknown).
std::uint32_t NrgTaoStride(std::uint32_t mode) {
  switch (mode) {
    case 0: return kUserData;   // mode 1
    case 2: return kUserData;   // mode 2 form 1
    case 3: return 2336;        // mode 2, without sync and header
    case 5:                     // mode 1, raw
    case 6: return kRawSector;  // mode 2, raw
    default: return 0;          // 7 is audio
  }
}

// Whether a Nero disc-at-once track's mode is audio (with or without its
// subchannels).
bool NrgDaoAudio(std::uint8_t mode) { return mode == 0x07 || mode == 0x10; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A number of a control file: decimal, or hexadecimal after 0x.
bool Number(std::string_view text, std::int64_t& out) {
  text = Trim(text);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool NrgDataTrack(HostFs& host, int fd, std::uint64_t file_size, TrackLayout& out) {
  std::uint8_t footer[12];
  if (file_size < sizeof footer || !ReadHostBytes(host, fd, file_size - sizeof footer, footer)) {
    return false;
  }
  std::uint64_t at = 0;
  if (std::memcmp(footer, "NER5", 4) == 0) {
    at = Be(footer + 4, 8);
  } else if (std::memcmp(footer + 4, "NERO", 4) == 0) {
    at = Be(footer + 8, 4);
  } else {
    return false;
  }
  // The chunks lie between their offset and the footer.
  const std::uint64_t chunks_end = file_size - 8;
  for (std::uint64_t chunk = 0; chunk < kMaxNrgChunks && at + 8 <= chunks_end; ++chunk) {
    std::uint8_t head[8];
    if (!ReadHostBytes(host, fd, at, head)) return false;
    const std::string_view id(reinterpret_cast<const char*>(head), 4);
    const std::uint64_t length = Be(head + 4, 4);
    if (id == "END!") return false;
    if (length > chunks_end - at - 8) return false;
    const std::uint64_t body = at + 8;
    at = body + length;
    const bool dao_long = id == "DAOX";
    const bool tao_long = id == "ETN2";
    if (dao_long || id == "DAOI") {
      // A size, the catalogue number, the kind of table, the first and
      // last track; then one entry a track: its ISRC, sector size, mode
      // (and three bytes more), and the offsets of its index 0, index 1
      // and end.
      constexpr std::size_t kDaoHeader = 22;
      const std::size_t entry_size = dao_long ? 42 : 30;
      const int offset_bytes = dao_long ? 8 : 4;
      if (length < kDaoHeader) return false;
      const std::uint64_t tracks =
          std::min<std::uint64_t>((length - kDaoHeader) / entry_size, kMaxTracks);
      std::vector<std::uint8_t> entry(entry_size);
      for (std::uint64_t t = 0; t < tracks; ++t) {
        if (!ReadHostBytes(host, fd, body + kDaoHeader + t * entry_size, entry)) return false;
        const std::uint32_t stride = static_cast<std::uint32_t>(Be(&entry[12], 2));
        const std::uint8_t mode = entry[14];
        const std::uint64_t index1 = Be(&entry[18 + offset_bytes], offset_bytes);
        const std::uint64_t end = Be(&entry[18 + 2 * offset_bytes], offset_bytes);
        if (NrgDaoAudio(mode) || stride == 0 || end <= index1) continue;
        out.start = index1;
        out.stride = stride;
        out.sectors = (end - index1) / stride;
        out.data = 0;
        return true;
      }
      return false;
    }
    if (tao_long || id == "ETNF") {
      const std::size_t entry_size = tao_long ? 32 : 20;
      const int offset_bytes = tao_long ? 8 : 4;
      const std::uint64_t tracks = std::min<std::uint64_t>(length / entry_size, kMaxTracks);
      std::vector<std::uint8_t> entry(entry_size);
      for (std::uint64_t t = 0; t < tracks; ++t) {
        if (!ReadHostBytes(host, fd, body + t * entry_size, entry)) return false;
        const std::uint64_t offset = Be(&entry[0], offset_bytes);
        const std::uint64_t bytes = Be(&entry[offset_bytes], offset_bytes);
        const std::uint32_t mode = static_cast<std::uint32_t>(Be(&entry[2 * offset_bytes], 4));
        const std::uint32_t stride = NrgTaoStride(mode);
        if (stride == 0 || bytes < stride) continue;
        out.start = offset;
        out.stride = stride;
        out.sectors = bytes / stride;
        out.data = 0;
        return true;
      }
      return false;
    }
  }
  return false;
}

bool CcdDataTrack(std::string_view text, std::uint64_t image_size, TrackLayout& out) {
  // Sections of key=value lines; the table's entries name the tracks by
  // their point, with a control of 4 for data.
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string section;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      section = LowerText(Trim(line.substr(1, line.size() - 2)));
      if (sections.size() > 1000) return false;
      sections[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || section.empty()) continue;
    sections[section][LowerText(Trim(line.substr(0, equals)))] =
        std::string(Trim(line.substr(equals + 1)));
  }
  if (sections.find("clonecd") == sections.end()) return false;
  struct Track {
    std::int64_t start = 0;
    bool data = false;
  };
  std::map<std::int64_t, Track> tracks;  // by number
  std::int64_t lead_out = -1;
  for (const auto& section_entry : sections) {
    const std::string& name = section_entry.first;
    const std::map<std::string, std::string>& keys = section_entry.second;
    if (!name.starts_with("entry ")) continue;
    std::int64_t point = 0;
    std::int64_t control = 0;
    std::int64_t lba = 0;
    auto get = [&entry_keys = keys](const char* key, std::int64_t& value) {
      auto it = entry_keys.find(key);
      return it != entry_keys.end() && Number(it->second, value);
    };
    if (!get("point", point) || !get("plba", lba)) continue;
    if (point == 0xA2) {
      lead_out = lba;
    } else if (point >= 1 && point <= 99 && lba >= 0) {
      get("control", control);
      tracks[point] = {lba, (control & 0x04) != 0};
    }
  }
  const std::uint64_t image_sectors = image_size / kRawSector;
  for (auto it = tracks.begin(); it != tracks.end(); ++it) {
    if (!it->second.data) continue;
    const auto next = std::next(it);
    std::int64_t end = next != tracks.end() ? next->second.start
                       : lead_out > 0       ? lead_out
                                            : static_cast<std::int64_t>(image_sectors);
    const std::uint64_t start = static_cast<std::uint64_t>(it->second.start);
    if (start >= image_sectors || end <= it->second.start) return false;
    out.start = start * kRawSector;
    out.stride = kRawSector;
    out.sectors = std::min(static_cast<std::uint64_t>(end), image_sectors) - start;
    out.data = 0;
    return true;
  }
  return false;
}

bool MdsDataTrack(std::span<const std::uint8_t> d, std::uint64_t data_size, TrackLayout& out) {
  constexpr std::string_view kSignature = "MEDIA DESCRIPTOR";
  constexpr std::size_t kHeader = 0x58;
  constexpr std::size_t kSession = 24;
  constexpr std::size_t kTrack = 80;
  constexpr std::size_t kExtra = 8;
  if (d.size() < kHeader ||
      std::string_view(reinterpret_cast<const char*>(d.data()), kSignature.size()) != kSignature) {
    return false;
  }
  const std::uint64_t sessions = Le(&d[0x14], 2);
  const std::uint64_t session_at = Le(&d[0x50], 4);
  if (sessions == 0 || session_at > d.size() || d.size() - session_at < kSession) return false;
  const std::uint8_t* session = &d[session_at];
  const std::uint64_t blocks = session[0x0A];
  const std::uint64_t tracks_at = Le(session + 0x14, 4);
  if (tracks_at > d.size() || blocks > (d.size() - tracks_at) / kTrack) return false;
  for (std::uint64_t i = 0; i < blocks; ++i) {
    const std::uint8_t* track = &d[tracks_at + i * kTrack];
    const std::uint8_t point = track[0x04];
    const std::uint8_t mode = track[0x00] & 0x07;
    // 1 is audio; 2 mode 1, 3 mode 2, 4 mode 2 form 1; 5 form 2 holds no
    // volume.
    if (point < 1 || point > 99 || mode < 2 || mode > 4) continue;
    const std::uint32_t stride = static_cast<std::uint32_t>(Le(track + 0x10, 2));
    const std::uint64_t start = Le(track + 0x28, 8);
    if (stride == 0 || start >= data_size) return false;
    std::uint64_t sectors = (data_size - start) / stride;
    const std::uint64_t extra_at = Le(track + 0x0C, 4);
    if (extra_at != 0) {
      if (extra_at > d.size() || d.size() - extra_at < kExtra) return false;
      const std::uint64_t length = Le(&d[extra_at + 4], 4);
      if (length != 0) sectors = std::min(sectors, length);
    }
    out.start = start;
    out.stride = stride;
    out.sectors = sectors;
    out.data = 0;
    return true;
  }
  return false;
}

bool CueFileNames(std::string_view text, bool toc, std::vector<std::string>& out) {
  out.clear();
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t space = line.find_first_of(" \t");
    if (space == std::string_view::npos) continue;
    const std::string keyword = LowerText(line.substr(0, space));
    const bool names_file =
        toc ? keyword == "file" || keyword == "audiofile" || keyword == "datafile"
            : keyword == "file";
    if (!names_file) continue;
    std::string_view rest = Trim(line.substr(space));
    std::string name;
    if (!rest.empty() && rest.front() == '"') {
      const std::size_t close = rest.find('"', 1);
      if (close == std::string_view::npos) return false;
      name = std::string(rest.substr(1, close - 1));
    } else if (toc) {
      return false;
    } else {
      // An unquoted name runs to the file's type, the line's last word.
      const std::size_t last = rest.find_last_of(" \t");
      if (last == std::string_view::npos) return false;
      name = std::string(Trim(rest.substr(0, last)));
    }
    if (out.size() == kMaxTracks) return false;
    out.push_back(std::move(name));
  }
  return true;
}

}  // namespace qb
