// What the add screen keeps between its question, its label handling and
// its loop, beside the volume's reading.
#pragma once

namespace qb {

struct AddingState {
  // The add command's answer to the description question; each volume's
  // prompt flag starts from it.
  bool PromptAnswer = false;
  // Set by the label handling when the run must end through the failure
  // report.
  bool EndOfProgramRequest = false;
  // Set by the label handling when it wrote a label to the diskette in this
  // call: that label is taken, whatever the user does next.
  bool LabelWritten = false;
  // Set when the user chose to read another disk in place of the volume
  // of its label: the new reading is taken as it is.
  bool ReplaceVolume = false;
};

}  // namespace qb
