#include "console/keys.h"

#include "console/screen.h"

namespace qb {

namespace {

constexpr std::string_view kEnterPrompt = "[ENTER] to continue..";
constexpr int kPromptColumn = 60;
constexpr int kMessageColumn = 10;
// White on black, whatever the colour scheme.
constexpr Attr kPromptAttr = 15;

}  // namespace

KeyCode WaitKey(Console& console) {
  // Type-ahead is dropped so that a key pressed before the question was on
  // the screen never answers it.
  console.terminal.FlushInput();
  console.Present();
  return console.terminal.ReadKey();
}

KeyCode PollKey(Console& console) {
  console.Present();
  return console.terminal.PollKey();
}

KeyCode PollKeyDos(Console& console) {
  console.Present();
  return console.terminal.PollKey();
}

KeyCode ReadKeyNoFlush(Console& console) {
  console.Present();
  return console.terminal.ReadKey();
}

void WaitForEnter(Console& console) {
  // The prompt goes on the bottom row, the message line, so that on a
  // screen taller than 25 rows it stays beside the message and is not
  // painted into the middle of a list.
  const int row = console.ScreenRows;
  PrintAt(console.screen, kEnterPrompt, row, kPromptColumn, kPromptAttr);
  for (;;) {
    console.LastKey = WaitKey(console);
    if (console.LastKey == KeyEsc || console.LastKey == KeyEnter || console.LastKey == KeyPgDn) {
      break;
    }
    Beep(console);
  }
  ClearBlock(console.screen, row, 1, row, kScreenColumns, console.colours.normal);
}

void ShowMessage(Console& console, std::string_view text) {
  PrintAt(console.screen, text, console.ScreenRows, kMessageColumn, console.colours.message);
  Beep(console);
  WaitForEnter(console);
}

}  // namespace qb
