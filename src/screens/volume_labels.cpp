#include "screens/volume_labels.h"

#include <algorithm>
#include <string>

#include "catalogue/padded_text.h"
#include "catalogue/sort_records.h"
#include "console/keys.h"
#include "console/line_editor.h"

namespace qb {

namespace {

constexpr std::string_view kDriveNotReady = "Drive not ready";
constexpr std::string_view kNotFormatted = " - probably not formatted";
constexpr std::string_view kTryAnother = "Remove this disk and try another";
constexpr std::string_view kEnterLabel = "Enter DOS label:";
constexpr std::string_view kLabelBlank = "Label can't be blank";
constexpr std::string_view kLabelCharacters = "A label can't hold  * ? . , ; : + = < > [ ] / \\ | \"";
constexpr std::string_view kResorting = "Re-sorting for new Label";
constexpr std::string_view kCreating = "Creating Label > ";
constexpr std::string_view kOptionsFollow = "  -  Options follow";
constexpr std::string_view kWriteOptions = "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ";
constexpr std::string_view kIndexAnyway = "[SPACEBAR]-Index, but don't write label";

constexpr int kPlaceReadLabel = 21;
constexpr int kPlaceWriteLabel = 22;

constexpr int kLabelLength = 12;
constexpr int kDosLabelLength = 11;
constexpr int kHighestCounter = 999;

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string::npos; }

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Characters a DOS volume label may not hold; the label service would
// refuse them on writing, which would end the run.
bool IsLabelCharacter(unsigned char ch) {
  if (ch < 0x20 || ch == 0x7F) return false;
  return std::string_view("*?.,;:+=<>[]/\\|\"").find(static_cast<char>(ch)) ==
         std::string_view::npos;
}

bool HoldsOnlyLabelCharacters(std::string_view text) {
  for (char ch : text) {
    if (!IsLabelCharacter(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

void EndOfProgram(Program& program) { program.volumes.EndOfProgramRequest = true; }

// Lets the user type or change the label; there is no way out without a
// label that is not blank.
void RunLabelEntry(Program& program, const std::string& label_as_read) {
  Console& console = program.console;
  const Colours& colours = console.colours;
  std::string& label = program.volumes.CurrentVolumeLabel;
  const std::string read_dos_label = label_as_read.substr(0, kDosLabelLength);
  for (;;) {
    PrintAt(console.screen, kEnterLabel, 18, 15, colours.highlight);
    std::string field = label.substr(0, kDosLabelLength);
    int length = 0;
    int key = kEditNew;
    EditField(console, field, length, key, 0, 0, colours.normal, colours.input, 18, 32);
    length = std::clamp(length, 0, kDosLabelLength);
    const std::string entry = Padded(std::string_view(field).substr(0, length), kDosLabelLength);
    CursorOff(console.screen);
    ClearBlock(console.screen, 18, 15, 18, kScreenColumns, colours.normal);

    if (entry == read_dos_label && !IsBlank(label_as_read)) {
      // Accepted as it stands, not even turned to upper case.
      label = label_as_read;
      return;
    }
    std::string upper = entry;
    for (char& ch : upper) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    label = Padded(upper, kLabelLength);
    if (IsBlank(label)) {
      ShowMessage(console, kLabelBlank);
      continue;
    }
    if (!HoldsOnlyLabelCharacters(Trimmed(label))) {
      ShowMessage(console, kLabelCharacters);
      continue;
    }
    return;
  }
}

// The records of the volume follow its new label.
void RelabelRecords(Program& program, const std::string& old_label) {
  if (IsBlank(old_label)) return;
  Catalogue& index = program.index;
  const std::string& new_label = program.volumes.CurrentVolumeLabel;
  bool relabelled = false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    Record& record = index.At(i);
    if (ReadField(record, fields::Volume) != old_label) continue;
    StoreField(record, fields::Volume, new_label);
    relabelled = true;
  }
  if (!relabelled) return;
  Console& console = program.console;
  PrintAt(console.screen, kResorting, 15, 20, console.colours.highlight);
  SortRecords(index, VolumeKey);
  ClearBlock(console.screen, 15, 1, 15, kScreenColumns, console.colours.normal);
}

// Writes the current volume label; the user settles a refused write.
void WriteLabel(Program& program, const std::string& drive) {
  Console& console = program.console;
  const Colours& colours = console.colours;
  Dos& dos = program.dos;
  const std::string& label = program.volumes.CurrentVolumeLabel;
  for (;;) {
    PrintAt(console.screen, std::string(kCreating) + label + " on " + drive, 18, 15,
            colours.normal);
    dos.SetVolumeLabel(drive, label);
    if (!dos.DosFailed()) {
      program.volumes.LabelWritten = true;
      return;
    }
    const int error = dos.DosErrorNumber();
    if (error == kErrWriteProtect || error == kErrAccessDenied) {
      ShowMessage(console, DosErrorText(error) + std::string(kOptionsFollow));
      PrintAt(console.screen, kWriteOptions, 22, 10, colours.highlight);
      PrintAt(console.screen, kIndexAnyway, 24, 10, colours.highlight);
      console.LastKey = WaitKey(console);
      ClearBlock(console.screen, 22, 1, 24, kScreenColumns, colours.normal);
      if (console.LastKey == KeyEnter) continue;
      return;
    }
    if (error == kErrNotReady) {
      ShowMessage(console, kDriveNotReady);
      // ESC gives up on the drive, as when reading: a drive that stays not
      // ready would otherwise hold the user here for good. Nothing was
      // written, so the adding stops with the label not taken.
      if (console.LastKey == KeyEsc) return;
      continue;
    }
    program.app.FailurePlace = kPlaceWriteLabel;
    EndOfProgram(program);
    return;
  }
}

}  // namespace

void HandleVolumeLabel(Program& program, char drive_letter) {
  Console& console = program.console;
  Dos& dos = program.dos;
  Catalogue& index = program.index;
  std::string& label = program.volumes.CurrentVolumeLabel;
  const std::string drive(1, drive_letter);
  program.volumes.LabelWritten = false;

  for (;;) {
    label = Padded(dos.GetVolumeLabel(drive), kLabelLength);
    if (index.setup.HardDiskMode) return;
    if (!dos.DosFailed()) break;
    const int error = dos.DosErrorNumber();
    if (error == kErrNotReady) {
      ShowMessage(console, kDriveNotReady);
      // ESC gives up on the drive. It ends the adding, not the run: ending
      // the run here would lose every unsaved change to the index.
      if (console.LastKey == KeyEsc) return;
      continue;
    }
    if (error == kErrDeviceIo) {
      ShowMessage(console, DosErrorText(error) + std::string(kNotFormatted));
      ShowMessage(console, kTryAnother);
      continue;
    }
    if (error == kErrFileNotFound) break;
    program.app.FailurePlace = kPlaceReadLabel;
    EndOfProgram(program);
    return;
  }

  const bool manual = !index.setup.AutoLabel;
  if (manual) {
    const std::string label_as_read = label;
    RunLabelEntry(program, label_as_read);
    if (label != label_as_read) {
      RelabelRecords(program, label_as_read);
      WriteLabel(program, drive);
      return;
    }
  }
  if (!IsBlank(label)) return;

  // Automatic labelling of a diskette without a label.
  ++index.LabelCounter;
  if (index.LabelCounter > kHighestCounter || index.LabelCounter < 1) index.LabelCounter = 1;
  std::string number = std::to_string(index.LabelCounter);
  number.insert(0, 3 - number.size(), '0');
  label = Padded(Trimmed(index.setup.LabelStarter) + number, kLabelLength);
  PrintAt(console.screen, "Disk in drive " + drive + ": has no Label ..", 17, 10,
          console.colours.normal);
  WriteLabel(program, drive);
}

}  // namespace qb
