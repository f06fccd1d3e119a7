// The field editor through which all typed input goes, and the one-line
// overwrite editor of the yes/no answer.
#pragma once

#include <string>

#include "console/console.h"
#include "console/key_codes.h"
#include "console/screen.h"

namespace qb {

// EditField's key argument on entry: resume the previous edit where it
// stopped, or at a given column; any other value starts a new edit.
inline constexpr int kEditResume = 1;
inline constexpr int kEditResumeAt = 2;
inline constexpr int kEditNew = 0;

// Edits field in place on the screen at (row, col); its length is the
// field width and never changes. Returns when a key the editor does not
// handle itself is pressed (or a character is typed into the last cell):
// key then holds that key, content_length the characters up to the last
// non-blank one, and field the edited text, blank-padded. numeric 1 accepts
// only digits and - + . E e; upper 1 turns a-z into A-Z. With key
// kEditResumeAt on entry, col is the column to resume at.
void EditField(Console& console, std::string& field, int& content_length, int& key, int numeric,
               int upper, Attr attr_after, Attr attr_edit, int row, int col);

// Overwrite-only edit of text at the cursor position; Left/Backspace and
// Right move, other characters are stored. Returns KeyEnter or KeyEsc. The
// cursor stays visible.
KeyCode EditInPlace(Console& console, std::string& text, Attr attr);

}  // namespace qb
