// Texts of fixed width, as records, lists and screen fields keep them:
// blank-padded on the right.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qb {

// The text cut or blank-filled to exactly width characters.
std::string Padded(std::string_view text, std::size_t width);

// The text without its trailing blanks; a text of blanks only gives "".
std::string TrimmedRight(std::string_view text);

}  // namespace qb
