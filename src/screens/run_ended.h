// The end of the run. EndRun throws it after the closing steps; only main
// (and the tests) catch it.
#pragma once

namespace qb {

struct RunEnded {
  int exit_code = 0;
};

}  // namespace qb
