#include "screens/browse_screen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "console/code_page.h"
#include "console/console.h"
#include "console/host_text.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "screens/shell.h"

namespace qb {

namespace {

constexpr std::string_view kKeyHelp =
    "[END]=Pan right [HOME]=Pan left [CTL]-[HOME]=Top [CTL]-[END]=Bottom";
constexpr std::string_view kEditHelp = " [ENTER] to Edit description of top item ";
// The long-name view's texts: its key (F2) back to the columns, beside the
// edit help, and the heading over the names.
constexpr std::string_view kColumnsHelp = "[F2]=Columns";
constexpr int kColumnsHelpColumn = 64;
constexpr std::string_view kLongNameHeading = "Name below the volume's source";
constexpr std::string_view kRefusedCharacter = "That character is not in code page 437";

constexpr int kFirstPan = 1;
// The last pan at which the 80-column window still lies inside the record.
constexpr int kLastPan = kRecordLength - kScreenColumns + 1;
constexpr int kHeadingRow = 8;
constexpr int kListRow = 9;
constexpr int kEditRow = 6;
// Rows of the screen that are not list lines.
constexpr int kRowsOutsideList = 9;
// With pan 49 the description stands from column 17.
constexpr int kDescriptionColumn = fields::Description.offset - (kLastPan - 1) + 1;
// In the long-name view a line's name takes the bytes of the directory,
// the file name and the extension; the blank before the description stays.
constexpr int kLongNameOffset = fields::Directory.offset;
constexpr int kLongNameWidth = fields::Filler.offset - kLongNameOffset;

// The 8.3 path of a file record, "DIR\SUB\NAME.EXT" (the cut mark of a
// directory that did not fit kept after it), as code page 437 glyphs.
std::u32string ShortPath(const Record& record) {
  const auto trimmed = [](std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return std::string(text);
  };
  std::string path = trimmed(FieldView(record, fields::Directory));
  if (record[fields::PathCut.offset] == kPathCutMark) path += static_cast<char>(kPathCutMark);
  const std::string ext = trimmed(FieldView(record, fields::Ext));
  const std::string name =
      trimmed(FieldView(record, fields::FileName)) + (ext.empty() ? "" : "." + ext);
  if (!path.empty()) path += '\\';
  path += name;
  std::u32string glyphs;
  for (const char ch : path) glyphs.push_back(Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return glyphs;
}

class Browse {
 public:
  Browse(Session& session, int first_record)
      : session_(session),
        console_(session.console),
        index_(session.index),
        heading_(MakeHeadingRecord()),
        first_(std::max(first_record, 1)),
        last_(LastRecord(session.index, session.app.DOption)),
        window_(std::min(console_.ScreenRows - kRowsOutsideList, last_)),
        top_(first_) {}

  void Run() {
    CursorOff(console_.screen);
    ShowHelp();
    for (;;) {
      Draw();
      KeyCode key = ReadKey();
      // Keys with a character other than the three handled change nothing
      // on screen: read the next one without drawing.
      while (key > 0 && key != KeyEsc && key != KeyEnter) key = ReadKey();
      if (key == KeyEsc) return;
      if (key == KeyEnter) {
        EditTopDescription();
        continue;
      }
      Move(key);
    }
  }

 private:
  // The last record the list may show: the file records end before the
  // control records, unless the D start-up option asks to see those too.
  // Never a record the table does not hold.
  static int LastRecord(const Catalogue& index, bool d_option) {
    const int last = d_option ? index.RecordsInUse : index.FileRecordCount;
    const int held = std::min(index.RecordsInUse, static_cast<int>(index.RecordTable.size()) - 1);
    return std::clamp(last, 0, std::max(held, 0));
  }

  KeyCode ReadKey() {
    const KeyCode key = WaitKey(console_);
    console_.LastKey = key;
    return key;
  }

  int LinesShown() const {
    if (top_ > last_) return 0;
    return std::min(window_, last_ - top_ + 1);
  }

  void ShowHelp() {
    const Attr highlight = console_.colours.highlight;
    PrintAt(console_.screen, std::string(kAllArrows) + std::string(kKeyHelp), 3, 4, highlight);
    PrintAt(console_.screen, kEditHelp, 4, 21, highlight);
  }

  bool IsFileRecord(const Record& record) const {
    return record[fields::Mark.offset] != MarkControl;
  }

  // The long name of the record at the position: its host path below its
  // volume's source, or its 8.3 path where no host name is known.
  std::vector<Cell> LongName(int position, int width, Attr attr) const {
    const HostNameTable& names = index_.HostNames;
    if (names.Known(position)) {
      const std::string path = names.Path(position);
      return HostTextCells(PathBelowSource(names.Source(position), path), width, attr);
    }
    return HostTextCells(std::u32string_view(ShortPath(index_.At(position))), width, attr);
  }

  // A line of the record at the position (0: the heading), panned.
  void ShowRecordLine(const Record& record, int position, int row, Attr attr) {
    if (!long_names_ || (position != 0 && !IsFileRecord(record))) {
      SetCursorPos(console_.screen, row, 1);
      ShowRecords(console_.screen, record.data(), kRecordLength, 1, pan_, kScreenColumns, attr);
      return;
    }
    // The record's own bytes with the long name in place of the 8.3 one.
    std::vector<Cell> line(kRecordLength);
    for (int i = 0; i < kRecordLength; ++i) {
      line[static_cast<std::size_t>(i)] =
          Cell{record[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(attr)};
    }
    const std::vector<Cell> name = position == 0
                                       ? HostTextCells(kLongNameHeading, kLongNameWidth, attr)
                                       : LongName(position, kLongNameWidth, attr);
    std::copy(name.begin(), name.end(), line.begin() + kLongNameOffset);
    PutCells(
        console_.screen, row, 1,
        std::span<const Cell>(line).subspan(static_cast<std::size_t>(pan_ - 1), kScreenColumns));
  }

  // The long-name view's rows outside the list: the key back beside the
  // edit help, and on the bottom row the whole host path of the top line.
  void ShowLongNameRows() {
    const int bottom = console_.ScreenRows;
    ClearBlock(console_.screen, bottom, 1, bottom, kScreenColumns, console_.colours.normal);
    PrintAt(console_.screen, kColumnsHelp, 4, kColumnsHelpColumn, console_.colours.highlight);
    if (LinesShown() == 0 || !IsFileRecord(index_.At(top_))) return;
    const HostNameTable& names = index_.HostNames;
    const std::vector<Cell> status =
        names.Known(top_) ? HostTextCells(names.Path(top_), kScreenColumns, console_.colours.normal)
                          : LongName(top_, kScreenColumns, console_.colours.normal);
    PutCells(console_.screen, bottom, 1, status);
  }

  // The cells the long-name view writes outside the list (the key help
  // beside the edit help, the bottom row), kept to be put back as they were.
  void SaveRowsUnderView() {
    saved_help_.clear();
    saved_bottom_.clear();
    for (int i = 0; i < static_cast<int>(kColumnsHelp.size()); ++i) {
      saved_help_.push_back(console_.screen.At(4, kColumnsHelpColumn + i));
    }
    for (int col = 1; col <= kScreenColumns; ++col) {
      saved_bottom_.push_back(console_.screen.At(console_.ScreenRows, col));
    }
  }

  void ToggleLongNames() {
    long_names_ = !long_names_;
    if (long_names_) {
      SaveRowsUnderView();
    } else {
      // Back to the described screen, exactly as it stood.
      PutCells(console_.screen, 4, kColumnsHelpColumn, saved_help_);
      PutCells(console_.screen, console_.ScreenRows, 1, saved_bottom_);
    }
  }

  void Draw() {
    top_ = std::max(top_, first_);
    const int shown = LinesShown();
    // Whatever stood below a short list goes, also when the table is too
    // short to fill the window at all.
    if (shown < console_.ScreenRows - kRowsOutsideList) {
      ClearBlock(console_.screen, 7, 1, console_.ScreenRows, kScreenColumns,
                 console_.colours.normal);
    }
    // The heading comes from its own buffer: the header record in element 0
    // stays as it is.
    ShowRecordLine(heading_, 0, kHeadingRow, console_.colours.highlight);
    for (int i = 0; i < shown; ++i) {
      ShowRecordLine(index_.At(top_ + i), top_ + i, kListRow + i, console_.colours.normal);
    }
    if (long_names_) ShowLongNameRows();
  }

  void Move(KeyCode key) {
    switch (key) {
      case KeyF7:
        ShellToDos(session_);
        // Start from clean rows below the title, whatever the shell left.
        ClearBlock(console_.screen, 3, 1, console_.ScreenRows, kScreenColumns,
                   console_.colours.normal);
        CursorOff(console_.screen);
        ShowHelp();
        if (long_names_) SaveRowsUnderView();
        break;
      case KeyF2: ToggleLongNames(); break;
      case KeyDown:
        if (top_ < last_) ++top_;
        break;
      case KeyUp: --top_; break;
      case KeyLeft:
        if (pan_ > kFirstPan) --pan_;
        break;
      case KeyRight:
        if (pan_ < kLastPan) ++pan_;
        break;
      case KeyPgUp: top_ -= std::max(window_ - 1, 0); break;
      case KeyPgDn: top_ += LinesShown() - 1; break;
      case KeyHome: pan_ = kFirstPan; break;
      case KeyEnd: pan_ = kLastPan; break;
      case KeyCtrlHome: top_ = first_; break;
      case KeyCtrlEnd: top_ = last_ - LinesShown() + 1; break;
      default: break;  // other extended keys only redraw
    }
  }

  void EditTopDescription() {
    // Only a record inside the list can be edited, and never a volume's
    // control record.
    if (LinesShown() == 0) return;
    Record& record = index_.At(top_);
    if (record[fields::Mark.offset] == MarkControl) return;

    pan_ = kLastPan;
    Draw();
    const Attr highlight = console_.colours.highlight;
    const std::string rule(kScreenColumns, '_');
    PrintAt(console_.screen, rule, kEditRow - 1, 1, highlight);
    ShowRecordLine(record, top_, kEditRow, console_.colours.normal);
    PrintAt(console_.screen, rule, kEditRow + 1, 1, highlight);

    std::string text = ReadField(record, fields::Description);
    int content_length = 0;
    int key = kEditNew;
    // A typed character the code page lacks cannot be stored: the editor
    // hands it back, a message says so, and the edit goes on where it was.
    bool refused = false;
    struct RefusalReport {
      Console& console;
      explicit RefusalReport(Console& c) : console(c) { ReportRefusedCharacters(console, true); }
      ~RefusalReport() { ReportRefusedCharacters(console, false); }
    };
    std::optional<RefusalReport> report(std::in_place, console_);
    for (;;) {
      EditField(console_, text, content_length, key, 0, 0, console_.colours.normal,
                console_.colours.input, kEditRow, kDescriptionColumn);
      if (key != KeyRefusedCharacter) break;
      if (!refused) {
        ClearBlock(console_.screen, console_.ScreenRows, 1, console_.ScreenRows, kScreenColumns,
                   console_.colours.normal);
        ShowNote(console_, kRefusedCharacter);
        refused = true;
      }
      Beep(console_);
      key = kEditResume;
    }
    report.reset();
    if (refused) {
      ClearBlock(console_.screen, console_.ScreenRows, 1, console_.ScreenRows, kScreenColumns,
                 console_.colours.normal);
    }
    CursorOff(console_.screen);
    console_.LastKey = key;
    // ENTER stores; so does a text that fills the last position, which ends
    // the editor by itself whatever key the user meant to press next.
    if (key == KeyEnter || content_length == fields::Description.width) {
      StoreField(record, fields::Description, text);
      index_.IndexChanged = true;
    }
    ClearBlock(console_.screen, kEditRow - 1, 1, kEditRow + 1, kScreenColumns,
               console_.colours.normal);
    pan_ = kLastPan;
  }

  Session& session_;  // for the shell
  Console& console_;
  Catalogue& index_;
  const Record heading_;
  const int first_;
  const int last_;
  const int window_;
  int top_;
  int pan_ = kFirstPan;
  bool long_names_ = false;
  std::vector<Cell> saved_help_;
  std::vector<Cell> saved_bottom_;
};

}  // namespace

void RunBrowse(Session& session, int first_record) {
  Browse browse(session, first_record);
  browse.Run();
}

}  // namespace qb
