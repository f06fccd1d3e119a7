// The drive mappings of the command line and of QUILLBOX_DRIVES.
#include "dos/dos.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

// Reads drive mappings such as "c=/games", which gives 'C' and "/games"; at least one character
// must follow the '='. ParseDriveList cuts its text at each ';' and passes the pieces here, so a
// path in a list cannot hold a ';'.
std::optional<DriveMapping> ParseDriveMapping(std::string_view text) {
  if (text.size() < 3 || text[1] != '=') return std::nullopt;
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return DriveMapping{letter, std::string(text.substr(2))};
}

std::optional<std::vector<DriveMapping>> ParseDriveList(std::string_view text) {
  std::vector<DriveMapping> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(start, end - start);
    // Empty entries (a trailing ";", an empty variable) mean nothing.
    if (!entry.empty()) {
      std::optional<DriveMapping> mapping = ParseDriveMapping(entry);
      // One bad entry refuses the whole list, and the mappings read before it are dropped.
      if (!mapping) return std::nullopt;
      out.push_back(std::move(*mapping));
    }
    start = end + 1;
  }
  return out;
}

}  // namespace qb
