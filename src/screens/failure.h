// The failure report and the closing steps of every run.
#pragma once

#include "app/program.h"

namespace qb {

// Shows "[Program Loc n]    DOS error: ..." and "Program ending", then ends
// the run.
[[noreturn]] void ReportFailure(Program& program);
// The closing steps; throws RunEnded.
[[noreturn]] void EndRun(Program& program);

}  // namespace qb
