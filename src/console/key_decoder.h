// Turns what curses reads from the terminal into the program's key codes.
// Pure functions: the terminal reads, these decide what a read means.
#pragma once

#include <string_view>

#include "console/key_codes.h"

namespace qb {

// The curses codes of keys that have no fixed curses constant: they are
// looked up (or bound) when the terminal starts. 0 means "not known".
struct RuntimeKeyCodes {
  int ctrl_home = 0;
  int ctrl_end = 0;
};

// The program's code for a curses function-key code (KEY_UP, KEY_F(1), a
// run-time code of RuntimeKeyCodes, ...); 0 for a key the program has no
// use for (it is skipped).
KeyCode DecodeFunctionKey(int curses_key, const RuntimeKeyCodes& runtime);

// The program's code for a typed character (a Unicode code point as curses
// decoded it from UTF-8). ASCII keeps its code, DEL and Ctrl-H are
// Backspace (8); any other character gives its code page 437 byte when it
// has one from 128 up. 0 for a character to ignore: NUL and characters the
// code page lacks (the glyphs of the control bytes are shown, not typed).
KeyCode DecodeCharacter(char32_t ch);

// The Alt-key for Esc followed at once by the typed character; 0 when the
// pair is no Alt-letter (the Esc then stands alone).
KeyCode DecodeEscapePair(char32_t next);

// True when a character after Esc opens a control sequence ("[" or "O")
// rather than an Alt-key.
bool OpensEscapeSequence(char32_t next);
// True for the last character of a control sequence (the bytes @ to ~).
bool EndsEscapeSequence(char32_t ch);
// The key of a control sequence that the terminal type did not decode
// itself (e.g. a terminal that sends xterm's keys under another TERM):
// body is what followed Esc ("[4~", "OF", "[1;5H"). 0 for a sequence the
// program has no use for: it is dropped whole, so none of its characters
// is taken as typed text.
KeyCode DecodeEscapeSequence(std::string_view body);

}  // namespace qb
