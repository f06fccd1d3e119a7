// Telling a reading under way from a settled table, and whether what the
// reading kept can still put its volume back.
#include "catalogue/volume_reading.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/records.h"

namespace qb::testing {
namespace {

// A table of two volumes, WORK read again: its old records pending.
struct Reading {
  Catalogue index;
  VolumeState volume;

  Reading() {
    LoadTable(index, 20,
              {FileRecord("OTHER", "", "X", "TXT"), ControlRecord("OTHER", 1),
               FileRecord("WORK", "", "A", "TXT"), FileRecord("WORK", "", "B", "TXT"),
               ControlRecord("WORK", 2)});
    volume.CurrentVolumeLabel = "WORK        ";
    PrepareVolumeReading(index, volume);
  }
  void Append(const Record& record) { index.At(++index.RecordsInUse) = record; }
};

TEST(ReadingUnderWay, FromPreparationUntilTheControlRecord) {
  Reading r;
  EXPECT_TRUE(HasMark(r.index, MarkPending));
  EXPECT_TRUE(ReadingUnderWay(r.index, r.volume));
  // The old records taken again are no longer pending; a file appended
  // after them keeps the reading under way.
  const OldRecords& old = r.volume.old;
  for (int k = 0; k < old.count; ++k) {
    r.index.At(old.first + k)[fields::Mark.offset] =
        old.saved[static_cast<std::size_t>(k)][fields::Mark.offset];
  }
  EXPECT_FALSE(ReadingUnderWay(r.index, r.volume));
  r.Append(FileRecord("WORK", "", "C", "TXT"));
  EXPECT_TRUE(ReadingUnderWay(r.index, r.volume));
  EXPECT_TRUE(ReadingRestorable(r.index, r.volume));
  FinishVolumeReading(r.index, r.volume, 0);
  EXPECT_FALSE(ReadingUnderWay(r.index, r.volume));

  // A table just loaded, or one whose reading was given up, has none.
  Reading given_up;
  DiscardVolumeReading(given_up.index, given_up.volume);
  EXPECT_FALSE(HasMark(given_up.index, MarkPending));
  Catalogue loaded;
  LoadTable(loaded, 20, {FileRecord("ONE", "", "A", ""), ControlRecord("ONE", 1)});
  EXPECT_FALSE(ReadingUnderWay(loaded, VolumeState{}));
}

TEST(ReadingRestorable, OnlyWhileWhatTheReadingKeptDescribesTheTable) {
  struct Case {
    const char* what;
    std::function<void(Reading&)> change;
    bool restorable;
  };
  const std::vector<Case> cases = {
      {"as prepared", [](Reading&) {}, true},
      {"with a file appended", [](Reading& r) { r.Append(FileRecord("WORK", "", "C", "")); }, true},
      {"a pending record outside the old ones",
       [](Reading& r) { r.index.At(1)[fields::Mark.offset] = MarkPending; }, false},
      {"an old record of another volume now",
       [](Reading& r) { StoreField(r.index.At(r.volume.old.first), fields::Volume, "ELSE"); },
       false},
      {"fewer saved records than old ones", [](Reading& r) { r.volume.old.saved.pop_back(); },
       false},
      {"the first new record past the end", [](Reading& r) { r.volume.FirstNewRecord += 2; },
       false},
      {"the first new record among the loaded ones",
       [](Reading& r) { r.volume.FirstNewRecord = r.index.RecordsInFile; }, false},
  };
  for (const Case& c : cases) {
    Reading r;
    c.change(r);
    EXPECT_EQ(c.restorable, ReadingRestorable(r.index, r.volume)) << c.what;
  }
}

}  // namespace
}  // namespace qb::testing
