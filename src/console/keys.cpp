#include "console/keys.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>

#include "console/screen.h"
#include "console/terminal.h"

namespace qb {

namespace {

constexpr std::string_view kEnterPrompt = "[ENTER] to continue..";
constexpr int kPromptColumn = 60;
constexpr int kMessageColumn = 10;
// White on black, whatever the colour scheme.
constexpr Attr kPromptAttr = 15;

KeyCode Answered(Console& console, KeyCode key) {
  AnswerEndRequest(console);
  return key;
}

}  // namespace

// The key readers are where the program waits, and where nothing it does
// is half done; long work without key reads calls this at its safe points.
void AnswerEndRequest(Console& console) {
  const int signal_number = console.terminal.EndRequest();
  if (signal_number == 0) return;
  // Raised once, so that the orderly end never starts itself again.
  if (std::exchange(console.EndRequestRaised, true)) {
    throw std::runtime_error("ended by an end request");
  }
  throw EndRequested{signal_number};
}

KeyCode WaitKey(Console& console) {
  AnswerEndRequest(console);
  // Type-ahead is dropped so that a key pressed before the question was on
  // the screen never answers it.
  console.terminal.FlushInput();
  console.Present();
  return Answered(console, console.terminal.ReadKey());
}

KeyCode PollKey(Console& console) {
  console.Present();
  return Answered(console, console.terminal.PollKey());
}

KeyCode PollKeyDos(Console& console) {
  console.Present();
  return Answered(console, console.terminal.PollKey());
}

KeyCode ReadKeyNoFlush(Console& console) {
  AnswerEndRequest(console);
  console.Present();
  return Answered(console, console.terminal.ReadKey());
}

KeyCode WaitForEnter(Console& console) {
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
  return console.LastKey;
}

void ShowNote(Console& console, std::string_view text) {
  std::string shown(text.substr(0, kScreenColumns - kMessageColumn + 1));
  shown.resize(static_cast<std::size_t>(kScreenColumns - kMessageColumn + 1), ' ');
  PrintAt(console.screen, shown, console.ScreenRows, kMessageColumn, console.colours.message);
}

void ReportRefusedCharacters(Console& console, bool on) { console.terminal.ReportRefused(on); }

KeyCode ShowMessage(Console& console, std::string_view text) {
  PrintAt(console.screen, text, console.ScreenRows, kMessageColumn, console.colours.message);
  Beep(console);
  return WaitForEnter(console);
}

}  // namespace qb
