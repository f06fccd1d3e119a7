#include "app/start_up.h"

#include <cctype>
#include <cstddef>
#include <utility>

namespace qb {

StartUpFlags ParseStartUpOptions(std::string_view tail) {
  StartUpFlags flags;
  const std::size_t slash = tail.find('/');
  // A "/" with nothing after it sets nothing.
  if (slash == std::string_view::npos || slash + 1 >= tail.size()) return flags;
  for (char c : tail.substr(slash + 1)) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'M': flags.monochrome = true; break;
      case '1': flags.first_scheme = true; break;
      case '2': flags.second_scheme = true; break;
      case 'D': flags.d_option = true; break;
      default: break;
    }
  }
  return flags;
}

bool NoColourAsked(std::string_view tail, const std::map<std::string, std::string>& environment) {
  const auto setting = environment.find("NO_COLOR");
  if (setting == environment.end() || setting->second.empty()) return false;
  const StartUpFlags flags = ParseStartUpOptions(tail);
  return !flags.first_scheme && !flags.second_scheme;
}

Colours ColoursFor(const StartUpFlags& flags) {
  // Roles in the order normal, highlight, input, selection, title, message,
  // hidden, item.
  static constexpr Colours kDefault{0x17, 0x1F, 0x70, 0x0F, 0x0F, 0x4F, 0x11, 0x1F};
  static constexpr Colours kFirst{0x1F, 0x1E, 0x70, 0x0E, 0x0F, 0x4F, 0x11, 0x1E};
  static constexpr Colours kSecond{0x0E, 0x0E, 0x70, 0x6E, 0x6F, 0x4F, 0x00, 0x0E};
  static constexpr Colours kMonochrome{0x07, 0x0F, 0x70, 0x0F, 0x70, 0x0F, 0x00, 0x07};
  static constexpr Colours kReversed{0x70, 0x70, 0x07, 0x0F, 0x07, 0x0F, 0x77, 0x70};
  // The schemes apply in order: default, /1, /2 (replacing /1), then /M
  // replacing both; /M with /1 or /2 is the reversed monochrome scheme.
  if (flags.monochrome) {
    return (flags.first_scheme || flags.second_scheme) ? kReversed : kMonochrome;
  }
  if (flags.second_scheme) return kSecond;
  if (flags.first_scheme) return kFirst;
  return kDefault;
}

}  // namespace qb
