/*
 * Drives the key readers, the two [ENTER] prompts and Present from scripted keys, and checks both
 * the key that comes back and what the terminal received. Keys given to TypeAhead are the ones a
 * flushing read throws away, while those given to Keys survive the flush. The terminal answers
 * with the screen last presented to it, whereas console.screen is the working copy, so the two may
 * differ once a prompt has been cleared. Each table case builds its own terminal and console, so
 * no key, beep or present count carries over.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "console/screen.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::ScriptedTerminal;

TEST(KeyReaders, OnlyWaitKeyDropsTypeAhead) {
  struct Case {
    const char* name;
    KeyCode (*read)(Console&);
    KeyCode want;
  } cases[] = {
      {"WaitKey", WaitKey, KeyLeft},
      {"ReadKeyNoFlush", ReadKeyNoFlush, 'A'},
      {"PollKey", PollKey, 'A'},
      {"PollKeyDos", PollKeyDos, 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal t;
    Console console(t);
    t.TypeAhead({'A', KeyAltC}).Keys({KeyLeft});
    PrintAt(console.screen, "shown", 1, 1, 0x07);
    // WaitKey discards 'A' and KeyAltC and returns KeyLeft; the other readers take the first
    // waiting key, 'A'.
    EXPECT_EQ(c.want, c.read(console));
    EXPECT_EQ("shown", t.Text(1, 1, 5));  // presented before the read
  }
}

TEST(KeyReaders, PollsReturnZeroWhenNothingWaits) {
  ScriptedTerminal t;
  Console console(t);
  EXPECT_EQ(0, PollKey(console));
  EXPECT_EQ(0, PollKeyDos(console));
}

TEST(WaitForEnter, AcceptsEnterEscAndPgDnOnly) {
  for (KeyCode accepted : {KeyEnter, KeyEsc, KeyPgDn}) {
    SCOPED_TRACE(accepted);
    ScriptedTerminal t;
    Console console(t);
    // The early Enter would end the prompt at once if it were not dropped. KeyF1 and 'x' are then
    // refused with a beep apiece, hence two beeps before the accepted key.
    t.TypeAhead({KeyEnter}).Keys({KeyF1, 'x', accepted});
    PrintAt(console.screen, "stays", 24, 1, 0x07);
    WaitForEnter(console);
    EXPECT_EQ(accepted, console.LastKey);
    EXPECT_EQ(2, t.beeps());
    // The terminal still holds the prompt because the blanked row exists only in console.screen
    // until the next Present.
    EXPECT_EQ("[ENTER] to continue..", t.Text(25, 60, 21));
    EXPECT_EQ(15, t.Shown().At(25, 60).attr);
    // Afterwards the prompt row is blank in the normal colour.
    EXPECT_EQ(std::string(80, ' '), console.screen.RowText(25));
    EXPECT_EQ(console.colours.normal, console.screen.At(25, 1).attr);
    EXPECT_EQ("stays", console.screen.Text(24, 1, 5));
  }
}

TEST(ShowMessage, UsesTheBottomRowInTheMessageColour) {
  for (int rows : {25, 50}) {
    SCOPED_TRACE(rows);
    ScriptedTerminal t(rows);
    Console console(t);
    t.Keys({KeyEnter});
    // With 25 rows this text lies on the message row and must be gone afterwards.
    PrintAt(console.screen, "list line", 25, 10, 0x07);
    ShowMessage(console, "Disk full");
    EXPECT_EQ("Disk full", t.Text(rows, 10, 9));
    EXPECT_EQ(console.colours.message, t.Shown().At(rows, 10).attr);
    EXPECT_EQ("[ENTER] to continue..", t.Text(rows, 60, 21));
    // The only key is an accepted one, so this beep belongs to the message itself.
    EXPECT_EQ(1, t.beeps());
    EXPECT_EQ(KeyEnter, console.LastKey);
    EXPECT_EQ(std::string(80, ' '), console.screen.RowText(rows));
    // On a taller screen the rows above the message line are left alone.
    if (rows > 25) {
      EXPECT_EQ("list line", console.screen.Text(25, 10, 9));
    }
  }
}

// Present gives the terminal a screen only when something of it may have
// changed since it last did: every kind of change must still reach it.
TEST(Present, SendsTheScreenAgainAfterAnyChangeAndOnlyThen) {
  // clang-format off
  struct Case {
    const char* name;
    void (*change)(Screen&);
    bool sent;
  } cases[] = {
      {"nothing", [](Screen&) {}, false},
      {"a write outside the screen", [](Screen& s) { s.Put(26, 1, 'X', 0x07); }, false},
      {"a character", [](Screen& s) { s.PutChar(2, 1, 'Y'); }, true},
      {"an attribute", [](Screen& s) { s.PutAttr(1, 1, 0x70); }, true},
      {"a cell", [](Screen& s) { s.Put(25, 80, 'Z', 0x1F); }, true},
      {"the cursor's place", [](Screen& s) { s.cursor_col = 9; }, true},
      {"the cursor's shape", [](Screen& s) { s.cursor_shape = CursorShape{0x20, 0}; }, true},
      {"a saved screen put back", [](Screen& s) { s = Screen(25); }, true},
      {"a screen moved in", [](Screen& s) {
         Screen other(25);
         PrintAt(other, "other", 1, 1, 0x07);
         // Nothing is written through s here, so the assignment itself has to count as a change.
         s = std::move(other);
       }, true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTerminal t;
    Console console(t);
    PrintAt(console.screen, "shown", 1, 1, 0x07);
    console.Present();
    console.Present();
    // The second Present has nothing new to send, which fixes the baseline at one before the
    // change is made.
    ASSERT_EQ(1, t.presents());
    c.change(console.screen);
    console.Present();
    EXPECT_EQ(c.sent ? 2 : 1, t.presents());
    EXPECT_TRUE(t.Shown() == console.screen);
  }
}

}  // namespace
}  // namespace qb
