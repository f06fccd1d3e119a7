/*
 * Draws the setup form and edits the index's setup values in place, one field at a time, until
 * Esc. RunSetup is a loop over the current field: each case asks for a value, stores it and names
 * the next field, and the form cycles from the last field to the first. One-letter fields go
 * through AskField to AskSetupLetter, while the label starter uses the line editor. The first
 * drive decides whether the second drive and the label mode are asked at all. Blank drives are
 * restored after the loop.
 */
#include "screens/setup_screen.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "screens/file_status.h"
#include "screens/main_menu.h"

namespace qb {

namespace {

struct ScreenLine {
  int row;
  std::string_view text;
};

// The texts print from column 1, which puts each "_" slot at column 53, the kValueColumn where
// values are written over it. Moving a line means changing its kRow constant too.
constexpr std::array<ScreenLine, 11> kLines{{
    {5, "    [ESC]-To Quit"},
    {7, "    1.  Drives to be Indexed:"},
    {8, "                                        Drive 1:  > _ <"},
    {9, "            Can be same as Drive 1 ---> Drive 2:  > _ <"},
    {11, "    2.  Options:"},
    {12, "        Normaly Print to File or Printer (F/P):   > _ <"},
    {13, "       Automatic or Manual Disk Labeling (A/M):   > _ <"},
    {14, "                          Printer Type (1/2/3):   > _ <"},
    {15, "       [ 1-Epson  2-DeskJet/Laser  3-Neither ]"},
    {17, "    3.  Computer Generated Label Starter String:  > ________ <"},
    {19, "    NOTE - This Set-Up is unique for :"},
}};

constexpr std::string_view kBadDrive = "Not a valid drive letter";
constexpr std::string_view kEditHint = "Edit & [ENTER]";

constexpr int kValueColumn = 53;
constexpr int kRowDrive1 = 8;
constexpr int kRowDrive2 = 9;
constexpr int kRowPrintTo = 12;
constexpr int kRowLabelMode = 13;
constexpr int kRowPrinterType = 14;
constexpr int kRowStarter = 17;
constexpr int kStarterWidth = 8;

enum class Field { kDrive1, kDrive2, kPrintTo, kLabelMode, kPrinterType, kStarter, kEnd };

// Drive letters after B are not diskette drives, unless they hold a stack
// of disks.
bool IsHardDisk(const Dos& dos, char drive) {
  // A blank or a digit sorts below 'B', so a refused drive left blank does not count as a hard
  // disk.
  return static_cast<unsigned char>(drive) > 'B' && !dos.HoldsStack(drive);
}

char PrinterTypeChar(int type) {
  // A type outside 1 to 9 shows as a blank, which Enter cannot confirm, so the user has to type a
  // digit.
  return type >= 1 && type <= 9 ? static_cast<char>('0' + type) : ' ';
}

void ShowValue(Console& console, int row, char value) {
  PrintHighlight(console, std::string(1, value), row, kValueColumn);
}

// How a one-letter field ended.
enum class Move { kEsc, kUp, kDown, kTaken };

Move AskField(Console& console, int row, char& value) {
  switch (AskSetupLetter(console, row, value)) {
    case KeyEsc: return Move::kEsc;
    case KeyUp: return Move::kUp;
    case KeyDown: return Move::kDown;
    // Every key but Esc, Up and Down ends here, so an extended key without a meaning of its own
    // takes the value as it stands.
    default: return Move::kTaken;
  }
}

}  // namespace

// Loops until a key decides the field. value is written only when a character is accepted; Esc and
// extended keys return with it untouched.
KeyCode AskSetupLetter(Console& console, int row, char& value) {
  KeyCode key = 0;
  for (;;) {
    PrintAt(console.screen, std::string{' ', value, ' '}, row, kValueColumn - 1,
            console.colours.input);
    key = WaitKey(console);
    if (key == KeyEsc) break;
    // Enter accepts the value shown.
    if (key == KeyEnter) key = static_cast<unsigned char>(value);
    // Left and Right act as Up and Down, so callers need to handle just one pair.
    if (key == KeyRight) key = KeyDown;
    if (key == KeyLeft) key = KeyUp;
    if (key < 0) break;  // an extended key leaves the value as it is
    // Lower case becomes upper case by code: 'c' is 99 and turns into 67, 'C'. The range check
    // comes afterwards, so '{' (123) becomes 91, just past 'Z', and is refused.
    if (key > 96) key -= 32;
    if (key < '1' || key > 'Z') continue;  // so a blank cannot be confirmed
    value = static_cast<char>(key);
    break;
  }
  console.LastKey = key;
  PrintAt(console.screen, std::string{' ', value, ' '}, row, kValueColumn - 1,
          console.colours.highlight);
  return key;
}

// Esc ends the form but undoes nothing: fields taken before it keep their new values.
void RunSetup(Session& session) {
  Console& console = session.console;
  Catalogue& index = session.index;
  SetupValues& setup = index.setup;

  for (const ScreenLine& line : kLines) PrintNormal(session.console, line.text, line.row, 1);
  PrintHighlight(session.console, index.IndexFileName, 19, 40);
  ShowFileStatus(session);

  // The drive cases write straight into setup, so these copies are what the end of the function
  // restores from and compares with.
  const char noted_drive1 = setup.Drive1;
  const char noted_drive2 = setup.Drive2;

  ShowValue(console, kRowDrive1, setup.Drive1);
  ShowValue(console, kRowDrive2, setup.Drive2);
  ShowValue(console, kRowPrintTo, setup.PrintTo);
  ShowValue(console, kRowLabelMode, setup.LabelMode);
  ShowValue(console, kRowPrinterType, PrinterTypeChar(setup.PrinterType));
  PrintHighlight(session.console, setup.LabelStarter, kRowStarter, kValueColumn);

  Field field = Field::kDrive1;
  while (field != Field::kEnd) {
    switch (field) {
      case Field::kDrive1: {
        const Move move = AskField(console, kRowDrive1, setup.Drive1);
        if (move == Move::kEsc) {
          field = Field::kEnd;
        } else if (move == Move::kUp) {
          field = Field::kPrinterType;
        } else if (move == Move::kDown) {
          field = Field::kDrive2;
        } else if (!session.dos.DriveExists(std::string(1, setup.Drive1))) {
          ShowMessage(console, kBadDrive);
          // field stays the same, so the drive is asked again, now blank, and Enter alone cannot
          // get past it.
          setup.Drive1 = ' ';
        } else {
          // The diskette-only fields depend on the drive just chosen.
          setup.HardDiskMode = IsHardDisk(session.dos, setup.Drive1);
          field = Field::kDrive2;
        }
        break;
      }
      case Field::kDrive2: {
        // Tested again on each visit, because Down leaves the first drive without passing the
        // check above. With a hard disk C, Drive2 becomes C, the label mode M, and the form moves
        // on to the print field without asking.
        if (IsHardDisk(session.dos, setup.Drive1)) {
          // A hard disk is read once per command and keeps its own label.
          setup.Drive2 = setup.Drive1;
          setup.HardDiskMode = true;
          setup.AutoLabel = false;
          if (setup.LabelMode != 'M') {
            setup.LabelMode = 'M';
            index.IndexChanged = true;
          }
          ShowValue(console, kRowDrive2, setup.Drive2);
          ShowValue(console, kRowLabelMode, setup.LabelMode);
          field = Field::kPrintTo;
          break;
        }
        const Move move = AskField(console, kRowDrive2, setup.Drive2);
        if (move == Move::kEsc) {
          field = Field::kEnd;
        } else if (move == Move::kUp) {
          field = Field::kDrive1;
        } else if (move == Move::kDown) {
          field = Field::kPrintTo;
        } else if (!session.dos.DriveExists(std::string(1, setup.Drive2))) {
          ShowMessage(console, kBadDrive);
          setup.Drive2 = ' ';
        } else {
          field = Field::kPrintTo;
        }
        break;
      }
      case Field::kPrintTo: {
        // A local copy is edited, so a letter that is not a choice never reaches setup and a real
        // change can be told from a confirmation.
        char value = setup.PrintTo;
        const Move move = AskField(console, kRowPrintTo, value);
        if (move == Move::kEsc) {
          field = Field::kEnd;
        } else if (move == Move::kUp) {
          // With a hard disk, going up to the second drive would bounce straight back here, so Up
          // skips it.
          field = setup.HardDiskMode ? Field::kDrive1 : Field::kDrive2;
        } else if (move == Move::kDown) {
          field = Field::kLabelMode;
        } else {
          // Any answer but P counts as F: typing X shows and stores F.
          if (value != 'P') value = 'F';
          setup.PrintToPrinter = value == 'P';
          ShowValue(console, kRowPrintTo, value);
          if (value != setup.PrintTo) {
            setup.PrintTo = value;
            index.IndexChanged = true;
          }
          field = Field::kLabelMode;
        }
        break;
      }
      case Field::kLabelMode: {
        // This skip leads forward only, which is why Up from the printer type goes directly to the
        // print field in hard disk mode.
        if (setup.HardDiskMode) {
          field = Field::kPrinterType;
          break;
        }
        char value = setup.LabelMode;
        const Move move = AskField(console, kRowLabelMode, value);
        if (move == Move::kEsc) {
          field = Field::kEnd;
        } else if (move == Move::kUp) {
          field = Field::kPrintTo;
        } else if (move == Move::kDown) {
          field = Field::kPrinterType;
        } else {
          if (value != 'A') value = 'M';
          setup.AutoLabel = value == 'A';
          ShowValue(console, kRowLabelMode, value);
          if (value != setup.LabelMode) {
            setup.LabelMode = value;
            index.IndexChanged = true;
          }
          field = Field::kPrinterType;
        }
        break;
      }
      case Field::kPrinterType: {
        char value = PrinterTypeChar(setup.PrinterType);
        const Move move = AskField(console, kRowPrinterType, value);
        if (move == Move::kEsc) {
          field = Field::kEnd;
        } else if (move == Move::kUp) {
          field = setup.HardDiskMode ? Field::kPrintTo : Field::kLabelMode;
        } else if (move == Move::kDown) {
          field = Field::kStarter;
        } else {
          const int type = value >= '0' && value <= '9' ? value - '0' : 0;
          ShowValue(console, kRowPrinterType, value);
          // This break leaves the switch with field unchanged. A 7 or a letter is not stored, and
          // the next round starts from the type still in setup.
          if (type < 1 || type > 3) break;  // asked again
          setup.PrinterHasCodes = type != 3;
          if (type != setup.PrinterType) {
            setup.PrinterType = type;
            index.IndexChanged = true;
          }
          field = Field::kStarter;
        }
        break;
      }
      case Field::kStarter: {
        // The starter is asked only with automatic labels; otherwise the step passes on to the
        // first drive.
        if (!setup.AutoLabel) {
          field = Field::kDrive1;  // the form cycles
          break;
        }
        PrintHighlight(session.console, kEditHint, kRowStarter, 64);
        std::string text = setup.LabelStarter;
        text.resize(kStarterWidth, ' ');
        int length = 0;
        // key goes in as the edit mode and comes back as the key that ended the edit.
        int key = kEditNew;
        EditField(console, text, length, key, 0, 1, console.colours.normal, console.colours.input,
                  kRowStarter, kValueColumn);
        console.LastKey = key;
        CursorOff(console.screen);
        // Cutting to the edited length and padding again gives eight characters with blanks at the
        // end: "AB" with length 2 becomes AB and six blanks.
        text.resize(static_cast<std::size_t>(length));
        text.resize(kStarterWidth, ' ');
        // Esc blanks the field on the screen only; setup.LabelStarter is not touched.
        if (key == KeyEsc) text = std::string(kStarterWidth, ' ');
        PrintHighlight(session.console, text, kRowStarter, kValueColumn);
        if (key == KeyEsc) {
          field = Field::kEnd;
        } else if (key == KeyUp) {
          field = Field::kPrinterType;
        } else if (key == KeyDown) {
          field = Field::kDrive1;
        } else {
          ClearBlock(console.screen, kRowStarter, 64, kRowStarter, kScreenColumns,
                     console.colours.normal);
          // Only a different starter resets the label counter; confirming the same one lets it run
          // on.
          if (text != setup.LabelStarter) {
            setup.LabelStarter = text;
            index.LabelCounter = 0;
            index.IndexChanged = true;
          }
          field = Field::kDrive1;
        }
        break;
      }
      case Field::kEnd: break;
    }
  }

  // A drive refused and left blank keeps the letter it had before: an
  // index must not be saved without a drive to read.
  if (setup.Drive1 == ' ') setup.Drive1 = noted_drive1;
  if (setup.Drive2 == ' ') setup.Drive2 = noted_drive2;
  // Compared after the restore, so a drive that was refused and then put back does not mark the
  // index as changed.
  if (setup.Drive1 != noted_drive1 || setup.Drive2 != noted_drive2) index.IndexChanged = true;
  // Worked out again because the restore may have replaced a blank first drive with a hard disk
  // letter.
  setup.HardDiskMode = IsHardDisk(session.dos, setup.Drive1);
  CursorOff(console.screen);
}

}  // namespace qb
