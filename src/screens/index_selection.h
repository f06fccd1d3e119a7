// Choosing, creating, loading and saving the index file.
#pragma once

#include "app/program.h"

namespace qb {

// The loop of the rest of the run: choose or create an index, load it, run
// the main menu, save it when changed, and offer the choice again.
[[noreturn]] void RunIndexSelection(Program& program);

// Clears the per-index flags and appends the choice entries to the list.
void ResetIndexState(Program& program);
// Appends " New Index. " and "..Quit Pgm.." after the n index files found.
void AppendChoiceEntries(ScreenLists& lists, int files_found);

// Creates the file of IndexFileName empty and writes a new header record
// to it; the index then counts as changed, so it is written when left. A
// DOS failure ends the run with the failure report.
void CreateIndexFile(Program& program);
// False when the file is not an index file (after telling the user).
bool LoadIndex(Program& program);
// Writes the header values and the table back to the index file with
// "Saving...." on the message line. A full disk asks to try again (ENTER)
// or give up (ESC); any other failure ends the run with the failure report.
// An index loaded only in part is not written (after telling the user).
void SaveIndex(Program& program);
// Writes the table back as SaveIndex does, once, without a message or a
// question: true when the index file now holds the table. A failed write
// leaves the previous file whole; an index loaded only in part is not
// written at all (false).
bool SaveIndexQuietly(Program& program);

}  // namespace qb
