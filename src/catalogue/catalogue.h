// The record table of the active index and everything kept beside it: the
// counters and the setup values of the header.
#pragma once

#include <string>
#include <vector>

#include "catalogue/record_fields.h"

namespace qb {

// Setup values of the active index, loaded from and stored into its header.
struct SetupValues {
  char Drive1 = 'A';
  char Drive2 = 'A';
  char PrintTo = 'F';
  char LabelMode = 'M';
  std::string LabelStarter = std::string(8, ' ');
  std::string PcName = std::string(8, ' ');
  int PrinterType = 1;
  bool PrintToPrinter = false;
  bool AutoLabel = false;
  bool HardDiskMode = false;
  bool PrinterHasCodes = true;
};

struct Catalogue {
  // Elements 0 to RecordCapacity; element 0 is the header record.
  std::vector<Record> RecordTable;
  int RecordCapacity = 0;
  int RecordsInUse = 0;
  int FileRecordCount = 0;
  int VolumeCount = 0;
  int RecordsInFile = 0;
  bool IndexChanged = false;
  bool RecordsRemoved = false;
  int LabelCounter = 0;
  SetupValues setup;
  // The index file while its header is written or read and tested; -1 when
  // none is open. The failure report closes it.
  int IndexFileHandle = -1;

  // The active index file's name, 12 characters blank-padded.
  std::string IndexFileName = std::string(12, ' ');

  Record& At(int i) { return RecordTable[static_cast<std::size_t>(i)]; }
  const Record& At(int i) const { return RecordTable[static_cast<std::size_t>(i)]; }
};

}  // namespace qb
