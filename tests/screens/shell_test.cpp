/*
 * Checks the trip out to a command interpreter and back, with scripted keys in place of a user and
 * trivial programs in place of a real shell. Each test fills in the harness options, builds a
 * session through WithIndex, queues one key for the prompt and then calls ShellToDos. Shown()
 * gives the screen as it stood at the prompt, while the session's own console holds the screen
 * rebuilt after the interpreter ended.
 */
#include "screens/shell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "screens/title_line.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// A program with an index active, as the main menu calls the shell.
Session& WithIndex(testing::ProgramHarness& h) {
  Session& p = h.Build();
  p.index.IndexFileName = "ARCHIVE.!21 ";
  p.index.RecordTable.assign(11, Record{});
  p.index.RecordsInUse = 1;
  // Starts out true so that a shell trip which cleared the flag would be caught at the end.
  p.index.IndexChanged = true;
  StoreField(p.index.At(1), fields::Description, "typed before the shell");
  return p;
}

TEST(Shell, ComesBackToTheTitleAndTheActiveFile) {
  // Either key starts the interpreter: Esc does not cancel here, and both rounds expect exactly
  // one suspend of the terminal.
  for (KeyCode key : {KeyEnter, KeyEsc}) {
    SCOPED_TRACE(key);
    testing::ProgramHarness h;
    h.options.environment["COMSPEC"] = "/bin/true";
    h.options.free_memory = 412000;
    Session& p = WithIndex(h);
    // A copy taken before the call, so that a change made to the record in place shows up in the
    // later comparison.
    const Record before = p.index.At(1);
    h.terminal.Keys({key});
    ShellToDos(p);

    // What the user saw before the interpreter started.
    const Screen& asked = h.terminal.Shown();
    EXPECT_EQ("Enter EXIT to return........", asked.Text(2, 2, 28));
    EXPECT_EQ("There will be only about 399 K of Memory available to operate with....",
              asked.Text(3, 2, 70));
    EXPECT_EQ("Hit [ENTER] for DOS", asked.Text(5, 8, 19));
    EXPECT_EQ(p.console.colours.highlight, asked.At(3, 2).attr);
    EXPECT_FALSE(asked.cursor_shape.Hidden());
    EXPECT_EQ(1, h.terminal.suspends());
    EXPECT_EQ(key, p.console.LastKey);

    // The screen after it: rows 1 and 2 rebuilt, everything else blank.
    const Screen& s = p.console.screen;
    const int title_col = 40 - static_cast<int>(kTitleText.size()) / 2;
    EXPECT_EQ(kTitleText, s.Text(1, title_col, static_cast<int>(kTitleText.size())));
    EXPECT_EQ(p.console.colours.title, s.At(1, title_col).attr);
    EXPECT_EQ("Active File -->", s.Text(2, 27, 15));
    EXPECT_EQ(p.console.colours.normal, s.At(2, 27).attr);
    EXPECT_EQ("ARCHIVE.!21 ", s.Text(2, 43, 12));
    EXPECT_EQ(p.console.colours.highlight, s.At(2, 43).attr);
    // Row 3 held the memory message at the prompt, so blanks here show that the prompt was wiped.
    EXPECT_EQ(std::string(80, ' '), s.RowText(3));
    EXPECT_TRUE(s.cursor_shape.Hidden());

    // The index in memory is as it was.
    EXPECT_EQ(before, p.index.At(1));
    EXPECT_TRUE(p.index.IndexChanged);
  }
}

// The figure is right-aligned in four columns, sign included. 20,000,000,000 bytes is 19,531,250
// K, too wide for that, so it appears in millions of K, cut down to 19M.
TEST(Shell, FreeMemoryFigureInFourPositions) {
  struct Case {
    std::uint64_t free;
    const char* figure;
  } cases[] = {
      {412000, " 399"},
      {3000, "   0"},
      {1000, "  -1"},            // shown as computed
      {20'000'000'000, " 19M"},  // a host's memory is scaled to fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    testing::ProgramHarness h;
    h.options.environment["COMSPEC"] = "/bin/true";
    h.options.free_memory = c.free;
    Session& p = WithIndex(h);
    h.terminal.Keys({KeyEnter});
    ShellToDos(p);
    // The wording before the figure has no blank at its end because the figure brings its own
    // padding: 24 + 4 + 5 = 33 columns are compared.
    const std::string want = std::string("There will be only about") + c.figure + " K of";
    EXPECT_EQ(want, h.terminal.Text(3, 2, static_cast<int>(want.size())));
  }
}

// Writes an interpreter that leaves a file named after itself and ends.
fs::path Interpreter(const fs::path& dir, const std::string& name) {
  const fs::path path = dir / name;
  // $0 is the path the script was started by, so "comspec" started by its full path leaves
  // comspec.ran beside itself.
  testing::WriteFile(path, "#!/bin/sh\n: > \"$0.ran\"\n");
  // Without the execute bit the script could not be started as a program.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

TEST(Shell, RunsComspecElseShell) {
  struct Case {
    const char* name;
    bool comspec, empty_comspec, shell;
    const char* want;  // which interpreter ran
  } cases[] = {
      {"both set", true, false, true, "comspec"},
      {"only SHELL", false, false, true, "shell"},
      {"COMSPEC empty", false, true, true, "shell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramHarness h;
    const fs::path comspec = Interpreter(h.Work(), "comspec");
    const fs::path shell = Interpreter(h.Work(), "shell");
    if (c.comspec) h.options.environment["COMSPEC"] = comspec.string();
    if (c.empty_comspec) h.options.environment["COMSPEC"] = "";
    if (c.shell) h.options.environment["SHELL"] = shell.string();
    Session& p = WithIndex(h);
    h.terminal.Keys({KeyEnter});
    ShellToDos(p);
    EXPECT_TRUE(fs::exists(h.Work() / (std::string(c.want) + ".ran")));
    // The two results add up to the number of interpreters that ran, so 1 rules out that the
    // second was started as well.
    EXPECT_EQ(1, fs::exists(h.Work() / "comspec.ran") + fs::exists(h.Work() / "shell.ran"));
  }
}

// Only the prompt's key is queued. A failed start gives no beep, and rows 1 and 2 come back as
// after a normal return.
TEST(Shell, InterpreterThatCannotStartIsNotReported) {
  testing::ProgramHarness h;
  h.options.environment["COMSPEC"] = (h.Work() / "no-such-shell").string();
  Session& p = WithIndex(h);
  h.terminal.Keys({KeyEnter});
  ShellToDos(p);
  EXPECT_EQ(0, h.terminal.beeps());
  EXPECT_EQ("Active File -->", p.console.screen.Text(2, 27, 15));
  EXPECT_EQ("ARCHIVE.!21 ", p.console.screen.Text(2, 43, 12));
}

}  // namespace
}  // namespace qb
