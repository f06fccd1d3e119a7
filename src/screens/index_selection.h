// Choosing, creating, loading and saving the index file.
#pragma once

#include "screens/session.h"

namespace qb {

// The loop of the rest of the run: choose or create an index, load it, run
// the main menu, save it when changed, and offer the choice again.
[[noreturn]] void RunIndexSelection(Session& session);

// Creates the file of IndexFileName empty with a new header
// (CreateIndexFile of the catalogue); a DOS failure ends the run with the
// failure report.
void CreateIndexFile(Session& session);
// Loads the active index file into the table, telling the user of a file
// that is not an index (false) or too large for the table (ESC ends the
// run, any other key loads the records that fit); a new or empty index
// shows its setup first. A DOS failure ends the run with the failure
// report.
bool LoadIndex(Session& session);
// Writes the header values and the table back to the index file with
// "Saving...." on the message line. A full disk asks to try again (ENTER)
// or give up (ESC). A file system that turned read-only or went away, a
// link or another program's changes in the index's place offer to try
// again, to save under another name, or to quit; any other failure ends
// the run with the failure report. Changes given up so end the run with
// exit status 1 (WorkLost). Host names that could not be saved beside a
// saved index are told and offered again. An index loaded only in part is
// not written (after telling the user).
void SaveIndex(Session& session);

}  // namespace qb
