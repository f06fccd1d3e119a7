// DAT files in the Logiqx XML form that preservation projects publish: a
// header, then games (or machines), each with its files' names, sizes,
// CRC-32, MD5 and SHA-1. Read with expat, within bounds: external
// entities are never loaded, and a file that declares entities, nests too
// deep or holds more entries than any published list is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

struct DatRom {
  std::string name;
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> crc32;
  std::optional<std::array<std::uint8_t, 16>> md5;
  std::optional<std::array<std::uint8_t, 20>> sha1;
  bool no_dump = false;  // status="nodump": no known content to look for
};

struct DatGame {
  std::string name;
  std::vector<DatRom> roms;
};

struct DatFile {
  std::string name;  // the header's name; "" when it has none
  std::vector<DatGame> games;
};

// The bounds of a DAT that is read.
inline constexpr std::uint64_t kLargestDat = std::uint64_t{128} << 20;
inline constexpr std::size_t kMostDatGames = 1'000'000;
inline constexpr std::size_t kMostDatRoms = 4'000'000;
inline constexpr int kDeepestDatElement = 32;

struct DatRead {
  std::optional<DatFile> dat;
  std::string trouble;  // one line when dat is none, e.g. "line 3: not well-formed"
};

// Parses the text of a DAT file. Attribute values that are not what they
// should be (a size that is no number, a hash of the wrong length) leave
// that value unknown.
DatRead ParseDat(std::string_view text);

}  // namespace qb
