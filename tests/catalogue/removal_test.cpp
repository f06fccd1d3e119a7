// Removing volumes from the table: marking a volume's records and the
// mop-up that drops them and recounts.
#include "catalogue/removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/record_fields.h"
#include "support/records.h"

namespace qb::testing {
namespace {

// Labels must match in full: WORK takes its root file, its file in DOCS and its control record,
// while WORK2, which merely begins the same, stays untouched.
TEST(MarkVolumeRemoved, MarksEveryRecordOfExactlyThatLabel) {
  Catalogue index;
  LoadTable(index, 20,
            {FileRecord("WORK", "", "A", "TXT"), FileRecord("WORK2", "", "B", "TXT"),
             FileRecord("WORK", "DOCS", "C", ""), ControlRecord("WORK"), ControlRecord("WORK2")});
  MarkVolumeRemoved(index, "WORK        ");
  std::string marks;
  // One letter per record in table order, so "R-RR-" means records 1, 3 and 4 are marked.
  for (const Record& r : InUse(index)) marks += r[fields::Mark.offset] == MarkRemoved ? 'R' : '-';
  EXPECT_EQ(marks, "R-RR-");
  EXPECT_TRUE(index.RecordsRemoved);

  // Cleared by hand, so that the next call shows the flag is raised by marking a record and not by
  // the call itself.
  index.RecordsRemoved = false;
  MarkVolumeRemoved(index, "NOSUCH      ");
  EXPECT_FALSE(index.RecordsRemoved);
}

TEST(MopUpRecords, DropsTheRemovedRecordsAndRecounts) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    // Files come before control records, each group by label: ONE's file precedes TWO's although
    // TWO stood first in the table. "ONE||X." has an empty directory between the bars, and "|~"
    // ends a control record.
    std::vector<std::string> kept;  // in the standing order
    int files;
  };
  const std::vector<Case> cases = {
      {"the only volume removed",
       {WithMark(FileRecord("ONE", "", "A", ""), MarkRemoved),
        WithMark(ControlRecord("ONE"), MarkRemoved)},
       {},
       0},
      {"a re-read volume: old control record and a vanished file go, the new control stays",
       {FileRecord("TWO", "", "KEPT", ""), WithMark(ControlRecord("TWO", 2), MarkRemoved),
        WithMark(FileRecord("TWO", "", "GONE", ""), MarkRemoved), FileRecord("ONE", "", "X", ""),
        ControlRecord("ONE", 1), ControlRecord("TWO", 1)},
       {"ONE||X.", "TWO||KEPT.", "ONE|~", "TWO|~"},
       2},
      {"files whose control record is missing stay",
       {FileRecord("LOST", "", "F", ""), FileRecord("ONE", "", "G", ""),
        WithMark(ControlRecord("ONE"), MarkRemoved)},
       {"LOST||F.", "ONE||G."},
       2},
  };
  for (const Case& c : cases) {
    Catalogue index;
    LoadTable(index, 20, c.records);
    // A deliberately wrong count, so the equality checked below can only come from the recount.
    index.RecordsInFile = 99;
    MopUpRecords(index);
    EXPECT_EQ(Identities(index), c.kept) << c.what;
    EXPECT_EQ(index.FileRecordCount, c.files) << c.what;
    // Whatever is kept and is not a file is a control record: 4 kept with 2 files makes 2 volumes,
    // and files without a control record make none.
    EXPECT_EQ(index.VolumeCount, static_cast<int>(c.kept.size()) - c.files) << c.what;
    EXPECT_EQ(index.RecordsInFile, index.RecordsInUse) << c.what;
  }
}

}  // namespace
}  // namespace qb::testing
