// The built program as a terminal program among others: stopped with
// Ctrl-Z (or SIGTSTP) and brought back with fg, ended with Ctrl-C, a window
// too small for it and then large enough again, NO_COLOR, and the command
// interpreter getting every key typed to it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "support/program_harness.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexList = "Select Index File to Activate...";

// The whole pane once it has settled on a screen that shows the text.
std::string ScreenShowing(TmuxSession& session, std::string_view text) {
  EXPECT_TRUE(session.WaitFor(text));
  return session.Screen();
}

// Waits until the pane shows exactly the screen (a redraw is complete).
::testing::AssertionResult WaitForScreen(TmuxSession& session, const std::string& screen) {
  for (int look = 0; look < 1500; ++look) {
    if (session.Screen() == screen) return ::testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ::testing::AssertionFailure() << "the screen did not come back; expected:\n"
                                       << screen << "\nthe pane:\n"
                                       << session.Screen();
}

// Waits until the program is stopped (its state in /proc is "T").
::testing::AssertionResult WaitUntilStopped(TmuxSession& session) {
  const int pid = session.ProgramPid();
  for (int look = 0; look < 1500; ++look) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t after_name = stat.rfind(')');
    if (after_name != std::string::npos && stat.compare(after_name, 3, ") T") == 0) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ::testing::AssertionFailure() << "the program did not stop; the pane:\n"
                                       << session.Screen();
}

// Waits until the shell's prompt shows at least count times.
bool WaitForPrompts(TmuxSession& session, int count) {
  constexpr std::string_view kPrompt = "bash-ready> ";
  for (int look = 0; look < 1500; ++look) {
    const std::string screen = session.Screen();
    int seen = 0;
    for (std::size_t at = screen.find(kPrompt); at != std::string::npos;
         at = screen.find(kPrompt, at + 1)) {
      ++seen;
    }
    if (seen >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(Journey, StoppedAndBroughtBackWithFgRedrawsTheSameScreenAndTakesKeys) {
  enum class Stop { kCtrlZ, kSignal };
  for (Stop stop : {Stop::kCtrlZ, Stop::kSignal}) {
    SCOPED_TRACE(stop == Stop::kCtrlZ ? "Ctrl-Z" : "kill -TSTP");
    Start([](TmuxSession::Options& options) { options.job_control = true; });
    TmuxSession& session = Session();
    const std::string before = ScreenShowing(session, kIndexList);
    // The pane's modes while the shell waits at its prompt (its own).
    std::string shell_modes;
    const std::string program_modes = session.Modes();
    if (stop == Stop::kCtrlZ) {
      session.Press("C-z");
    } else {
      ASSERT_EQ(0, kill(session.ProgramPid(), SIGTSTP));
    }
    // The shell has its prompt, its own screen and its own modes back.
    ASSERT_TRUE(WaitUntilStopped(session));
    ASSERT_TRUE(WaitForPrompts(session, 2)) << "no prompt after the one the run was typed at";
    const TmuxSession::Cursor at_shell = session.ReadCursor();
    EXPECT_FALSE(at_shell.alternate_screen) << "the program's screen stayed";
    EXPECT_TRUE(at_shell.visible);
    shell_modes = session.Modes();
    EXPECT_NE(program_modes, shell_modes) << "the shell got the program's modes";

    session.Type("fg");
    session.Press("Enter");
    EXPECT_TRUE(WaitForScreen(session, before));
    EXPECT_EQ(program_modes, session.Modes()) << "the program's modes did not come back";
    // Keys work as before: no echo, decoded, answered.
    session.Press("Down");
    ASSERT_TRUE(session.WaitFor("Filename : ..Quit Pgm.."));
    session.Press("Enter");
    // Ended: the shell's prompt once more, in the modes it had before.
    ASSERT_TRUE(WaitForPrompts(session, 3));
    EXPECT_EQ(shell_modes, session.Modes());
    session.Type("echo status=$?");
    session.Press("Enter");
    EXPECT_TRUE(session.WaitFor("status=0"));
  }
}

TEST_F(Journey, CtrlCSavesTheChangedIndexWithoutTheEditUnderWayAndExits130) {
  enum class At { kMainMenu, kDescriptionEdit };
  for (At at : {At::kMainMenu, At::kDescriptionEdit}) {
    SCOPED_TRACE(at == At::kMainMenu ? "main menu" : "description edit");
    fs::remove_all(Work());
    fs::create_directories(Work());
    fs::remove_all(DriveB() / ".quillbox-label");
    CatalogueSampleVolumes();
    if (at == At::kDescriptionEdit) {
      MainMenu(1);
      Search(3, "");
      See("[ENTER] to Edit description of top item");
      Press({"Enter"});
      SeeOnRow(5, std::string(80, '_'));
      Type("Typed but never stored");
    }
    ASSERT_TRUE(Ok());
    Session().Press("C-c");
    TmuxSession::Ending ending;
    ASSERT_TRUE(Session().WaitForEnd(ending));
    EXPECT_EQ(130, ending.status);
    EXPECT_TRUE(ending.modes_restored);
    EXPECT_FALSE(Session().ReadCursor().alternate_screen);
    const std::string index = ReadFile(Work() / "CAT.!21");
    EXPECT_EQ(16u * 128u, index.size()) << "a header, 13 files and 2 volumes";
    EXPECT_EQ(std::string::npos, index.find("Typed but never stored"));
  }
}

TEST_F(Journey, AWindowTooSmallWaitsForTheUserAndTheScreenComesBackWhole) {
  // At start: the notice instead of the screen, then the screen as a start
  // at 80 x 25 shows it.
  PutSampleVolumes();
  Start([](TmuxSession::Options& options) { options.rows = 23; });
  See("needs 80 x 25, this window is 80 x 23: enlarge it, or ESC to quit");
  Session().Press("Enter");  // not passed on: the notice stays
  Session().Resize(80, 25);
  See(kIndexList);
  const std::string grown = Session().Screen();
  Session().Press("Escape");
  TmuxSession::Ending ending;
  ASSERT_TRUE(Session().WaitForEnd(ending));
  Start();
  EXPECT_EQ(ScreenShowing(Session(), kIndexList), grown);
  Session().Press("Escape");
  ASSERT_TRUE(Session().WaitForEnd(ending));

  // During a browse: narrower and lower, then back to the same screen.
  CatalogueSampleVolumes();
  MainMenu(1);
  Search(3, "");
  SeeOnRow(9, " DISK001");
  const std::string browse = Session().Screen();
  Session().Resize(70, 25);
  See("needs 80 x 25, this window is 70 x 25");
  Session().Resize(80, 20);
  See("needs 80 x 25, this window is 80 x 20");
  Session().Resize(80, 25);
  EXPECT_TRUE(WaitForScreen(Session(), browse));
  Press({"Escape"});
  QuitIndex();
  QuitProgram();
}

// The pane without its first row.
std::string BelowTitleRow(const std::string& screen) {
  return screen.substr(screen.find('\n') + 1);
}

// At 80 x 24 every row but the title row shows, each one row up, and the
// title row's text is the window's title; grown to 80 x 25 the screen is
// whole again. The index list, the main menu, the add screen and the
// browse, at the start and while they show.
TEST_F(Journey, At80x24TheTitleRowIsTheWindowsTitle) {
  constexpr std::string_view kTitle = "Q U I L L B O X   2.11";
  PutSampleVolumes();
  Start([](TmuxSession::Options& options) { options.rows = 24; });
  const std::string short_list = ScreenShowing(Session(), kIndexList);
  EXPECT_EQ(kTitle, Session().Title());
  EXPECT_EQ(std::string::npos, short_list.find(kTitle));
  Session().Resize(80, 25);
  ASSERT_TRUE(Session().WaitFor(kTitle));
  EXPECT_EQ(short_list, BelowTitleRow(Session().Screen()));
  Press({"Escape"});
  TmuxSession::Ending ending;
  ASSERT_TRUE(Session().WaitForEnd(ending));
  EXPECT_EQ(0, ending.status);

  const auto shown_at_80x24 = [&](std::string_view what) {
    SCOPED_TRACE(what);
    const std::string full = Session().Screen();
    const TmuxSession::Cursor cursor = Session().ReadCursor();
    Session().Resize(80, 24);
    EXPECT_TRUE(WaitForScreen(Session(), BelowTitleRow(full)));
    EXPECT_EQ(kTitle, Session().Title());
    const TmuxSession::Cursor moved = Session().ReadCursor();
    EXPECT_EQ(cursor.row - 1, moved.row);
    EXPECT_EQ(cursor.col, moved.col);
    Session().Resize(80, 25);
    EXPECT_TRUE(WaitForScreen(Session(), full));
  };
  CatalogueSampleVolumes();
  shown_at_80x24("main menu");
  StartAdding("n");
  SeeOnRow(10, "Place disk in drive");
  shown_at_80x24("add screen");
  StopAdding(10);
  MainMenu(1);
  Search(3, "");
  SeeOnRow(9, " DISK001");
  shown_at_80x24("browse");
  // Keys work at 80 x 24: the browse scrolls and goes back.
  Session().Resize(80, 24);
  Press({"Down"});
  SeeOnRow(8, " DISK001     DOCS       ");
  Press({"Escape"});
  QuitIndex();
  QuitProgram();
}

TEST_F(Journey, EscAtTheSmallWindowNoticeEndsTheRunInOrder) {
  CatalogueSampleVolumes();
  Session().Resize(80, 22);
  See("this window is 80 x 22: enlarge it, or ESC to quit");
  Press({"Escape"});
  TmuxSession::Ending ending;
  ASSERT_TRUE(Session().WaitForEnd(ending));
  EXPECT_EQ(0, ending.status);
  EXPECT_TRUE(ending.modes_restored);
  EXPECT_EQ(16u * 128u, ReadFile(Work() / "CAT.!21").size()) << "the changed index was not saved";
}

// True when a row captured with its styles sets a colour: SGR 30-37, 40-47,
// 90-97, 100-107 or 38/48 (256 colours).
bool SetsColour(const std::string& styled) {
  static const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (std::sregex_iterator it(styled.begin(), styled.end(), sgr), end; it != end; ++it) {
    std::string params = (*it)[1];
    std::size_t at = 0;
    while (at <= params.size()) {
      const std::size_t next = std::min(params.find(';', at), params.size());
      const std::string p = params.substr(at, next - at);
      at = next + 1;
      if (p.empty()) continue;
      const int n = std::stoi(p);
      if ((n >= 30 && n <= 38) || (n >= 40 && n <= 48) || (n >= 90 && n <= 97) ||
          (n >= 100 && n <= 107)) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(Journey, NoColourDrawsNoColourUnlessAColourSchemeIsAsked) {
  struct Case {
    std::string no_colour;  // "" for not set
    std::vector<std::string> args;
    bool colour;
  } cases[] = {
      {"", {}, true},
      {"1", {}, false},
      {"1", {"/D"}, false},
      {"1", {"/1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NO_COLOR=" + c.no_colour + (c.args.empty() ? "" : " " + c.args[0]));
    Start(
        [&](TmuxSession::Options& options) {
          if (!c.no_colour.empty()) options.environment.emplace_back("NO_COLOR", c.no_colour);
        },
        c.args);
    See(kIndexList);
    bool coloured = false;
    for (int row = 1; row <= 25; ++row) coloured = coloured || SetsColour(Session().StyledRow(row));
    EXPECT_EQ(c.colour, coloured);
    // Without colour the title still stands out, reversed.
    if (!c.colour) {
      EXPECT_NE(Session().StyledRow(1).find("\x1b[7m"), std::string::npos);
    }
    Session().Press("Escape");
    TmuxSession::Ending ending;
    ASSERT_TRUE(Session().WaitForEnd(ending));
  }
}

TEST_F(Journey, TheCommandInterpreterGetsEveryKeyTypedToIt) {
  Start([](TmuxSession::Options& options) {
    options.environment.emplace_back("COMSPEC", "/bin/sh");
    options.environment.emplace_back("PS1", "dos> ");
  });
  CreateIndex("cat");
  Press({"Escape"});
  MainMenu(7);
  See("Hit [ENTER] for DOS");
  // Typed at once, before the interpreter is even running.
  Press({"Enter"});
  Type("echo every-$((40+2))");
  Press({"Enter"});
  See("every-42");
  Type("exit");
  Press({"Enter"});
  See("[  M A I N   M E N U  ]");
  QuitIndex();
  QuitProgram();
}

}  // namespace
}  // namespace qb::testing
