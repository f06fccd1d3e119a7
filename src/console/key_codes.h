// Key codes of the program: a key with a character gives that character's
// code (1-255); a key without one gives minus its PC keyboard scan code.
// 0 means "no key waiting" and comes only from the polling readers.
#pragma once

namespace qb {

using KeyCode = int;

inline constexpr KeyCode KeyNone = 0;
inline constexpr KeyCode KeyEsc = 27;
inline constexpr KeyCode KeyEnter = 13;
inline constexpr KeyCode KeyBackspace = 8;
inline constexpr KeyCode KeyTab = 9;
inline constexpr KeyCode KeySpace = 32;
inline constexpr KeyCode KeyEnd = -79;
inline constexpr KeyCode KeyHome = -71;
inline constexpr KeyCode KeyDel = -83;
inline constexpr KeyCode KeyIns = -82;
inline constexpr KeyCode KeyPgUp = -73;
inline constexpr KeyCode KeyPgDn = -81;
inline constexpr KeyCode KeyUp = -72;
inline constexpr KeyCode KeyDown = -80;
inline constexpr KeyCode KeyLeft = -75;
inline constexpr KeyCode KeyRight = -77;
inline constexpr KeyCode KeyF1 = -59;
inline constexpr KeyCode KeyF2 = -60;
inline constexpr KeyCode KeyF3 = -61;
inline constexpr KeyCode KeyF4 = -62;
inline constexpr KeyCode KeyF5 = -63;
inline constexpr KeyCode KeyF6 = -64;
inline constexpr KeyCode KeyF7 = -65;
inline constexpr KeyCode KeyF8 = -66;
inline constexpr KeyCode KeyF9 = -67;
inline constexpr KeyCode KeyF10 = -68;
inline constexpr KeyCode KeyCtrlHome = -119;
inline constexpr KeyCode KeyCtrlEnd = -117;
inline constexpr KeyCode KeyAltC = -46;
inline constexpr KeyCode KeyAltR = -19;
// A typed character that code page 437 lacks, where the reader asked to be
// told of one (Terminal::ReportRefused); otherwise such characters are
// dropped without a key. No PC key has this code.
inline constexpr KeyCode KeyRefusedCharacter = -300;

// Minus the scan code of an Alt-letter combination ('a'..'z' or 'A'..'Z'),
// 0 for anything else.
KeyCode AltLetterKey(int letter);

}  // namespace qb
