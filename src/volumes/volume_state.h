// What adding a volume shares between the label handling, the tree scan
// and the add loop.
#pragma once

#include <cstdint>
#include <string>

namespace qb {

struct VolumeTotals {
  int files = 0;
  int directories = 0;
  std::uint64_t bytes = 0;
};

struct VolumeState {
  // 12 characters: the 11-character label and a blank, or blanks.
  std::string CurrentVolumeLabel = std::string(12, ' ');
  VolumeTotals totals;
  bool ScanAborted = false;
  bool PromptDescriptions = false;  // for the volume being read
  bool Reread = false;              // the volume's label was already in the index
  // Set by the label handling when the run must end through the failure
  // report.
  bool EndOfProgramRequest = false;
};

}  // namespace qb
