// The CD image converter of the tests (see cd_images.h).
#include "support/cd_images.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace qb::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kUser = 2048;
constexpr std::size_t kRaw = 2352;

// Works out one entry of the byte-wise CRC table on demand, by pushing the eight bits of i out at
// the low end of the register.
std::uint32_t EdcTable(std::uint32_t i) {
  std::uint32_t edc = i;
  for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) != 0 ? 0xD8018001u : 0);
  return edc;
}

// The CD's error detection code: a CRC of 32 bits, least bit first.
std::uint32_t Edc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t edc = 0;
  for (std::size_t i = 0; i < size; ++i) edc = (edc >> 8) ^ EdcTable((edc ^ data[i]) & 0xFF);
  return edc;
}

// Tens go in the high nibble and ones in the low: 59 becomes 0x59. The value must stay below 100.
std::uint8_t Bcd(unsigned value) {
  return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

void PutLe(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Appends, so the order of the calls is the order in the file. A negative number cast to 64 bits
// keeps its two's complement low bytes: -150 in 4 bytes is FF FF FF 6A.
void PutBe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Put(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

std::size_t SectorSize(CdMode mode) { return mode == CdMode::kMode1Cooked ? kUser : kRaw; }

// Each field is padded to two digits, and WriteCcd cuts the text at columns 0, 3 and 6. That holds
// while lba is below 450000, which is 100 minutes.
std::string Msf(std::uint64_t lba) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(lba / 4500),
                static_cast<unsigned>(lba / 75 % 60), static_cast<unsigned>(lba % 75));
  return text;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Reads through the stream buffer, so no white space is skipped. A file that cannot be opened
// gives an empty vector, not an exception.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> CdTrack(const std::vector<std::uint8_t>& iso, CdMode mode) {
  if (mode == CdMode::kMode1Cooked) return iso;
  // Rounds up: 2049 bytes make two sectors, and an empty ISO makes none.
  const std::size_t sectors = (iso.size() + kUser - 1) / kUser;
  // The zero fill is relied on below: it supplies the closing zero of the sync pattern at byte 11
  // and pads the data of a short last sector.
  std::vector<std::uint8_t> out(sectors * kRaw, 0);
  for (std::size_t s = 0; s < sectors; ++s) {
    std::uint8_t* sector = &out[s * kRaw];
    sector[0] = 0;
    for (int i = 1; i < 11; ++i) sector[i] = 0xFF;
    const std::uint64_t address = s + 150;
    sector[12] = Bcd(static_cast<unsigned>(address / 4500));
    sector[13] = Bcd(static_cast<unsigned>(address / 75 % 60));
    sector[14] = Bcd(static_cast<unsigned>(address % 75));
    // Only the last sector can take less than kUser. Since s * kUser stays below the ISO's size,
    // the subtraction cannot wrap.
    const std::size_t take = std::min(kUser, iso.size() - s * kUser);
    if (mode == CdMode::kMode1Raw) {
      sector[15] = 1;
      std::copy_n(&iso[s * kUser], take, sector + 16);
      // In mode 1 the sum covers sync, header and data, 12 + 4 + 2048 bytes, so it must come after
      // all of them are in place.
      const std::uint32_t edc = Edc(sector, 2064);
      for (int i = 0; i < 4; ++i) sector[2064 + i] = static_cast<std::uint8_t>(edc >> (8 * i));
    } else {
      sector[15] = 2;
      // The subheader, twice: file 0, channel 0, submode "data", coding 0.
      sector[18] = sector[22] = 0x08;
      std::copy_n(&iso[s * kUser], take, sector + 24);
      // In mode 2 the sum starts at the subheader and leaves out sync and header: 8 + 2048 bytes
      // from 16, which puts the code at 2072.
      const std::uint32_t edc = Edc(sector + 16, 2056);
      for (int i = 0; i < 4; ++i) sector[2072 + i] = static_cast<std::uint8_t>(edc >> (8 * i));
    }
  }
  return out;
}

fs::path WriteBinCue(const fs::path& iso, const fs::path& dir, const std::string& name,
                     CdMode mode) {
  WriteBytes(dir / (name + ".bin"), CdTrack(ReadBytes(iso), mode));
  const fs::path cue = dir / (name + ".cue");
  WriteText(cue, "FILE \"" + name + ".bin\" BINARY\r\n  TRACK 01 " +
                     (mode == CdMode::kMode2Form1Raw ? "MODE2/2352" : "MODE1/2352") +
                     "\r\n    INDEX 01 00:00:00\r\n");
  return cue;
}

fs::path WriteToc(const fs::path& iso, const fs::path& dir, const std::string& name, CdMode mode) {
  WriteBytes(dir / (name + ".bin"), CdTrack(ReadBytes(iso), mode));
  const fs::path toc = dir / (name + ".toc");
  // Decides the disc type and the track type together; both lines of the table must agree on mode
  // 2.
  const bool mode2 = mode == CdMode::kMode2Form1Raw;
  WriteText(toc, std::string(mode2 ? "CD_ROM_XA\n\n" : "CD_ROM\n\n") + "// Track 1\nTRACK " +
                     (mode2 ? "MODE2_RAW" : "MODE1_RAW") + "\nDATAFILE \"" + name + ".bin\"\n");
  return toc;
}

fs::path WriteNrg(const fs::path& iso, const fs::path& dir, const std::string& name, CdMode mode) {
  std::vector<std::uint8_t> out = CdTrack(ReadBytes(iso), mode);
  const std::uint64_t track_bytes = out.size();
  const std::size_t stride = SectorSize(mode);
  const std::uint64_t sectors = track_bytes / stride;
  // The chunks begin right behind the track, and this offset has to be taken before the first one
  // is appended, because the footer points back to it.
  const std::uint64_t chunks = out.size();
  // CUEX: the lead-in, the track's index 0 and 1, the lead-out.
  Put(out, "CUEX");
  PutBe(out, 4 * 8, 4);
  const std::array<std::pair<std::uint8_t, std::int64_t>, 4> cues = {
      {{0x00, -150}, {0x01, -150}, {0x01, 0}, {0xAA, static_cast<std::int64_t>(sectors)}}};
  for (std::size_t i = 0; i < cues.size(); ++i) {
    out.push_back(0x41);
    out.push_back(i == 3 ? 0xAA : i == 0 ? 0 : 1);
    out.push_back(i == 2 || i == 3 ? 1 : 0);
    out.push_back(0);
    PutBe(out, static_cast<std::uint64_t>(cues[i].second), 4);
  }
  Put(out, "DAOX");
  // The head is 22 bytes (the repeated size 4, then 14, 2, 1, 1) and the one track 42 (12, 2, four
  // single bytes, three offsets of 8). A field added here must be added to both sums.
  PutBe(out, 22 + 42, 4);
  PutBe(out, 22 + 42, 4);
  out.insert(out.end(), 14, 0);  // no catalogue number
  PutBe(out, 0, 2);              // a data disc
  out.push_back(1);              // first track
  out.push_back(1);              // last track
  out.insert(out.end(), 12, 0);  // no ISRC
  PutBe(out, stride, 2);
  out.push_back(mode == CdMode::kMode1Cooked ? 0x00 : mode == CdMode::kMode1Raw ? 0x05 : 0x06);
  out.push_back(0);
  out.push_back(0);
  out.push_back(1);
  // These three are byte offsets into the image, not sectors. Both indexes are 0, as the gap of
  // 150 sectors is not stored.
  PutBe(out, 0, 8);            // index 0
  PutBe(out, 0, 8);            // index 1
  PutBe(out, track_bytes, 8);  // end
  Put(out, "SINF");
  PutBe(out, 4, 4);
  PutBe(out, 1, 4);
  Put(out, "MTYP");
  PutBe(out, 4, 4);
  PutBe(out, 1, 4);
  Put(out, "END!");
  PutBe(out, 0, 4);
  // The last 12 bytes of the file: a reader starts from here and follows the offset to the chunks.
  Put(out, "NER5");
  PutBe(out, chunks, 8);
  const fs::path nrg = dir / (name + ".nrg");
  WriteBytes(nrg, out);
  return nrg;
}

fs::path WriteCcd(const fs::path& iso, const fs::path& dir, const std::string& name) {
  const std::vector<std::uint8_t> img = CdTrack(ReadBytes(iso), CdMode::kMode1Raw);
  const std::uint64_t sectors = img.size() / kRaw;
  WriteBytes(dir / (name + ".img"), img);
  // 96 bytes of subchannel belong to each 2352-byte sector, so the two files have to count the
  // same sectors.
  WriteBytes(dir / (name + ".sub"), std::vector<std::uint8_t>(sectors * 96, 0));
  std::string text =
      "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
      "CDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n";
  // Points A0 and A1 hold a track number in the minute field: 4500 - 150 becomes 4500 after the
  // shift below, so PMin is 1 and the other two are 0. A2 is the lead-out.
  const std::array<std::pair<const char*, std::uint64_t>, 4> points = {
      {{"0xa0", 1 * 4500 - 150}, {"0xa1", 1 * 4500 - 150}, {"0xa2", sectors}, {"0x01", 0}}};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::uint64_t lba = points[i].second;
    const std::string msf = Msf(lba + 150);
    // The loop's four sections must match TocEntries above. std::stoi drops the padding, so the
    // track's 00:02:00 is written as 0, 2 and 0.
    text += "[Entry " + std::to_string(i) + "]\r\nSession=1\r\nPoint=" + points[i].first +
            "\r\nADR=0x01\r\nControl=0x04\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\n"
            "ALBA=-150\r\nZero=0\r\nPMin=" +
            std::to_string(std::stoi(msf.substr(0, 2))) +
            "\r\nPSec=" + std::to_string(std::stoi(msf.substr(3, 2))) +
            "\r\nPFrame=" + std::to_string(std::stoi(msf.substr(6, 2))) +
            "\r\nPLBA=" + std::to_string(lba) + "\r\n";
  }
  text += "[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n";
  const fs::path ccd = dir / (name + ".ccd");
  WriteText(ccd, text);
  return ccd;
}

fs::path WriteMds(const fs::path& iso, const fs::path& dir, const std::string& name, CdMode mode) {
  const std::vector<std::uint8_t> mdf = CdTrack(ReadBytes(iso), mode);
  const std::size_t stride = SectorSize(mode);
  const std::uint64_t sectors = mdf.size() / stride;
  WriteBytes(dir / (name + ".mdf"), mdf);
  // The parts lie end to end: tracks at 112, the extra block at 432, the names at 440, 462 bytes
  // in all. The offsets are fixed first so that earlier parts can point to later ones.
  constexpr std::size_t kHeader = 0x58, kSession = 24, kTrack = 80, kExtra = 8;
  const std::size_t tracks_at = kHeader + kSession;
  const std::size_t extra_at = tracks_at + 4 * kTrack;
  const std::size_t names_at = extra_at + kExtra;
  std::vector<std::uint8_t> out(names_at + 16 + 6, 0);
  std::copy_n("MEDIA DESCRIPTOR", 16, out.begin());
  out[0x10] = 1;
  out[0x11] = 3;
  PutLe(out, 0x14, 1, 2);  // sessions
  PutLe(out, 0x50, kHeader, 4);
  PutLe(out, kHeader + 0x00, static_cast<std::uint64_t>(-150) & 0xFFFFFFFF, 4);
  PutLe(out, kHeader + 0x04, sectors, 4);
  PutLe(out, kHeader + 0x08, 1, 2);
  out[kHeader + 0x0A] = 4;  // blocks: A0, A1, A2 and the track
  out[kHeader + 0x0B] = 3;
  PutLe(out, kHeader + 0x0C, 1, 2);
  PutLe(out, kHeader + 0x0E, 1, 2);
  PutLe(out, kHeader + 0x14, tracks_at, 4);
  const std::uint8_t points[4] = {0xA0, 0xA1, 0xA2, 0x01};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t at = tracks_at + i * kTrack;
    out[at + 0x02] = 0x14;
    out[at + 0x04] = points[i];
    if (points[i] != 0x01) continue;
    out[at + 0x00] = mode == CdMode::kMode2Form1Raw ? 0xAC : 0xAA;
    PutLe(out, at + 0x0C, extra_at, 4);
    PutLe(out, at + 0x10, stride, 2);
    PutLe(out, at + 0x24, 0, 4);
    PutLe(out, at + 0x28, 0, 8);
    PutLe(out, at + 0x30, 1, 4);
    PutLe(out, at + 0x34, names_at, 4);
  }
  PutLe(out, extra_at, 0, 4);
  PutLe(out, extra_at + 4, sectors, 4);
  PutLe(out, names_at, names_at + 16, 4);
  // The count of 6 takes the terminating zero along with the five characters; the buffer was sized
  // for it.
  std::copy_n("*.mdf", 6, out.begin() + static_cast<std::ptrdiff_t>(names_at + 16));
  const fs::path mds = dir / (name + ".mds");
  WriteBytes(mds, out);
  return mds;
}

}  // namespace qb::testing
