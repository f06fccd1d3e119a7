#include "screens/remove_volumes.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "screens/session.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

// Three volumes in the standing order: their items are 2, 3 and 4.
Session& ThreeVolumes(ProgramHarness& h) {
  Session& p = h.Build();
  LoadTable(p, 50,
            {FileRecord("ALPHA", "", "A1", ""), FileRecord("BETA", "", "B1", ""),
             FileRecord("BETA", "", "B2", ""), FileRecord("GAMMA", "", "G1", ""),
             ControlRecord("ALPHA"), ControlRecord("BETA"), ControlRecord("GAMMA")});
  p.console.LastKey = KeyEnter;
  return p;
}

// Item k of the list (11 rows per column from row 8, columns of 12 + 1
// from column 8).
std::string ItemText(const ScriptedTerminal& t, int k) {
  return t.Text(8 + (k - 1) % 11, 8 + (k - 1) / 11 * 13, 12);
}
Attr ItemAttr(const Session& p, const ScriptedTerminal& t, int k) {
  (void)p;
  return t.Shown().At(8 + (k - 1) % 11, 8 + (k - 1) / 11 * 13).attr;
}

TEST(RemoveVolumes, RemovesTwoVolumesInOneVisitWithOneMopUp) {
  ProgramHarness h;
  Session& p = ThreeVolumes(h);
  // Down to ALPHA (item 2), remove it; the highlight moves on to BETA;
  // Down to GAMMA, remove it; Esc leaves with one clean-up.
  h.terminal.Keys({KeyDown, KeyEnter, KeyDown, KeyEnter, KeyEsc});
  RemoveVolumes(p.console, p.index);

  const ScriptedTerminal& t = h.terminal;
  EXPECT_EQ(ItemText(t, 1), "..Finished..");
  EXPECT_EQ(ItemText(t, 2), std::string(12, ' '));
  EXPECT_EQ(ItemText(t, 3), "BETA        ");
  EXPECT_EQ(ItemText(t, 4), std::string(12, ' '));
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"BETA||B1.", "BETA||B2.", "BETA|~"}));
  EXPECT_EQ(p.index.VolumeCount, 1);
  EXPECT_EQ(p.index.FileRecordCount, 2);
  EXPECT_TRUE(p.index.IndexChanged);
  EXPECT_EQ(p.console.LastKey, KeyEsc);
}

TEST(RemoveVolumes, MovesTheHighlightByTheEndingKey) {
  struct Case {
    std::vector<KeyCode> keys;  // before the final Esc
    int highlighted;
  };
  const std::vector<Case> cases = {
      {{KeyPgDn}, 2},                     // any other key: the next item
      {{KeyPgDn, KeyPgUp}, 3},            // PgUp too
      {{KeyEnd}, 4},                      // the last item
      {{KeyEnd, KeyPgDn}, 4},             // held at the last item
      {{KeyEnd, KeyHome}, 1},             // the first item
      {{KeyDown, KeyDown, KeyEnter}, 4},  // after removing item 3
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    Session& p = ThreeVolumes(h);
    for (KeyCode k : c.keys) h.terminal.Keys({k});
    h.terminal.Keys({KeyEsc});
    RemoveVolumes(p.console, p.index);
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(ItemAttr(p, h.terminal, k) == p.console.colours.selection, k == c.highlighted)
          << "item " << k << " after " << c.keys.size() << " keys";
    }
  }
}

TEST(RemoveVolumes, EscOrFinishedLeavesTheIndexAlone) {
  for (std::vector<KeyCode> keys : {std::vector<KeyCode>{KeyEsc}, {KeyEnter}}) {
    ProgramHarness h;
    Session& p = ThreeVolumes(h);
    const auto before = p.index.RecordTable;
    for (KeyCode k : keys) h.terminal.Keys({k});
    RemoveVolumes(p.console, p.index);
    EXPECT_EQ(p.index.RecordTable, before);
    EXPECT_FALSE(p.index.IndexChanged);
    EXPECT_EQ(h.terminal.Text(25, 1, 20), "     [ENTER]-Remove ");
  }
}

// Enter twice on the same item, and a volume with a blank label (read from
// a hard disk without one): each is removed once, and only its records.
TEST(RemoveVolumes, RemovesAnItemOnceEvenWhenItsLabelIsBlank) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadTable(p, 20,
            {FileRecord("", ".. (root)", "HD", ""), FileRecord("ONE", "", "A", ""),
             ControlRecord(""), ControlRecord("ONE")});
  p.console.LastKey = KeyEnter;
  h.terminal.Keys({KeyDown, KeyEnter, KeyUp, KeyEnter, KeyEsc});
  RemoveVolumes(p.console, p.index);
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"ONE||A.", "ONE|~"}));
}

// An index past the volume limit still lists every volume.
TEST(RemoveVolumes, ListsMoreThanAHundredVolumes) {
  ProgramHarness h;
  Session& p = h.Build();
  std::vector<Record> records;
  for (int v = 0; v < 102; ++v) records.push_back(ControlRecord("V" + std::to_string(1000 + v)));
  LoadTable(p, 200, records);
  p.console.LastKey = KeyEnter;
  h.terminal.Keys({KeyEnd, KeyEnter, KeyEsc});
  RemoveVolumes(p.console, p.index);
  EXPECT_EQ(p.index.VolumeCount, 101);
  EXPECT_EQ(Field(p.index.At(101), fields::Volume), "V1100");
}

}  // namespace
}  // namespace qb::testing
