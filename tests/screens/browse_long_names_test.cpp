// The browse's long-name view (F2): the host path below the volume's
// source in place of the 8.3 columns, the 8.3 path where no host name is
// known, the whole host path of the top line on the bottom row; the same
// key back to today's screen; and a description edit that is told of a
// typed character the code page lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "screens/browse_fixture.h"
#include "screens/browse_screen.h"
#include "screens/session.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::FileRecord;
using testing::LoadTable;
using testing::ProgramHarness;

constexpr const char* kSource = "/media/stick";

// Row of the screen as UTF-8, trailing blanks dropped.
std::string Row(const Screen& s, int row) {
  const std::string dump = s.Dump();
  std::size_t from = 0;
  for (int r = 1; r < row; ++r) from = dump.find('\n', from) + 1;
  std::string text = dump.substr(from, dump.find('\n', from) - from);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Forty photos IMG_001.jpg ... of one volume, each with its host name but
// the last, which was read before host names were kept.
void LoadPhotos(Session& p) {
  std::vector<Record> records;
  for (int i = 1; i <= 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "IMG_%03d", i);
    records.push_back(FileRecord("STICK", i == 40 ? "IMG_~40" : "IMG_2~" + std::to_string(i), "JPG",
                                 "", "PHOTOS~1\\CAF__~1"));
    if (i < 40) {
      p.index.HostNames.Set(i, kSource, std::string(kSource) + "/Photos/Café/" + name + ".jpg");
    }
  }
  records.push_back(testing::ControlRecord("STICK"));
  LoadTable(p, records);
}

TEST(BrowseLongNames, F2ShowsTheHostPathsAndSwitchesBackToTodaysScreen) {
  ProgramHarness plain;
  Session& today = plain.Build();
  LoadPhotos(today);
  plain.terminal.Keys({KeyEsc});
  RunBrowse(today, 1);

  ProgramHarness h;
  Session& p = h.Build();
  LoadPhotos(p);
  h.terminal.RecordScreens(true);
  h.terminal.Keys({KeyF2, KeyF2, KeyEsc});
  RunBrowse(p, 1);

  // The long view, as the first F2 left it.
  const Screen& view = h.terminal.Screens().at(1);
  EXPECT_EQ("                     [ENTER] to Edit description of top item   [F2]=Columns",
            Row(view, 4));
  EXPECT_EQ(" Volume      Name below the volume's source                     Description",
            Row(view, 8));
  EXPECT_EQ(" STICK       /Photos/Café/IMG_001.jpg", Row(view, 9));
  EXPECT_EQ("/media/stick/Photos/Café/IMG_001.jpg", Row(view, 25));
  // Back: the very screen of a browse where F2 was never pressed.
  EXPECT_TRUE(h.terminal.Shown() == plain.terminal.Shown()) << h.terminal.Shown().Dump();
  EXPECT_FALSE(p.index.IndexChanged);
}

TEST(BrowseLongNames, TheViewSurvivesPagingPanningAndEditing) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadPhotos(p);
  h.terminal.Keys({KeyF2, KeyPgDn});
  h.terminal.Keys({KeyEnter});
  h.terminal.Type("Beach");
  h.terminal.Keys({KeyEnter, KeyHome, KeyCtrlEnd});
  h.terminal.Keys({KeyEsc});
  h.terminal.RecordScreens(true);
  RunBrowse(p, 1);

  const std::vector<Screen>& screens = h.terminal.Screens();
  // PgDn: record 16 on top, the long view still on.
  EXPECT_EQ(" STICK       /Photos/Café/IMG_016.jpg", Row(screens.at(2), 9));
  EXPECT_EQ("/media/stick/Photos/Café/IMG_016.jpg", Row(screens.at(2), 25));
  // The edit stored the description; Home pans back to the long names.
  EXPECT_EQ("Beach", ReadField(p.index.At(16), fields::Description).substr(0, 5));
  const Screen& panned_home = screens.at(screens.size() - 2);
  EXPECT_EQ(" STICK       /Photos/Café/IMG_016.jpg                           Beach",
            Row(panned_home, 9));
  // Ctrl-End: the last record has no host name and shows its 8.3 path.
  const Screen& last = h.terminal.Shown();
  EXPECT_EQ(" STICK       PHOTOS~1\\CAF__~1\\IMG_~40.JPG", Row(last, 24));
  EXPECT_EQ(" STICK       /Photos/Café/IMG_025.jpg", Row(last, 9));
}

TEST(BrowseLongNames, ACharacterTheCodePageLacksIsRefusedWithAMessage) {
  ProgramHarness h;
  Session& p = h.Build();
  LoadPhotos(p);
  // The refused character comes while the edit runs; one outside it is
  // dropped without a word, as before.
  h.terminal.Keys({KeyRefusedCharacter, KeyEnter});
  h.terminal.Type("5");
  h.terminal.Keys({KeyRefusedCharacter});
  h.terminal.Type(" each");
  h.terminal.Keys({KeyEnter, KeyEsc});
  h.terminal.RecordScreens(true);
  RunBrowse(p, 1);

  EXPECT_EQ("5 each", ReadField(p.index.At(1), fields::Description).substr(0, 6));
  bool told = false;
  for (const Screen& s : h.terminal.Screens()) {
    if (Row(s, 25) == "         That character is not in code page 437") told = true;
  }
  EXPECT_TRUE(told);
  EXPECT_EQ(1, h.terminal.beeps());
  // The message goes with the edit.
  EXPECT_EQ("", Row(h.terminal.Shown(), 25));
}

}  // namespace
}  // namespace qb
