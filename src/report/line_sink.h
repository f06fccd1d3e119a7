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
  // The columns of a line of a report that name a file, and the file's
  // long name (host bytes, UTF-8) for a sink that shows long names.
  struct LongName {
    int col;  // 1-based
    int width;
    std::string_view name;
  };
  // True for a sink that takes the long names of the listed files
  // (NamedLine); the listing looks them up only then.
  virtual bool TakesLongNames() const { return false; }
  // Takes a line of a listing that names a file with a long name, and
  // returns how many lines it wrote (the long name in place of the short
  // one where it fits the columns, or on a line of its own after it).
  virtual int NamedLine(std::string_view text, const LongName& name) {
    (void)name;
    Line(text);
    return 1;
  }
  // Asked after each record of a listing: true ends the listing there,
  // without its totals.
  virtual bool Interrupted() { return false; }
};

}  // namespace qb
