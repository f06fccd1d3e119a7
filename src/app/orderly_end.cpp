#include "app/orderly_end.h"

#include <cstring>
#include <string>

#include "catalogue/index_file.h"
#include "catalogue/sort_records.h"
#include "scan/scan_directory.h"
#include "screens/failure.h"
#include "screens/remove_volumes.h"
#include "screens/run_ended.h"

namespace qb {

namespace {

// The exit code of a run ended by signal n, as a shell reports it.
constexpr int kSignalExitBase = 128;

bool HasMark(const Catalogue& index, std::uint8_t mark) {
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    if (index.At(i)[fields::Mark.offset] == mark) return true;
  }
  return false;
}

// A volume is being read: its old records are pending, or records have
// been appended and the last one is not the volume's control record, the
// last thing a reading writes. (The scan takes a file's slot before it asks
// for the description, and fills it after.)
bool ReadingUnderWay(const Catalogue& index, const VolumeState& volume) {
  if (HasMark(index, MarkPending)) return true;
  const int last = index.RecordsInUse;
  return last > index.RecordsInFile && last >= volume.FirstNewRecord &&
         index.At(last)[fields::Mark.offset] != MarkControl;
}

// What the reading kept still describes the table, so that putting the
// volume back restores exactly its old records and drops only records the
// reading appended.
bool ReadingRestorable(const Catalogue& index, const VolumeState& volume) {
  const OldRecords& old = volume.old;
  const int first_new = volume.FirstNewRecord;
  if (first_new <= index.RecordsInFile || first_new > index.RecordsInUse + 1) return false;
  if (old.count < 0 || old.saved.size() != static_cast<std::size_t>(old.count)) return false;
  const int old_end = old.first + old.count;  // one past the last old record
  if (old.count > 0 && (old.first < 1 || old_end > first_new)) return false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const bool pending = index.At(i)[fields::Mark.offset] == MarkPending;
    if (pending && (i < old.first || i >= old_end)) return false;
  }
  for (int k = 0; k < old.count; ++k) {
    const Record& now = index.At(old.first + k);
    const Record& before = old.saved[static_cast<std::size_t>(k)];
    if (std::memcmp(now.data() + fields::Volume.offset, before.data() + fields::Volume.offset,
                    static_cast<std::size_t>(fields::Volume.width)) != 0) {
      return false;
    }
  }
  return true;
}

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
    MopUp(session);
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
  // After a label failure the run ends without saving, as the report says.
  const bool save = session.index.IndexChanged && !session.adding.EndOfProgramRequest;
  // Asked to end, the program asks nothing more: a save that fails leaves
  // the previous file whole, which is all that can be done now.
  if (save && SettleTable(session)) SaveIndexFile(session.dos, session.index);
  try {
    EndRun(session);
  } catch (const RunEnded&) {
    // The user's own quit ends as the quit at the index list does.
    if (signal_number == kQuitRequest) throw;
    throw RunEnded{kSignalExitBase + signal_number};
  }
}

}  // namespace qb
