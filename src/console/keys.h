// The three key readers and the acknowledged message.
#pragma once

#include <string_view>

#include "console/console.h"
#include "console/key_codes.h"

namespace qb {

// Discards the keys typed so far, shows the screen and waits for a fresh
// key.
KeyCode WaitKey(Console& console);
// The next waiting key without emptying the buffer, or 0 at once.
KeyCode PollKey(Console& console);
// As PollKey; the printed listing uses it to notice Esc while it prints.
KeyCode PollKeyDos(Console& console);
// Reads the next key without emptying the buffer first (the pickers and
// editors read this way), showing the screen before it waits.
KeyCode ReadKeyNoFlush(Console& console);

// What the key readers throw when an end request (SIGINT, SIGTERM, SIGHUP)
// has come: the stack unwinds to the run, which settles, saves and ends in
// order there.
struct EndRequested {
  int signal_number = 0;
};

// When an end request has come, throws EndRequested (once; a key read
// after that throws std::runtime_error, as the run must not go on waiting
// for keys that the request said will not matter). The key readers call
// it before they wait; long work that reads no key calls it at its safe
// points. Returns when no request has come.
void AnswerEndRequest(Console& console);

// Whether the key readers give a typed character that code page 437 lacks
// as KeyRefusedCharacter (on) or drop it (off, from the start).
void ReportRefusedCharacters(Console& console, bool on);

// Shows "[ENTER] to continue.." at column 60 of the bottom row and waits
// until Esc, Enter or PgDn; other keys beep. Returns the accepted key (also
// left in LastKey); the bottom row is cleared in the normal colour.
KeyCode WaitForEnter(Console& console);

// Shows the text at column 10 of the bottom row in the message colour,
// beeps and waits as WaitForEnter; returns the key that answered it.
KeyCode ShowMessage(Console& console, std::string_view text);
// Shows the text where ShowMessage does, the rest of the row cleared,
// without a beep and without waiting: a note while a long reading goes on.
void ShowNote(Console& console, std::string_view text);

}  // namespace qb
