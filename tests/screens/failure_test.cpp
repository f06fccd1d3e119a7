#include "screens/failure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "report/print_channel.h"
#include "screens/printing.h"
#include "screens/run_ended.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

constexpr std::string_view kProgramEnding = "       ..........Program ending..........";

// A program as start-up leaves it: the start drive and directory
// remembered, the print file open.
Session& Started(testing::ProgramHarness& h) {
  Session& p = h.Build();
  p.app.StartDrive = static_cast<char>(p.dos.GetCurrentDrive());
  p.app.StartDirectory = p.dos.GetCurrentDirectory("");
  OpenPrintFile(p.dos, p.print);
  return p;
}

// Runs the function and returns the exit code of the RunEnded it throws.
template <typename F>
int EndsTheRun(F&& f) {
  try {
    f();
  } catch (const RunEnded& end) {
    return end.exit_code;
  }
  ADD_FAILURE() << "the run did not end";
  return -1;
}

// The screen the user saw while "Program ending" waited for a key.
const Screen* ReportScreen(const testing::ScriptedTerminal& terminal) {
  for (const Screen& s : terminal.Screens()) {
    if (s.Text(25, 10, static_cast<int>(kProgramEnding.size())) == kProgramEnding) return &s;
  }
  return nullptr;
}

TEST(FailureReport, LineNamesThePlaceAndTheDosError) {
  struct Case {
    int place;
    const char* bad_drive;  // provokes the DOS error; nullptr for none
    const char* want;
  } cases[] = {
      // Nothing failed yet: place 0 and error 0 ("Undefined error").
      {0, nullptr, " [Program Loc  0]    DOS error: Undefined error "},
      // A long error text is cut at 48 characters.
      {14, "Q", " [Program Loc  14]    DOS error: Invalid drive s"},
      {3, "", " [Program Loc  3]    DOS error: Invalid paramete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    testing::ProgramHarness h;
    Session& p = Started(h);
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter});
    if (c.bad_drive != nullptr) p.dos.ChangeDrive(c.bad_drive);
    EXPECT_EQ(0, EndsTheRun([&] { ReportFailure(p, c.place); }));

    const Screen* shown = ReportScreen(h.terminal);
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(c.want, shown->Text(24, 10, 48));
    EXPECT_EQ(' ', shown->At(24, 58).ch);  // nothing past the 48 characters
    EXPECT_EQ(p.console.colours.message, shown->At(24, 10).attr);
    EXPECT_EQ(p.console.colours.message, shown->At(24, 57).attr);
    EXPECT_EQ(std::string(kProgramEnding) + std::string(48 - kProgramEnding.size(), ' '),
              p.console.MessageLine);
  }
}

TEST(FailureReport, OnlyEnterEscAndPgDnEndTheWait) {
  struct Case {
    std::initializer_list<KeyCode> keys;
    int beeps;
  } cases[] = {
      {{KeyEnter}, 1},
      {{KeyEsc}, 1},
      {{KeyPgDn}, 1},
      {{'x', KeyF1, ' ', KeyPgDn}, 4},  // the message beeps, then each wrong key
  };
  for (const Case& c : cases) {
    testing::ProgramHarness h;
    Session& p = Started(h);
    h.terminal.Keys(c.keys);
    EXPECT_EQ(0, EndsTheRun([&] { ReportFailure(p, 0); }));
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_EQ(c.beeps, h.terminal.beeps());
  }
}

TEST(EndRun, ReturnsToTheStartDriveAndDirectory) {
  testing::ProgramHarness h;
  std::filesystem::create_directories(h.Work() / "SUB");
  Session& p = Started(h);
  p.app.StartDirectory = "\\SUB";
  // The run has wandered off to another drive.
  std::filesystem::create_directories(h.DriveA() / "DATA");
  p.dos.ChangeDrive("A");
  p.dos.ChangeDirectory("\\DATA");

  EXPECT_EQ(0, EndsTheRun([&] { EndRun(p); }));
  EXPECT_EQ(p.app.StartDrive, p.dos.GetCurrentDrive());
  EXPECT_EQ("\\SUB", p.dos.GetCurrentDirectory(""));
  // Nothing was printed: no print file is left behind.
  EXPECT_FALSE(std::filesystem::exists(h.Work() / std::string(kPrintFileName)));
  const Screen& shown = h.terminal.Shown();
  EXPECT_EQ(24, shown.cursor_row);
  EXPECT_EQ(1, shown.cursor_col);
  EXPECT_FALSE(shown.cursor_shape.Hidden());
}

}  // namespace
}  // namespace qb
