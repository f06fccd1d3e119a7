// Numbers stored little-endian in the on-disk structures the image readers
// take apart (FAT boot sectors, tables and entries; ISO 9660 fields).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qb {

inline std::uint32_t Le16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8);
}
inline std::uint32_t Le32(const std::uint8_t* at) { return Le16(at) | (Le16(at + 2) << 16); }

inline std::uint32_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return Le16(bytes.data() + at);
}
inline std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return Le32(bytes.data() + at);
}

}  // namespace qb
