// What the index fuzz targets share: a Session made ready as start-up
// makes it, up to the index selection.
#pragma once

#include <string>

#include "app/record_table.h"
#include "catalogue/catalogue.h"
#include "dos/dos.h"
#include "report/print_channel.h"
#include "screens/printing.h"
#include "screens/session.h"

namespace qb::fuzzing {

// The start drive and directory, the computer's name, the print file and
// the record table, and the index name X.!21.
inline void PrepareLikeStartUp(qb::Session& p) {
  p.app.StartDrive = static_cast<char>(p.dos.GetCurrentDrive());
  p.app.StartDirectory = p.dos.GetCurrentDirectory("");
  p.index.setup.PcName = "FUZZ    ";
  qb::OpenPrintFile(p.dos, p.print);
  qb::CreateRecordTable(p);
  p.index.IndexFileName = "X.!21       ";
}

}  // namespace qb::fuzzing
