// The record table's one-time sizing at start-up.
#pragma once

#include "screens/session.h"

namespace qb {

// Sizes the record table from the free memory (options.free_memory when
// set, else the host's) by the capacity rule. Below 50 records it shows
// "Not enough memory to work with" and ends the run (throws RunEnded);
// otherwise it creates elements 0 to RecordCapacity, all bytes 0x00, and
// sets LimitText to the capacity right-aligned in 5 characters.
void CreateRecordTable(Session& session);

}  // namespace qb
