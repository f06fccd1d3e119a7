// The full-screen program's run over a session that app builds.
#pragma once

#include "console/terminal.h"
#include "dos/host_fs.h"
#include "screens/session.h"

namespace qb {

// The session of a run: its console on terminal, its DOS layer on host
// with the drives, the printer and the --exclude matcher of start.
Session OpenSession(Terminal& terminal, HostFs& host, StartOptions start);

// The whole run: start-up, the index selection and everything after it.
// Never returns normally: the run ends by throwing RunEnded.
[[noreturn]] void RunProgram(Session& session);

}  // namespace qb
