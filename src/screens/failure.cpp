#include "screens/failure.h"

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/padded_text.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "screens/printing.h"
#include "screens/run_ended.h"

namespace qb {

namespace {

constexpr std::string_view kProgramEnding = "       ..........Program ending..........";
constexpr int kFailureLineWidth = 48;
constexpr int kFailureRow = 24;
constexpr int kFailureColumn = 10;

// The decimal text of n with a blank in place of a plus sign.
std::string SignedText(int n) { return n < 0 ? std::to_string(n) : " " + std::to_string(n); }

}  // namespace

void ReportFailure(Session& session, int place) {
  Console& console = session.console;
  const std::string line = Padded(" [Program Loc " + SignedText(place) + "]    DOS error: " +
                                      DosErrorText(session.dos.DosErrorNumber()),
                                  kFailureLineWidth);
  PrintAt(console.screen, line, kFailureRow, kFailureColumn, console.colours.message);
  console.MessageLine = Padded(std::string(kProgramEnding), kFailureLineWidth);
  ShowMessage(console, console.MessageLine);
  // A failure on the header of an index file leaves that file open; the
  // error text is on screen by now, so closing it may change the error.
  if (place < 10 && session.index.IndexFileHandle >= 0) {
    session.dos.CloseFile(session.index.IndexFileHandle);
    session.index.IndexFileHandle = -1;
  }
  EndRun(session);
}

void EndRun(Session& session) {
  Console& console = session.console;
  const AppState& app = session.app;
  // Nothing in these steps is reported: each goes on whatever the one
  // before it left. The directory is named with its drive so that it is
  // the start drive's directory that comes back, whichever drive is
  // current now.
  session.dos.ChangeDirectory(std::string(1, app.StartDrive) + ":" + app.StartDirectory);
  session.dos.ChangeDrive(std::string(1, app.StartDrive));
  ClosePrintFile(session);
  SetCursorPos(console.screen, 24, 1);
  CursorOn(console.screen);
  console.Present();
  // A run that gave up the changes of an index it could not save did not
  // end well, whatever ended it.
  throw RunEnded{app.WorkLost ? 1 : 0};
}

}  // namespace qb
