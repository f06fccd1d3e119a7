// A small writer of the tests: turns a Teledisk image (as dsktrans writes
// it, signature "TD") into one with Teledisk's advanced compression
// (signature "td"): everything after the 12-byte header packed with the
// LZSS and adaptive Huffman coding Teledisk uses (a 4,096-byte window,
// matches of 3 to 60 bytes), the header's CRC written again.
#pragma once

#include <cstdint>
#include <vector>

namespace qb::testing {

std::vector<std::uint8_t> AdvancedTeledisk(const std::vector<std::uint8_t>& plain);

}  // namespace qb::testing
