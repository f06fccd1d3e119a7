// The label rules without their prompts: the next automatic label, the
// verdict on a typed label, and relabelling a volume's records.
#include "scan/label_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/record_fields.h"
#include "support/records.h"

namespace qb::testing {
namespace {

TEST(NextAutomaticLabel, CountsUpAndWrapsWithinThreeDigits) {
  struct Case {
    const char* starter;
    int counter_before;
    const char* label;
    int counter_after;
  } cases[] = {
      {"ARCHIVE ", 6, "ARCHIVE007  ", 7},   {"ARCHIVE ", 998, "ARCHIVE999  ", 999},
      {"ARCHIVE ", 999, "ARCHIVE001  ", 1},  // past 999 back to 1
      {"ARCHIVE ", 0, "ARCHIVE001  ", 1},    // a counter never set
      {"ARCHIVE ", -40, "ARCHIVE001  ", 1},  // nor a broken one
      {" A B    ", 41, "A B042      ", 42},  // only the outer blanks go
      {"        ", 9, "010         ", 10},   // no starter: the number alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Catalogue index;
    index.setup.LabelStarter = c.starter;
    index.LabelCounter = c.counter_before;
    EXPECT_EQ(c.label, NextAutomaticLabel(index));
    EXPECT_EQ(c.counter_after, index.LabelCounter);
  }
}

TEST(JudgeTypedLabel, TakesRefusesOrKeepsWhatWasRead) {
  struct Case {
    const char* typed;
    const char* as_read;
    TypedLabelVerdict verdict;
    const char* label;
  } cases[] = {
      {"WORK", "WORK        ", TypedLabelVerdict::kAsRead, "WORK        "},
      // The label as read stays as it is, lower case and all.
      {"work", "work        ", TypedLabelVerdict::kAsRead, "work        "},
      {"work", "WORK        ", TypedLabelVerdict::kTaken, "WORK        "},
      {"new disk", "OLD         ", TypedLabelVerdict::kTaken, "NEW DISK    "},
      {"ELEVENCHARSX", "            ", TypedLabelVerdict::kTaken, "ELEVENCHARS "},
      {"", "            ", TypedLabelVerdict::kBlank, "            "},
      {"   ", "OLD         ", TypedLabelVerdict::kBlank, "            "},
      {"A*B", "            ", TypedLabelVerdict::kBadCharacter, "A*B         "},
      {"DISK.1", "            ", TypedLabelVerdict::kBadCharacter, "DISK.1      "},
      {"TAB\tX", "            ", TypedLabelVerdict::kBadCharacter, "TAB\tX       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const TypedLabel typed = JudgeTypedLabel(c.typed, c.as_read);
    EXPECT_EQ(static_cast<int>(c.verdict), static_cast<int>(typed.verdict));
    EXPECT_EQ(c.label, typed.label);
  }
}

TEST(RelabelRecords, GivesExactlyTheOldLabelsRecordsTheNewOne) {
  Catalogue index;
  LoadTable(index, 10,
            {FileRecord("OLD", "", "A", "TXT"), FileRecord("OLDER", "", "B", "TXT"),
             ControlRecord("OLD")});
  EXPECT_TRUE(RelabelRecords(index, "OLD         ", "NEW         "));
  EXPECT_EQ((std::vector<std::string>{"NEW||A.TXT", "OLDER||B.TXT", "NEW|~"}), Identities(index));
  EXPECT_FALSE(RelabelRecords(index, "GONE        ", "NEW         "));
  // A blank old label names no volume.
  EXPECT_FALSE(RelabelRecords(index, "            ", "NEW         "));
}

}  // namespace
}  // namespace qb::testing
