// The end of the run when it is asked for from outside (SIGINT, SIGTERM or
// SIGHUP): the same end as the user's quit, without a question.
#pragma once

#include "screens/session.h"

namespace qb {

// Brings the record table to where the user could quit the index from: a
// volume whose reading is under way is put back as it stood before that
// reading, records of finished readings and removals are kept and tidied
// (MopUp), and the table is in its standing order. False, with the table
// untouched, when a reading seems under way but what it kept does not
// match the table: such a table must not be saved.
bool SettleTable(Session& session);

// Ends the run after the end request signal_number, once the key reader's
// EndRequested has unwound the stack to the run: a changed index is
// settled and saved without any prompt (a failed save leaves the previous
// file whole, and nothing else is tried), then the closing steps of the
// run follow (EndRun). Throws RunEnded with exit code 128 + signal_number;
// for kQuitRequest (the user quit at the terminal's own notice) the exit
// code of EndRun.
[[noreturn]] void EndRunOnRequest(Session& session, int signal_number);

}  // namespace qb
