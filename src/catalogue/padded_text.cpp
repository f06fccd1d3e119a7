/*
 * Fills texts with blanks to a fixed width and strips trailing blanks; only ' ' counts, so a tab
 * stays.
 */
#include "catalogue/padded_text.h"

namespace qb {

std::string Padded(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string TrimmedRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

}  // namespace qb
