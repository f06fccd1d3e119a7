// The volume list: one line per volume from its control record and a
// totals line, and the printed summary of them with its page frame.
#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "report/line_sink.h"
#include "report/print_state.h"

namespace qb {

// Fills lines 1 to V (80 columns each) with the volumes' labels and their
// directory, file, used and free figures, blanks line V + 1 and writes the
// totals into line V + 2; returns V, the control records the table holds
// (a counter that points outside the table gives fewer, never a read past
// it). lines grows as needed.
int BuildVolumeList(const Catalogue& index, std::vector<std::string>& lines);

// Writes the printed summary of lines 1 to v + 2 to the sink: the page
// frame (title, index name, "Volume List", PcName in hard-disk mode, the
// column headings), a new page after 51 list lines, and a closing form
// feed. Returns the pages begun.
int WriteVolumeSummary(const Catalogue& index, const std::vector<std::string>& lines, int v,
                       const PrintState& print, LineSink& sink);

}  // namespace qb
