#include "console/line_editor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/keys.h"

namespace qb {

namespace {

constexpr char kBlank = ' ';

bool IsNumericChar(int ch) {
  return (ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.' || ch == 'E' || ch == 'e';
}

char Upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The text cut or blank-padded to width, through the upper-case option.
std::string Prepared(std::string_view text, int width, bool upper) {
  std::string cells(static_cast<std::size_t>(width), kBlank);
  for (std::size_t i = 0; i < cells.size() && i < text.size(); ++i) {
    cells[i] = upper ? Upper(text[i]) : text[i];
  }
  return cells;
}

// The cursor shapes shown while a field is edited, by adapter.
CursorShape EditShape(int adapter_type, bool insert) {
  const bool mono = adapter_type == 1 || adapter_type == 2;
  if (mono) return insert ? CursorShape{6, 13} : CursorShape{12, 13};
  return insert ? CursorShape{3, 7} : CursorShape{6, 7};
}

// One field being edited: the cells of the screen from first_col on row,
// mirrored in cells so that nothing is lost should the field reach past
// the screen's edge.
class FieldEdit {
 public:
  FieldEdit(Screen& screen, const EditState& state, std::string cells)
      : screen_(screen), s_(state), cells_(std::move(cells)) {}

  int Width() const { return s_.width; }
  const std::string& Cells() const { return cells_; }

  void Paint(Attr attr) {
    for (int i = 0; i < s_.width; ++i) {
      screen_.Put(s_.row, s_.first_col + i, static_cast<std::uint8_t>(cells_[i]), attr);
    }
  }
  void PaintAttr(Attr attr) {
    for (int i = 0; i < s_.width; ++i) screen_.PutAttr(s_.row, s_.first_col + i, attr);
  }
  void Set(int index, char ch) {
    cells_[static_cast<std::size_t>(index)] = ch;
    screen_.PutChar(s_.row, s_.first_col + index, static_cast<std::uint8_t>(ch));
  }
  void Replace(std::string cells) {
    cells_ = std::move(cells);
    for (int i = 0; i < s_.width; ++i) Set(i, cells_[i]);
  }
  // Shifts the cells from index on one cell right; the last one is lost.
  void OpenGap(int index) {
    for (int i = s_.width - 1; i > index; --i) Set(i, cells_[i - 1]);
  }
  // Shifts the cells after index one cell left onto it; the last becomes blank.
  void CloseGap(int index) {
    for (int i = index; i < s_.width - 1; ++i) Set(i, cells_[i + 1]);
    Set(s_.width - 1, kBlank);
  }
  // Characters up to and including the last non-blank one.
  int ContentLength() const {
    const auto last = cells_.find_last_not_of(kBlank);
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
  }

 private:
  Screen& screen_;
  const EditState& s_;
  std::string cells_;
};

}  // namespace

void EditField(Console& console, std::string& field, int& content_length, int& key, int numeric,
               int upper, Attr attr_after, Attr attr_edit, int row, int col) {
  Screen& screen = console.screen;
  EditState& s = console.editor;
  const bool resume = key == kEditResume || key == kEditResumeAt;
  int index = 0;  // the cursor's cell within the field

  std::string cells;
  if (!resume) {
    s.entry_shape = screen.cursor_shape;
    // A tall cursor at entry means the user was typing in insert mode.
    s.insert = s.entry_shape.end - s.entry_shape.start >= 4;
    s.width = static_cast<int>(field.size());
    if (s.width == 0) {
      screen.cursor_shape = s.entry_shape;
      return;
    }
    s.row = row;
    s.first_col = col;
    s.last_col = col + s.width - 1;
    s.upper = upper == 1;
    cells = Prepared(field, s.width, s.upper);
  } else {
    if (s.width == 0) return;
    // The characters stay as the previous edit left them on the screen.
    cells = Prepared(field, s.width, false);
    for (int i = 0; i < s.width; ++i) {
      const int c = s.first_col + i;
      if (s.row >= 1 && s.row <= screen.Rows() && c >= 1 && c <= kScreenColumns) {
        cells[static_cast<std::size_t>(i)] = static_cast<char>(screen.At(s.row, c).ch);
      }
    }
    index = key == kEditResume ? s.column - s.first_col : col - s.first_col;
    index = std::clamp(index, 0, s.width - 1);
  }
  s.edit_attr = attr_edit;
  const std::string original = field;  // what Alt-R brings back

  FieldEdit edit(screen, s, std::move(cells));
  if (resume) {
    edit.PaintAttr(attr_edit);
  } else {
    edit.Paint(attr_edit);
  }

  KeyCode end_key = KeyNone;
  while (end_key == KeyNone) {
    screen.cursor_shape = EditShape(console.AdapterType, s.insert);
    SetCursorPos(screen, s.row, s.first_col + index);
    const KeyCode k = ReadKeyNoFlush(console);
    const bool at_first = index == 0;
    const bool at_last = index == s.width - 1;
    if (k == KeyBackspace) {
      if (at_first) {
        end_key = k;
      } else {
        --index;
        edit.CloseGap(index);
      }
    } else if (k >= 1 && k <= 31) {
      end_key = k;
    } else if (k >= 32 && k <= 255) {
      if (numeric == 1 && !IsNumericChar(k)) continue;
      char ch = static_cast<char>(k);
      if (s.upper) ch = Upper(ch);
      if (s.insert) edit.OpenGap(index);
      edit.Set(index, ch);
      if (at_last) {
        end_key = static_cast<unsigned char>(ch);
      } else {
        ++index;
      }
    } else if (k == KeyLeft) {
      if (at_first) {
        end_key = k;
      } else {
        --index;
      }
    } else if (k == KeyRight) {
      if (at_last) {
        end_key = k;
      } else {
        ++index;
      }
    } else if (k == KeyDel) {
      edit.CloseGap(index);
    } else if (k == KeyHome) {
      index = 0;
    } else if (k == KeyEnd) {
      index = std::min(edit.ContentLength(), s.width - 1);
    } else if (k == KeyIns) {
      s.insert = !s.insert;
    } else if (k == KeyAltC) {
      edit.Replace(std::string(static_cast<std::size_t>(s.width), kBlank));
      edit.Paint(attr_edit);
      index = 0;
    } else if (k == KeyAltR) {
      edit.Replace(Prepared(original, s.width, s.upper));
    } else if (k < 0) {
      end_key = k;
    }
    // A key code of 0 (nothing) is ignored.
  }

  s.column = s.first_col + index;
  key = end_key;
  content_length = edit.ContentLength();
  field = edit.Cells();
  edit.PaintAttr(attr_after);
  screen.cursor_shape = s.entry_shape;
}

KeyCode EditInPlace(Console& console, std::string& text, Attr attr) {
  if (text.empty()) return KeyEnter;
  Screen& screen = console.screen;
  const int row = CursorRow(screen);
  const int col = CursorColumn(screen);
  const int last = static_cast<int>(text.size()) - 1;
  int pos = 0;
  CursorOn(screen);
  for (;;) {
    PrintAt(screen, text, row, col, attr);
    SetCursorPos(screen, row, col + pos);
    const KeyCode k = ReadKeyNoFlush(console);
    if (k == KeyEnter || k == KeyEsc) return k;
    if (k == KeyLeft || k == KeyBackspace) {
      if (pos > 0) --pos;
    } else if (k == KeyRight) {
      if (pos < last) ++pos;
    } else if (k >= 1 && k <= 255) {
      text[static_cast<std::size_t>(pos)] = static_cast<char>(k);
      if (pos < last) ++pos;
    }
    // Other extended keys are ignored.
  }
}

}  // namespace qb
