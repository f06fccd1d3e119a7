// The fixed full-screen picker of a file name: five columns of seven names
// in a frame, a count line and an echo of the highlighted name.
#pragma once

#include <span>
#include <string>

#include "console/console.h"
#include "console/screen.h"

namespace qb {

// names[0] is entry 1, each 12 characters. count: in, the number of names;
// out, the chosen entry. key: out, the key that ended the pick.
void PickFile(Console& console, std::span<const std::string> names, int& count, int& key,
              Attr text_attr, Attr name_attr, Attr select_attr, Attr frame_attr);

}  // namespace qb
