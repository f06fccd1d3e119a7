// The main menu over a new, empty index: the entries that need records are
// refused and the menu stays; ESC is the same as quitting the index.
#include "screens/main_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_codes.h"
#include "console/screen.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using testing::ProgramHarness;

bool SomeScreenShows(const testing::ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

// Keys from the start of the run to the main menu of a new index "T": the
// empty list offers " New Index. " first; the setup screen of the new index
// is left with ESC at once.
void ToMainMenuOfNewIndex(testing::ScriptedTerminal& t) {
  t.Keys({KeyEnter}).Type("t").Keys({KeyEnter, KeyEsc});
}

// Keys that leave the main menu and end the run from the index list.
void QuitIndexAndProgram(testing::ScriptedTerminal& t) { t.Keys({KeyEsc, KeyEsc}); }

TEST(MainMenu, RefusesEntriesThatNeedRecordsOnAnEmptyIndex) {
  struct Case {
    int downs;  // item = downs + 1
    const char* title;
  } cases[] = {
      {0, "[  S E A R C H / V I E W / E D I T ]"},
      {2, "    [  V O L U M E   L I S T  ]"},
      {4, "   [  R E M O V E   V O L U M E  ]"},
      {5, "          [  P R I N T  ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ProgramHarness h;
    h.terminal.RecordScreens(true);
    ToMainMenuOfNewIndex(h.terminal);
    for (int i = 0; i < c.downs; ++i) h.terminal.Keys({KeyDown});
    h.terminal.Keys({KeyEnter, KeyEnter});  // choose, then acknowledge the refusal
    QuitIndexAndProgram(h.terminal);
    EXPECT_EQ(0, h.Run());
    EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, "No Records on File to work with.."));
    EXPECT_TRUE(SomeScreenShows(h.terminal, 3, 22, c.title));
    EXPECT_EQ(0u, h.terminal.KeysLeft());
  }
}

TEST(MainMenu, ShowsItsFrameItemsAndStatusBox) {
  ProgramHarness h;
  h.terminal.RecordScreens(true);
  ToMainMenuOfNewIndex(h.terminal);
  QuitIndexAndProgram(h.terminal);
  EXPECT_EQ(0, h.Run());
  EXPECT_TRUE(SomeScreenShows(h.terminal, 4, 24, "     [  M A I N   M E N U  ]     "));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 8, 27, "     Search/View/Edit       "));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 15, 27, "      Quit This Index       "));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 6, 20, "Point to selection with "));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 23, 34, "[  File Status  ]"));
  // The harness leaves room for 1000 records: the limit computed at start-up.
  EXPECT_TRUE(SomeScreenShows(h.terminal, 24, 11,
                              "    0 Volumes       0 Files        0 Records     1000 Limit"));
}

TEST(MainMenu, EscQuitsTheIndexAndSavesTheNewFile) {
  ProgramHarness h;
  ToMainMenuOfNewIndex(h.terminal);
  QuitIndexAndProgram(h.terminal);
  EXPECT_EQ(0, h.Run());
  // A new index is always written when it is left: the header alone.
  EXPECT_EQ(128u, testing::ReadFile(h.Work() / "T.!21").size());
  // Nothing was printed: no print file is left behind.
  EXPECT_FALSE(std::filesystem::exists(h.Work() / "QUILLBOX.PRN"));
}

TEST(MainMenu, IgnoresKeysOtherThanEnterAndEsc) {
  ProgramHarness h;
  ToMainMenuOfNewIndex(h.terminal);
  h.terminal.Keys({'x', KeyF1, KeyPgDn});
  QuitIndexAndProgram(h.terminal);
  EXPECT_EQ(0, h.Run());
  EXPECT_EQ(0u, h.terminal.KeysLeft());
}

}  // namespace
}  // namespace qb
