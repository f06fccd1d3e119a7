// A converter of the tests: an ISO 9660 image (made by xorriso) written
// out as the CD image formats collectors keep, each with the layout its
// own writers use, so that the tools that read those formats back
// (bchunk, libcdio's cd-read, iat, ccd2iso) can judge it.
//
// Raw sectors carry the sync pattern, the header (address and mode), the
// mode 2 subheader and the EDC; the ECC bytes are left zero (no reader here
// checks them). Sector addresses start at 00:02:00 as on a disc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qb::testing {

enum class CdMode {
  kMode1Cooked,    // 2048 bytes a sector
  kMode1Raw,       // 2352: sync, header, data, EDC, ECC
  kMode2Form1Raw,  // 2352: sync, header, subheader, data, EDC, ECC
};

// The ISO's sectors as a data track's sectors of that mode.
std::vector<std::uint8_t> CdTrack(const std::vector<std::uint8_t>& iso, CdMode mode);

// Writes dir/name.bin and dir/name.cue (a raw mode 1 or mode 2 track);
// returns the cue sheet's path.
std::filesystem::path WriteBinCue(const std::filesystem::path& iso,
                                  const std::filesystem::path& dir, const std::string& name,
                                  CdMode mode);
// dir/name.bin and a cdrdao table dir/name.toc naming it.
std::filesystem::path WriteToc(const std::filesystem::path& iso, const std::filesystem::path& dir,
                               const std::string& name, CdMode mode);
// A Nero image (version 2: disc-at-once track list, footer NER5).
std::filesystem::path WriteNrg(const std::filesystem::path& iso, const std::filesystem::path& dir,
                               const std::string& name, CdMode mode);
// CloneCD: name.ccd, name.img (raw mode 1) and name.sub (blank subchannels).
std::filesystem::path WriteCcd(const std::filesystem::path& iso, const std::filesystem::path& dir,
                               const std::string& name);
// Alcohol: name.mds and name.mdf.
std::filesystem::path WriteMds(const std::filesystem::path& iso, const std::filesystem::path& dir,
                               const std::string& name, CdMode mode);

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace qb::testing
