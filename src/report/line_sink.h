// Where the lines of a report go: the print channel, or whatever a caller
// collects them in (a test, a command that writes to stdout).
#pragma once

#include <string_view>

namespace qb {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // Takes one line of a report, without its line end.
  virtual void Line(std::string_view text) = 0;
  // Asked after each record of a listing: true ends the listing there,
  // without its totals.
  virtual bool Interrupted() { return false; }
};

}  // namespace qb
