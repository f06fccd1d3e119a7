// Reads any bytes as a DAT file: the reading ends (a DAT or one line of
// trouble, never both), within its bounds, whatever the XML holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dat_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qb::DatRead read = qb::ParseDat(text);
  if (read.dat.has_value() == !read.trouble.empty()) std::abort();
  if (!read.trouble.empty() && read.trouble.find('\n') != std::string::npos) std::abort();
  if (read.dat) {
    std::size_t roms = 0;
    for (const qb::DatGame& game : read.dat->games) roms += game.roms.size();
    if (read.dat->games.size() > qb::kMostDatGames || roms > qb::kMostDatRoms) std::abort();
  }
  return 0;
}
