#include "screens/browse_screen.h"

#include <algorithm>
#include <string>

#include "catalogue/formats.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/menu_picker.h"
#include "screens/shell.h"

namespace qb {

namespace {

constexpr std::string_view kKeyHelp =
    "[END]=Pan right [HOME]=Pan left [CTL]-[HOME]=Top [CTL]-[END]=Bottom";
constexpr std::string_view kEditHelp = " [ENTER] to Edit description of top item ";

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

class Browse {
 public:
  Browse(Program& program, int first_record)
      : program_(program),
        console_(program.console),
        index_(program.index),
        heading_(MakeHeadingRecord()),
        first_(std::max(first_record, 1)),
        last_(LastRecord(program)),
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
  static int LastRecord(const Program& program) {
    const Catalogue& index = program.index;
    const int last = program.app.DOption ? index.RecordsInUse : index.FileRecordCount;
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

  void ShowRecordLine(const Record& record, int row, Attr attr) {
    SetCursorPos(console_.screen, row, 1);
    ShowRecords(console_.screen, record.data(), kRecordLength, 1, pan_, kScreenColumns, attr);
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
    ShowRecordLine(heading_, kHeadingRow, console_.colours.highlight);
    for (int i = 0; i < shown; ++i) {
      ShowRecordLine(index_.At(top_ + i), kListRow + i, console_.colours.normal);
    }
  }

  void Move(KeyCode key) {
    switch (key) {
      case KeyF7:
        ShellToDos(program_);
        // Start from clean rows below the title, whatever the shell left.
        ClearBlock(console_.screen, 3, 1, console_.ScreenRows, kScreenColumns,
                   console_.colours.normal);
        CursorOff(console_.screen);
        ShowHelp();
        break;
      case KeyDown:
        if (top_ < last_) ++top_;
        break;
      case KeyUp:
        --top_;
        break;
      case KeyLeft:
        if (pan_ > kFirstPan) --pan_;
        break;
      case KeyRight:
        if (pan_ < kLastPan) ++pan_;
        break;
      case KeyPgUp:
        top_ -= std::max(window_ - 1, 0);
        break;
      case KeyPgDn:
        top_ += LinesShown() - 1;
        break;
      case KeyHome:
        pan_ = kFirstPan;
        break;
      case KeyEnd:
        pan_ = kLastPan;
        break;
      case KeyCtrlHome:
        top_ = first_;
        break;
      case KeyCtrlEnd:
        top_ = last_ - LinesShown() + 1;
        break;
      default:
        break;  // other extended keys only redraw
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
    ShowRecordLine(record, kEditRow, console_.colours.normal);
    PrintAt(console_.screen, rule, kEditRow + 1, 1, highlight);

    std::string text = ReadField(record, fields::Description);
    int content_length = 0;
    int key = kEditNew;
    EditField(console_, text, content_length, key, 0, 0, console_.colours.normal,
              console_.colours.input, kEditRow, kDescriptionColumn);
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

  Program& program_;
  Console& console_;
  Catalogue& index_;
  const Record heading_;
  const int first_;
  const int last_;
  const int window_;
  int top_;
  int pan_ = kFirstPan;
};

}  // namespace

void RunBrowse(Program& program, int first_record) {
  Browse browse(program, first_record);
  browse.Run();
}

}  // namespace qb
