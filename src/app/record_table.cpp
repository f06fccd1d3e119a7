/*
 * Makes the record table from the memory available, or shows a message and ends the run.
 */
#include "app/record_table.h"

#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_table.h"
#include "console/keys.h"
#include "screens/failure.h"

namespace qb {

namespace {

constexpr std::string_view kNotEnoughMemory = "Not enough memory to work with";

}  // namespace

void CreateRecordTable(Session& session) {
  Catalogue& index = session.index;
  if (!MakeRecordTable(index, WorkingMemory(session.dos, session.options.free_memory))) {
    ShowMessage(session.console, kNotEnoughMemory);
    // Throws RunEnded, so LimitText is set only once the table exists.
    EndRun(session);
  }
  // A capacity of 812 becomes two blanks and 812.
  session.app.LimitText = FormatCount(index.RecordCapacity, 5);
}

}  // namespace qb
