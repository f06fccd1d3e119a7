// The built program on a real terminal: its command line, the title screen, and the terminal left as it was found
// at a normal end (signal_test.cpp ends it from outside).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "support/program_harness.h"
#include "terminal/tmux_session.h"

namespace qb::testing {
namespace {

// The spaces at both ends are part of what is matched, 24 characters in all.
constexpr std::string_view kTitle = " Q U I L L B O X   2.11 ";

TEST(TerminalSmoke, CommandLineWithoutATerminal) {
  struct Case {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"--help", 0, "--drive L=PATH"},
      {"-h", 0, "--drive L=PATH"},
      {"--version", 0, "QUILLBOX 2.11\n"},
      {"-V", 0, "QUILLBOX 2.11\n"},
      {"--bogus", 2, "unknown option --bogus"},
      {"-x /m", 2, "unknown option -x"},
      {"--drive nonsense", 2, "malformed drive mapping"},
      // Not a terminal: refused before anything is drawn.
      {"/m < /dev/null", 1, "needs a terminal"},
  };
  // A failing row does not stop the loop, since the checks are all EXPECT; the trace names the
  // arguments that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string output;
    // Only the program's path is quoted. The shell splits the arguments, so "-x /m" arrives as
    // two, and "< /dev/null" is a redirection the program never sees as an argument.
    EXPECT_EQ(c.status, RunCommand(ShellQuote(QUILLBOX_BINARY) + " " + c.args, &output)) << output;
    EXPECT_NE(std::string::npos, output.find(c.says)) << output;
    // A refusal must be exactly one line, ended by a newline: a usage text printed after the
    // message would fail here.
    if (c.status != 0) {
      EXPECT_EQ(1, std::count(output.begin(), output.end(), '\n')) << output;
    }
  }
}

class TerminalRun : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running, so no session is started without tmux.
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (const char* drive : {"a", "b", "work"})
      std::filesystem::create_directories(dir_.path() / drive);
  }
  TmuxSession::Options Options() const {
    TmuxSession::Options options;
    options.directory = (dir_.path() / "work").string();
    options.environment = {{"QUILLBOX_DRIVES", ""},
                           {"QUILLBOX_PRINTER", (dir_.path() / "printer.out").string()}};
    return options;
  }
  // D: is the folder the session also starts in.
  std::vector<std::string> Args() const {
    return {"--drive", "A=" + (dir_.path() / "a").string(),
            "--drive", "B=" + (dir_.path() / "b").string(),
            "--drive", "D=" + (dir_.path() / "work").string()};
  }
  // Call it after WaitForEnd has filled in the ending: the cursor is read from the terminal that
  // outlives the program.
  static void ExpectRestored(TmuxSession& session, const TmuxSession::Ending& ending) {
    EXPECT_TRUE(ending.modes_restored) << "the terminal modes were left changed";
    const TmuxSession::Cursor cursor = session.ReadCursor();
    EXPECT_FALSE(cursor.alternate_screen) << "still on the program's screen";
    EXPECT_TRUE(cursor.visible) << "the cursor is still hidden";
  }
  TempDir dir_;
};

TEST_F(TerminalRun, ShowsTheTitleAndEndsOnEsc) {
  TmuxSession session(Args(), Options());
  ASSERT_TRUE(session.WaitFor(kTitle));
  // WaitFor accepts the title wherever it appears; this pins it to offset 27 of the top row, so it
  // takes up offsets 27 to 50.
  EXPECT_EQ(std::string(kTitle), session.Row(1).substr(27, kTitle.size()));
  // Escape is sent only once the prompt shows, not as soon as the title does.
  ASSERT_TRUE(session.WaitFor("Select Index File to Activate..."));
  session.Press("Escape");
  TmuxSession::Ending ending;
  ASSERT_TRUE(session.WaitForEnd(ending));
  EXPECT_EQ(0, ending.status);
  ExpectRestored(session, ending);
}

}  // namespace
}  // namespace qb::testing
