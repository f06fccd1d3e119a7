#include "app/orderly_end.h"

#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/index_file.h"
#include "catalogue/record_fields.h"
#include "catalogue/sort_records.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "screens/failure.h"
#include "screens/remove_volumes.h"
#include "screens/run_ended.h"

namespace qb {

namespace {

// The exit code of a run ended by signal n, as a shell reports it.
constexpr int kSignalExitBase = 128;

}  // namespace

bool SettleTable(Session& session) {
  Catalogue& index = session.index;
  const VolumeState& volume = session.volumes;
  bool unsettled = index.RecordsInUse != index.RecordsInFile || HasMark(index, MarkRemoved);
  if (ReadingUnderWay(index, volume)) {
    // A half-read volume would look complete in the index.
    if (!ReadingRestorable(index, volume)) return false;
    DiscardVolumeReading(session.index, session.volumes);
    unsettled = true;
  }
  if (unsettled) {
    MopUp(session.console, session.index);
  } else {
    // The browse leaves the table in the order it shows.
    SortRecords(index, VolumeKey);
  }
  return true;
}

void EndRunOnRequest(Session& session, int signal_number) {
  const AppState& app = session.app;
  // The index lives in the directory the run started in; a reading may have
  // left another drive current.
  session.dos.ChangeDirectory(std::string(1, app.StartDrive) + ":" + app.StartDirectory);
  session.dos.ChangeDrive(std::string(1, app.StartDrive));
  // Asked to end, the program asks nothing more: a save that fails leaves
  // the previous file whole, which is all that can be done now.
  if (session.index.IndexChanged && SettleTable(session)) SaveIndexFile(session.dos, session.index);
  try {
    EndRun(session);
  } catch (const RunEnded&) {
    // The user's own quit ends as the quit at the index list does.
    if (signal_number == kQuitRequest) throw;
    throw RunEnded{kSignalExitBase + signal_number};
  }
}

}  // namespace qb
