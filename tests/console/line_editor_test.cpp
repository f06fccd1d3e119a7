/*
 * Feeds scripted keys to the two field editors and checks the text, the ending key and the screen.
 * EditField works at a given row and column, reports the content length, and uses its key argument
 * both ways: a mode goes in and the ending key comes out. EditInPlace works at the screen's cursor
 * and returns its ending key. They differ at the edges: typing in the last cell or moving off the
 * first ends EditField, while EditInPlace stays until Enter or Esc. Resuming relies on state left
 * in the console, so the fixture keeps one console for a whole test.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::ScriptedTerminal;

constexpr Attr kAfter = 0x17;
constexpr Attr kEdit = 0x70;
constexpr int kRow = 5, kCol = 10;

struct Edited {
  std::string field;
  int length;
  int key;
};

class FieldEditor : public ::testing::Test {
 protected:
  Edited Edit(std::string field, std::vector<KeyCode> keys, int numeric = 0, int upper = 0,
              int mode = kEditNew, int col = kCol) {
    for (KeyCode k : keys) t.Keys({k});
    // No content length can be -1, so a length the editor failed to set would show in the result.
    int length = -1;
    int key = mode;
    EditField(console, field, length, key, numeric, upper, kAfter, kEdit, kRow, col);
    // A key left over means that the editor ended earlier than the case intended.
    EXPECT_EQ(0u, t.KeysLeft());
    return {field, length, key};
  }
  ScriptedTerminal t;
  Console console{t};
};

TEST_F(FieldEditor, KeysOfTheEditor) {
  // clang-format off
  struct Case {
    const char* name;
    std::string field;
    std::vector<KeyCode> keys;
    // The width never changes: deleting pads with blanks on the right, and inserting pushes the
    // last character out, so 'X' inserted into "abcd" gives "Xabc".
    std::string want;
    // Counts up to the last character that is not blank, inner blanks included: "ab cd  " gives 5.
    int want_length;
    // A character typed in the last cell is itself the ending key, which is why those cases have
    // no Enter.
    KeyCode want_key;
  } cases[] = {
      {"width 1, typed", "a", {'z'}, "z", 1, 'z'},
      {"width 1, Enter", "a", {KeyEnter}, "a", 1, KeyEnter},
      {"overwrite", "abc  ", {'X', 'Y', KeyEnter}, "XYc  ", 3, KeyEnter},
      {"last cell ends", "   ", {'a', 'b', 'c'}, "abc", 3, 'c'},
      {"Ins inserts", "abcd", {KeyIns, 'X', KeyEnter}, "Xabc", 4, KeyEnter},
      {"Backspace at first", "abc", {KeyBackspace}, "abc", 3, KeyBackspace},
      {"Left at first", "abc", {KeyLeft}, "abc", 3, KeyLeft},
      {"Right at last", "ab", {KeyRight, KeyRight}, "ab", 2, KeyRight},
      {"Backspace deletes left", "abcd", {KeyRight, KeyRight, KeyBackspace, KeyEnter}, "acd ", 3,
       KeyEnter},
      {"Del", "abcd", {KeyRight, KeyDel, KeyEnter}, "acd ", 3, KeyEnter},
      {"End after text", "ab   ", {KeyEnd, 'X', KeyEnter}, "abX  ", 3, KeyEnter},
      {"End on a full field", "abcd", {KeyEnd, 'Z'}, "abcZ", 4, 'Z'},
      {"End on a blank field", "   ", {KeyEnd, 'Q', KeyEnter}, "Q  ", 1, KeyEnter},
      {"Home", "abc  ", {KeyEnd, KeyHome, 'X', KeyTab}, "Xbc  ", 3, KeyTab},
      {"Alt-C blanks", "hello", {KeyAltC, KeyEnter}, "     ", 0, KeyEnter},
      {"Alt-C then typing", "hello", {KeyRight, KeyAltC, 'a', 'b', KeyEsc}, "ab   ", 2, KeyEsc},
      {"Alt-R restores", "hello", {'X', KeyDel, KeyAltR, KeyEnter}, "hello", 5, KeyEnter},
      {"Alt-R keeps the column", "hello", {'X', KeyAltR, 'Y', KeyEnter}, "hYllo", 5, KeyEnter},
      {"content length", "ab cd  ", {KeyEnter}, "ab cd  ", 5, KeyEnter},
      {"extended key ends", "ab", {KeyUp}, "ab", 2, KeyUp},
      {"Ctrl-End ends", "ab", {KeyCtrlEnd}, "ab", 2, KeyCtrlEnd},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one console, so the insert cursor of the Ins case must not outlast it: a
    // later case starting in insert mode would turn "Home" into "Xabc " instead of "Xbc  ".
    Edited e = Edit(c.field, c.keys);
    EXPECT_EQ(c.want, e.field);
    EXPECT_EQ(c.want_length, e.length);
    EXPECT_EQ(c.want_key, e.key);
  }
}

TEST_F(FieldEditor, NumericAndUpperCaseOptions) {
  // 'a', the space and 'x' are dropped without ending the edit or moving the cursor. The five
  // characters kept leave the sixth cell free, so Enter is still needed.
  Edited e = Edit("      ", {'1', 'a', '2', 'E', 'e', ' ', 'x', '-', KeyEnter}, 1);
  EXPECT_EQ("12Ee- ", e.field);
  EXPECT_EQ(5, e.length);

  // Lower-case letters show in upper case from the start and come back so.
  e = Edit("ab c", {KeyEnter}, 0, 1);
  EXPECT_EQ("AB C", t.Text(kRow, kCol, 4));
  EXPECT_EQ("AB C", e.field);
  e = Edit("    ", {'x', 'y', KeyEnter}, 0, 1);
  EXPECT_EQ("XY  ", e.field);
}

TEST_F(FieldEditor, AttributesAndCursorShapes) {
  struct Case {
    bool colour;
    CursorShape entry;
    CursorShape overwrite, insert;
  } cases[] = {
      {true, {6, 7}, {6, 7}, {3, 7}},
      {false, {12, 13}, {12, 13}, {6, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    ScriptedTerminal term(25, 80, c.colour);
    Console con(term);
    term.RecordScreens(true);
    SetCursorShape(con.screen, c.entry.start, c.entry.end);
    // The cursor is hidden on entry, yet it must show while editing and be hidden again
    // afterwards.
    CursorOff(con.screen);
    std::string field = "abc";
    int length = 0, key = kEditNew;
    term.Keys({'x', KeyIns, 'y', KeyEnter});
    EditField(con, field, length, key, 0, 0, kAfter, kEdit, kRow, kCol);
    // 'x' overwrites to give "xbc", then 'y' is inserted in the second cell and pushes the "c"
    // out.
    EXPECT_EQ("xyb", field);
    // One screen is presented before each of the four keys is read, so index 0 precedes 'x' and
    // index 2 follows KeyIns.
    ASSERT_EQ(4u, term.Screens().size());
    const Screen& first = term.Screens()[0];
    EXPECT_EQ(c.overwrite.start, first.cursor_shape.start);
    EXPECT_EQ(c.overwrite.end, first.cursor_shape.end);
    EXPECT_EQ(kEdit, first.At(kRow, kCol + 2).attr);
    EXPECT_EQ(kRow, first.cursor_row);
    EXPECT_EQ(kCol, first.cursor_col);
    const Screen& third = term.Screens()[2];
    EXPECT_EQ(c.insert.start, third.cursor_shape.start);
    EXPECT_EQ(c.insert.end, third.cursor_shape.end);
    EXPECT_EQ(kCol + 1, third.cursor_col);
    // Afterwards: the after-edit colour and the hidden cursor of the entry.
    EXPECT_EQ(kAfter, con.screen.At(kRow, kCol).attr);
    EXPECT_EQ(kAfter, con.screen.At(kRow, kCol + 2).attr);
    EXPECT_TRUE(con.screen.cursor_shape.Hidden());
  }
}

TEST_F(FieldEditor, TallCursorAtEntryStartsInInsertMode) {
  SetCursorShape(console.screen, 3, 7);
  Edited e = Edit("abcd", {'X', 'Y', KeyEnter});
  // Both letters are inserted, so "cd" falls off the end; overwriting would have given "XYcd".
  EXPECT_EQ("XYab", e.field);
  EXPECT_EQ(3, console.screen.cursor_shape.start);
}

TEST_F(FieldEditor, ResumeWhereItStoppedOrAtAColumn) {
  // Two Rights leave the cursor on the third cell, where the resumed edit below puts its 'X'.
  Edited e = Edit("abcdef", {KeyRight, KeyRight, KeyDown});
  EXPECT_EQ(KeyDown, e.key);
  // The caller's string is not what resume edits: the field on screen is.
  e = Edit("zzzzzz", {'X', KeyEnter}, 0, 0, kEditResume);
  EXPECT_EQ("abXdef", e.field);
  EXPECT_EQ(kEdit, t.Shown().At(kRow, kCol).attr);
  // The column is a screen column, not an offset: kCol + 4 is the fifth cell, so 'Y' replaces the
  // "e".
  e = Edit(e.field, {'Y', KeyEnter}, 0, 0, kEditResumeAt, kCol + 4);
  EXPECT_EQ("abXdYf", e.field);
  e = Edit(e.field, {'Z'}, 0, 0, kEditResumeAt, kCol + 40);  // clamped to the last cell
  EXPECT_EQ("abXdYZ", e.field);
  EXPECT_EQ('Z', e.key);
}

TEST_F(FieldEditor, EmptyFieldReturnsAtOnce) {
  std::string field;
  int length = 42, key = 7;
  // No key is scripted, and both outputs must keep the values they came in with.
  EditField(console, field, length, key, 0, 0, kAfter, kEdit, kRow, kCol);
  EXPECT_EQ(42, length);
  EXPECT_EQ(7, key);
}

TEST(EditInPlace, OverwritesAtTheCursorUntilEnterOrEsc) {
  struct Case {
    std::string text;
    // In the last cell the cursor stays put, so 'n' then 'o' in a field of one leaves "o".
    // Backspace only moves left and deletes nothing, and Left at the first cell and KeyF1 are
    // ignored.
    std::vector<KeyCode> keys;
    std::string want;
    KeyCode want_key;
  } cases[] = {
      {"Y", {'n', 'o', KeyEnter}, "o", KeyEnter},
      {"abc", {'x', KeyRight, 'z', KeyEnter}, "xbz", KeyEnter},
      {"abc", {KeyLeft, KeyBackspace, KeyF1, 'q', KeyEsc}, "qbc", KeyEsc},
      {"abc", {KeyRight, KeyBackspace, 'q', KeyEnter}, "qbc", KeyEnter},
      {"ab", {KeyRight, KeyRight, KeyRight, '!', KeyEnter}, "a!", KeyEnter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedTerminal t;
    Console console(t);
    for (KeyCode k : c.keys) t.Keys({k});
    CursorOff(console.screen);
    // EditInPlace takes no position, so this cursor decides where the text is drawn and edited.
    SetCursorPos(console.screen, 10, 40);
    std::string text = c.text;
    EXPECT_EQ(c.want_key, EditInPlace(console, text, 0x4E));
    EXPECT_EQ(c.want, text);
    EXPECT_EQ(c.want, t.Text(10, 40, static_cast<int>(c.text.size())));
    EXPECT_EQ(0x4E, t.Shown().At(10, 40).attr);
    EXPECT_FALSE(console.screen.cursor_shape.Hidden());
  }
}

}  // namespace
}  // namespace qb
