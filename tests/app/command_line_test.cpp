/*
 * Checks, on plain argument vectors, how a command line becomes an action, a start-up tail, drive
 * mappings and exclude patterns, or a refusal with a message. The table-driven tests compare whole
 * results row by row, with mappings flattened to text by a shared helper. One test goes further
 * and feeds the parsed patterns into a harness session to see their effect on directory listings.
 * The rest cover the merging of drive settings with drive options, and the fixed help and version
 * texts.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "screens/session.h"
#include "support/program_harness.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using Action = CommandLine::Action;

// Keeps the order and letter case of the mappings, so a comparison also catches a wrong order or a
// letter left in lower case. No mappings give an empty string.
std::string Drives(const std::vector<DriveMapping>& drives) {
  std::string text;
  for (const DriveMapping& d : drives) text += std::string(1, d.letter) + "=" + d.path + ";";
  return text;
}

TEST(ParseCommandLine, OptionsAndTheStartUpTail) {
  // clang-format off
  struct Case {
    std::vector<std::string> args;
    Action action;
    // The arguments that are not options, joined by single blanks: /1 and /D with two drive
    // options around them give "/1 /D". After "--" even --drive and --help land here as plain
    // words.
    std::string tail;
    // In command-line order, not sorted by letter: B given before A stays first. A lower-case b
    // comes out as B.
    std::string drives;
  } cases[] = {
      {{}, Action::kRun, "", ""},
      {{"/m"}, Action::kRun, "/m", ""},
      // The path's letters are the option's value, not start-up letters.
      {{"--drive", "A=/media/disk", "/m"}, Action::kRun, "/m", "A=/media/disk;"},
      {{"/1", "--drive=B=/mnt/b", "/D", "--drive", "A=/a"}, Action::kRun, "/1 /D",
       "B=/mnt/b;A=/a;"},
      {{"--drive", "b=/x", "word"}, Action::kRun, "word", "B=/x;"},
      {{"--", "--drive", "--help"}, Action::kRun, "--drive --help", ""},
      {{"--help"}, Action::kHelp, "", ""},
      {{"-h", "/m"}, Action::kHelp, "/m", ""},
      {{"-V"}, Action::kVersion, "", ""},
      {{"--", "-x"}, Action::kRun, "-x", ""},
      {{"--version", "/m"}, Action::kVersion, "/m", ""},
      {{"--version", "--help"}, Action::kHelp, "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(c.action, line.action);
    EXPECT_EQ(c.tail, line.tail);
    EXPECT_EQ(c.drives, Drives(line.drives));
  }
}

// A bad argument wins over --help, as the row with the mapping "=" shows. A bare word in first
// place must be a known command, while the table above lets "word" after a drive option through to
// the tail.
TEST(ParseCommandLine, RefusesWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    // Only a part of the message, so a row need not repeat the full text. For --colour=red the
    // message names the option without its value.
    std::string says;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x", "/m"}, "unknown option -x"},
      // Only -h and -V stand alone; -v is not --version.
      {{"-v"}, "unknown option -v"},
      {{"-hV"}, "unknown option -hV"},
      {{"-"}, "unknown option -"},
      {{"/m", "--colour=red"}, "unknown option --colour"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--drive"}, "--drive needs a value"},
      {{"--drive", "nonsense"}, "malformed drive mapping \"nonsense\""},
      {{"--drive=A"}, "malformed drive mapping \"A\""},
      {{"--help", "--drive", "="}, "malformed drive mapping \"=\""},
      {{"--exclude"}, "--exclude needs a pattern"},
      {{"--exclude="}, "an empty --exclude pattern"},
      {{"fnd", "x"},
       "quillbox: no command 'fnd' (find, list, export, add, dups, unique, verify, dat, plan, "
       "help"},
      {{"DISKS"}, "no command 'DISKS'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(Action::kRefuse, line.action);
    EXPECT_NE(std::string::npos, line.message.find(c.says)) << line.message;
    EXPECT_EQ(std::string::npos, line.message.find('\n'));
  }
}

// --exclude patterns reach every reading of the run; the DOS layer leaves
// the names out of its listings.
TEST(ParseCommandLine, ExcludePatternsLeaveNamesOutOfTheRun) {
  // Both spellings of the option are used, with /m between them, to show that a pattern's value
  // never slips into the tail.
  const CommandLine line = ParseCommandLine({"--exclude", ".git", "/m", "--exclude=node_*"});
  EXPECT_EQ(Action::kRun, line.action);
  EXPECT_EQ("/m", line.tail);
  EXPECT_EQ((std::vector<std::string>{".git", "node_*"}), line.excludes);

  qb::testing::ProgramHarness h;
  h.options.excludes = line.excludes;
  qb::testing::WriteFile(h.DriveA() / "KEEP.TXT", "k");
  qb::testing::WriteFile(h.DriveA() / "node_modules" / "X.JS", "x");
  qb::testing::WriteFile(h.DriveA() / ".git" / "HEAD", "x");
  Session& p = h.Build();
  p.dos.ChangeDrive("A");
  // Names are padded with blanks to 12 characters, hence the four after KEEP.TXT.
  EXPECT_EQ(std::vector<std::string>{"KEEP.TXT    "}, p.dos.ListFileNames("*.*"));
  // Both directories match a pattern, .git literally and node_modules through the wildcard, so
  // none is left to count.
  EXPECT_EQ(0, p.dos.CountSubdirectories("*.*"));
}

// An option replaces everything the first argument says for its letter, and letters without an
// option keep their mapping.
TEST(CombineDrives, OptionsWinPerLetter) {
  const std::vector<DriveMapping> options = {{'B', "/opt/b"}, {'C', "/opt/c"}};
  EXPECT_EQ("A=/env/a;B=/opt/b;C=/opt/c;", Drives(*CombineDrives("A=/env/a;B=/env/b", options)));
  EXPECT_EQ("B=/opt/b;C=/opt/c;", Drives(*CombineDrives("", options)));
  EXPECT_EQ("A=/env/a;", Drives(*CombineDrives("A=/env/a", {})));
  // One malformed entry fails the whole combination; the good A mapping before it is not kept.
  EXPECT_FALSE(CombineDrives("A=/env/a;rubbish", options).has_value());
  // A letter given again stacks its disks, in order; options still win.
  EXPECT_EQ("A=/1.img;A=/2.img;B=/opt/b;C=/opt/c;",
            Drives(*CombineDrives("A=/1.img;A=/2.img;B=/env/b;B=/env/c", options)));
  // Options stack too, and 'a' counts as the same letter as 'A': both disks stay in order and
  // /env/a is dropped.
  EXPECT_EQ("A=/x;A=/y;", Drives(*CombineDrives("A=/env/a", {{'A', "/x"}, {'a', "/y"}})));
}

TEST(HelpText, NamesTheOptionsDrivesAndSettings) {
  const std::string help = HelpText();
  for (const char* word :
       {"--drive L=PATH", "-h, --help", "-V, --version", "QUILLBOX_DRIVES", "QUILLBOX_PRINTER",
        "PCNAME", "COMSPEC", "SHELL", "NO_COLOR", "A:", "/M", "/1", "/2", "/D"}) {
    EXPECT_NE(std::string::npos, help.find(word)) << word;
  }
  // Compared exactly, unlike the help text, so a change of version number has to be made here as
  // well.
  EXPECT_EQ("QUILLBOX 2.11", VersionText());
}

}  // namespace
}  // namespace qb
