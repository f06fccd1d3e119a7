// The listing of a run of records in one of the four layouts, with its
// page frame and totals, written to a line sink.
#pragma once

#include <string_view>

#include "catalogue/catalogue.h"
#include "report/line_sink.h"
#include "report/print_state.h"

namespace qb {

enum class ListingStatus {
  kPrinted,
  kInterrupted,       // the sink interrupted it: no totals were written
  kCondensedRefused,  // layout 4 on a printer type without codes: nothing was written
};

struct ListingOutcome {
  ListingStatus status = ListingStatus::kPrinted;
  int pages = 0;  // the pages begun
};

// Writes records first to last (cut to the table) in print_layout (1 to 4;
// anything else as 1) to the sink: the page frame of each page with the
// index name, selection_text and, in hard-disk mode, PcName, a line (two in
// layout 3) per file record, a new page after 52 record lines, and the
// totals of volumes, files and bytes; control records count as volumes and
// print nothing. Layout 4 begins with the printer type's condensed code and
// every listing with codes ends with its reset code. The sink is asked
// after each record whether the listing is interrupted. print gives the
// page titles.
ListingOutcome WriteListing(const Catalogue& index, int first, int last,
                            std::string_view selection_text, int print_layout,
                            const PrintState& print, LineSink& sink);

}  // namespace qb
