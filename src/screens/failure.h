// The failure report and the closing steps of every run.
#pragma once

#include "screens/session.h"

namespace qb {

// Shows "[Program Loc place]    DOS error: ..." with the DOS layer's last
// error and "Program ending", then ends the run.
[[noreturn]] void ReportFailure(Session& session, int place);
// The closing steps; throws RunEnded.
[[noreturn]] void EndRun(Session& session);

}  // namespace qb
