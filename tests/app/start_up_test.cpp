/*
 * Checks how a command tail becomes start-up flags, how those flags pick the four screen
 * attributes, and when NO_COLOR is honoured. Each test walks a table of tails and names the
 * failing one in its trace. The colour test feeds parsed flags straight into ColoursFor, so a
 * parsing mistake shows there too.
 */
#include "app/start_up.h"

#include <gtest/gtest.h>

#include "console/screen.h"

namespace qb {
namespace {

// Case does not matter, and one slash serves all that follows: "/m1" sets the same two flags as
// "/M /1".
TEST(StartUpOptions, LettersAfterTheFirstSlashCount) {
  struct Case {
    const char* tail;
    bool mono, first, second, d;
  } cases[] = {
      {"", false, false, false, false},
      {"/", false, false, false, false},
      {"M", false, false, false, false},  // no slash: nothing counts
      {"/2", false, false, true, false},
      {"/1/2", false, true, true, false},
      {"/m", true, false, false, false},
      {"/M2", true, false, true, false},
      {"/D", false, false, false, true},
      {"/XD", false, false, false, true},   // inside a word after the slash
      {"D /M", true, false, false, false},  // before the first slash: ignored
      {"/M /1", true, true, false, false},
      {"/m1", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const StartUpFlags f = ParseStartUpOptions(c.tail);
    EXPECT_EQ(c.mono, f.monochrome);
    EXPECT_EQ(c.first, f.first_scheme);
    EXPECT_EQ(c.second, f.second_scheme);
    EXPECT_EQ(c.d, f.d_option);
  }
}

TEST(StartUpOptions, SchemesReplaceEachOtherInOrder) {
  struct Case {
    const char* tail;
    // hidden repeats the background digit of normal as its foreground, so text vanishes: 0x17
    // gives 0x11, 0x70 gives 0x77.
    Attr normal, selection, title, hidden;
  } cases[] = {
      {"", 0x17, 0x0F, 0x0F, 0x11},      // default
      {"/1", 0x1F, 0x0E, 0x0F, 0x11},    // first alternative
      {"/2", 0x0E, 0x6E, 0x6F, 0x00},    // second alternative
      {"/1/2", 0x0E, 0x6E, 0x6F, 0x00},  // /2 replaces /1
      {"/M", 0x07, 0x0F, 0x70, 0x00},    // monochrome
      {"/M2", 0x70, 0x0F, 0x07, 0x77},   // reversed monochrome
      {"/1M", 0x70, 0x0F, 0x07, 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const Colours colours = ColoursFor(ParseStartUpOptions(c.tail));
    EXPECT_EQ(c.normal, colours.normal);
    EXPECT_EQ(c.selection, colours.selection);
    EXPECT_EQ(c.title, colours.title);
    EXPECT_EQ(c.hidden, colours.hidden);
  }
}

// A scheme digit outweighs NO_COLOR even beside M, as "/M2" shows; M or D alone does not. An empty
// value counts as not set.
TEST(StartUpOptions, NoColourGivesWayToAColourScheme) {
  struct Case {
    const char* tail;
    const char* no_colour;  // nullptr: not set
    bool asked;
  } cases[] = {
      {"", nullptr, false}, {"", "", false},    {"", "1", true},     {"/M", "yes", true},
      {"/D", "1", true},    {"/1", "1", false}, {"/2D", "1", false}, {"/M2", "1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tail) + " NO_COLOR=" + (c.no_colour ? c.no_colour : "(unset)"));
    std::map<std::string, std::string> environment = {{"TERM", "xterm"}};
    // A null entry leaves the key out, which keeps unset and empty as separate cases.
    if (c.no_colour != nullptr) environment["NO_COLOR"] = c.no_colour;
    EXPECT_EQ(c.asked, NoColourAsked(c.tail, environment));
  }
}

}  // namespace
}  // namespace qb
