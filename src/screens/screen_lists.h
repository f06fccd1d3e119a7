// The lists the screens build and show beside the record table: the index
// files to choose from, the volume labels to remove from, and the lines of
// the volume list.
#pragma once

#include <string>
#include <vector>

namespace qb {

struct ScreenLists {
  // Entry 0 the pattern, entries 1..n the index files found, then the
  // choice entries.
  std::vector<std::string> IndexFileList;
  int NewIndexEntry = 0;  // position of " New Index. "
  int QuitEntry = 0;      // position of "..Quit Pgm.."
  std::vector<std::string> VolumeLabelList;
  std::vector<std::string> VolumeListLines;
};

}  // namespace qb
