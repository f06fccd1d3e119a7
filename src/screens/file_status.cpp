/*
 * Draws a framed box at the bottom of the screen and fills its one inner row from a fixed-width
 * template, reading the catalogue's counts afresh on each call.
 */
#include "screens/file_status.h"

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "console/console.h"
#include "console/screen.h"

namespace qb {

namespace {

constexpr std::string_view kStatusTitle = "[  File Status  ]";
// The four five-position groups stand at positions 1, 17, 32 and 49.
constexpr std::string_view kStatusTemplate =
    "xxxxx Volumes   xxxxx Files    xxxxx Records    xxxxx Limit";

}  // namespace

void ShowFileStatus(Session& session) {
  Console& console = session.console;
  const Attr highlight = console.colours.highlight;
  DrawBox(console.screen, 23, 8, 25, 72, 2, highlight);
  // Printed after the box because it overlies the frame's top row.
  PrintAt(console.screen, kStatusTitle, 23, 34, highlight);

  const Catalogue& index = session.index;
  std::string line(kStatusTemplate);
  // Offsets count from 0, so position 17 is offset 16; five-character texts keep the later groups
  // in place.
  line.replace(0, 5, FormatCount(index.VolumeCount, 5));
  line.replace(16, 5, FormatCount(index.FileRecordCount, 5));
  line.replace(31, 5, FormatCount(index.RecordsInUse, 5));
  std::string limit = session.app.LimitText;
  // Cuts or blank-pads a copy, leaving the session's text alone.
  limit.resize(5, ' ');
  line.replace(48, 5, limit);
  PrintAt(console.screen, line, 24, 11, highlight);
}

}  // namespace qb
