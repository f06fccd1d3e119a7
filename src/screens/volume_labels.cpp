#include "screens/volume_labels.h"

#include <algorithm>
#include <string>

#include "catalogue/padded_text.h"
#include "catalogue/sort_records.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "scan/label_rules.h"

namespace qb {

namespace {

constexpr std::string_view kDriveNotReady = "Drive not ready";
constexpr std::string_view kNotFormatted = " - probably not formatted";
constexpr std::string_view kTryAnother = "Remove this disk and try another";
constexpr std::string_view kEnterLabel = "Enter DOS label:";
constexpr std::string_view kLabelBlank = "Label can't be blank";
// The message line holds 48 characters.
constexpr std::string_view kLabelCharacters = "Not in a label: * ? . , ; : + = < > [ ] / \\ | \"";
constexpr std::string_view kNotRead = " - label not read";
constexpr std::string_view kResorting = "Re-sorting for new Label";
constexpr std::string_view kCreating = "Creating Label > ";
constexpr std::string_view kOptionsFollow = "  -  Options follow";
constexpr std::string_view kWriteOptions = "[ENTER]-Try again     [S]-skip     [ESC]-Quit  ";
constexpr std::string_view kIndexAnyway = "[SPACEBAR]-Index, but don't write label";
constexpr std::string_view kImageInDrive = "Image in ";
constexpr std::string_view kOtherMedium = "Another disk has this label in the index";
constexpr std::string_view kMediumOptions =
    "[R]-Read in its place   [L]-Other label   [S]-skip   [ESC]-Quit";

// Where the add screen shows the disk image in a drive: below "Reading
// Drive", on a row nothing else of the screen uses.
constexpr int kDiskImageRow = 16;
constexpr int kDiskImageColumn = 35;

// Waits for one of the keys of the options line: ENTER, S (either case)
// or ESC.
KeyCode WaitForOption(Console& console, bool with_space) {
  for (;;) {
    const KeyCode key = WaitKey(console);
    if (key == KeyEnter || key == KeyEsc || key == 's' || key == 'S') return key;
    if (with_space && key == KeySpace) return key;
    Beep(console);
  }
}

// Shows the options for a label that cannot be read or written and waits
// for the choice (in LastKey): ENTER tries again, S skips the diskette,
// ESC stops adding, and for a write SPACE indexes it without writing.
void OfferOptions(Session& session, std::string_view message, bool with_space) {
  Console& console = session.console;
  const Colours& colours = console.colours;
  ShowMessage(console, message);
  PrintAt(console.screen, kWriteOptions, 22, 10, colours.highlight);
  if (with_space) PrintAt(console.screen, kIndexAnyway, 24, 10, colours.highlight);
  console.LastKey = WaitForOption(console, with_space);
  ClearBlock(console.screen, 22, 1, 24, kScreenColumns, colours.normal);
}

// Lets the user type or change the label; there is no way out without a
// label that is not blank.
void RunLabelEntry(Session& session, const std::string& label_as_read) {
  Console& console = session.console;
  const Colours& colours = console.colours;
  std::string& label = session.volumes.CurrentVolumeLabel;
  for (;;) {
    PrintAt(console.screen, kEnterLabel, 18, 15, colours.highlight);
    std::string field = label.substr(0, kDosLabelLength);
    int length = 0;
    int key = kEditNew;
    EditField(console, field, length, key, 0, 0, colours.normal, colours.input, 18, 32);
    length = std::clamp(length, 0, kDosLabelLength);
    const TypedLabel typed =
        JudgeTypedLabel(std::string_view(field).substr(0, length), label_as_read);
    CursorOff(console.screen);
    ClearBlock(console.screen, 18, 15, 18, kScreenColumns, colours.normal);
    // A refused label stays in the field for the next try.
    label = typed.label;
    if (typed.verdict == TypedLabelVerdict::kBlank) {
      ShowMessage(console, kLabelBlank);
      continue;
    }
    if (typed.verdict == TypedLabelVerdict::kBadCharacter) {
      ShowMessage(console, kLabelCharacters);
      continue;
    }
    return;
  }
}

// The records of the volume follow its new label.
void RelabelVolume(Session& session, const std::string& old_label) {
  Catalogue& index = session.index;
  if (!RelabelRecords(index, old_label, session.volumes.CurrentVolumeLabel)) return;
  Console& console = session.console;
  PrintAt(console.screen, kResorting, 15, 20, console.colours.highlight);
  SortRecords(index, VolumeKey);
  ClearBlock(console.screen, 15, 1, 15, kScreenColumns, console.colours.normal);
}

// Writes the current volume label; the user settles a refused write.
void WriteLabel(Session& session, const std::string& drive) {
  Console& console = session.console;
  const Colours& colours = console.colours;
  Dos& dos = session.dos;
  const std::string& label = session.volumes.CurrentVolumeLabel;
  for (;;) {
    PrintAt(console.screen, std::string(kCreating) + label + " on " + drive, 18, 15,
            colours.normal);
    dos.SetVolumeLabel(drive, label);
    if (!dos.DosFailed()) {
      session.adding.LabelWritten = true;
      return;
    }
    const int error = dos.DosErrorNumber();
    if (error == kErrNotReady) {
      ShowMessage(console, kDriveNotReady);
      // ESC gives up on the drive, as when reading: a drive that stays not
      // ready would otherwise hold the user here for good. Nothing was
      // written, so the adding stops with the label not taken.
      if (console.LastKey == KeyEsc) return;
      continue;
    }
    // A full disk, a label file that is a directory, a read-only disk: the
    // user decides, and the session's work stays whatever the choice.
    OfferOptions(session, DosErrorText(error) + std::string(kOptionsFollow), true);
    if (console.LastKey != KeyEnter) return;
  }
}

}  // namespace

void TakeNextDisk(Session& session, char drive) {
  session.dos.ChangeDisk(drive);
  ShowDiskImage(session, drive);
}

void ShowDiskImage(Session& session, char drive) {
  Console& console = session.console;
  const std::string name = session.dos.DiskImageName(drive);
  ClearBlock(console.screen, kDiskImageRow, 1, kDiskImageRow, kScreenColumns,
             console.colours.normal);
  if (name.empty()) return;
  std::string shown = std::string(kImageInDrive) + std::string(1, drive) + ": " + name;
  shown.resize(std::min<std::size_t>(shown.size(), kScreenColumns - kDiskImageColumn + 1));
  PrintAt(console.screen, shown, kDiskImageRow, kDiskImageColumn, console.colours.normal);
}

void HandleVolumeLabel(Session& session, char drive_letter) {
  Console& console = session.console;
  Dos& dos = session.dos;
  Catalogue& index = session.index;
  std::string& label = session.volumes.CurrentVolumeLabel;
  const std::string drive(1, drive_letter);
  session.adding.LabelWritten = false;

  for (;;) {
    label = Padded(dos.GetVolumeLabel(drive), kVolumeLabelLength);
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
      // A CD image's description that names a file not there says which;
      // any other unreadable disk is taken for an unformatted one.
      const std::string problem = dos.DiskProblem(drive_letter);
      ShowMessage(console, DosErrorText(error) +
                               (problem.empty() ? std::string(kNotFormatted) : ": " + problem));
      ShowMessage(console, kTryAnother);
      dos.TryAnotherDisk(drive_letter);
      ShowDiskImage(session, drive_letter);
      continue;
    }
    if (error == kErrFileNotFound) break;
    // A label file that is a fifo, a directory or unreadable, a drive
    // letter that is no drive: the user decides; nothing ends the run.
    OfferOptions(session, DosErrorText(error) + std::string(kNotRead), false);
    if (console.LastKey == KeyEnter) continue;
    return;
  }

  const bool manual = !index.setup.AutoLabel;
  if (manual) {
    const std::string label_as_read = label;
    RunLabelEntry(session, label_as_read);
    if (label != label_as_read) {
      // The records follow the new label only once the diskette carries
      // it, or the user chose to index it without: a write given up must
      // leave no record naming a label that no diskette carries.
      WriteLabel(session, drive);
      if (session.adding.LabelWritten || console.LastKey == KeySpace) {
        // Only this disk's own volume follows it: a volume of the old label
        // read from another disk keeps its label.
        if (!HoldsOtherMedium(index, label_as_read, dos.MediumIdentity(drive))) {
          RelabelVolume(session, label_as_read);
        }
      } else {
        label = label_as_read;
      }
      return;
    }
  }
  if (!IsBlankLabel(label)) return;

  // A diskette without a label that the index knows by its medium (one
  // that took no label when it was read) keeps the label it was read under.
  if (const std::string known = LabelOfMedium(index, dos.MediumIdentity(drive)); !known.empty()) {
    label = known;
    return;
  }
  // Automatic labelling of a diskette without a label.
  label = NextAutomaticLabel(index);
  PrintAt(console.screen, "Disk in drive " + drive + ": has no Label ..", 17, 10,
          console.colours.normal);
  WriteLabel(session, drive);
}

void SettleMedium(Session& session, char drive_letter) {
  Console& console = session.console;
  const Colours& colours = console.colours;
  Catalogue& index = session.index;
  VolumeState& volume = session.volumes;
  const std::string drive(1, drive_letter);
  session.adding.ReplaceVolume = false;
  while (HoldsOtherMedium(index, volume.CurrentVolumeLabel, volume.Medium)) {
    // The same disk read before under a label of its own is read again
    // under it, without a question.
    if (const std::string known = LabelOfMedium(index, volume.Medium); !known.empty()) {
      volume.CurrentVolumeLabel = known;
      return;
    }
    ShowMessage(console, kOtherMedium);
    PrintAt(console.screen, kMediumOptions, 22, 10, colours.highlight);
    KeyCode key = 0;
    for (;;) {
      key = WaitKey(console);
      if (key == KeyEsc || key == 's' || key == 'S' || key == 'r' || key == 'R' || key == 'l' ||
          key == 'L') {
        break;
      }
      Beep(console);
    }
    ClearBlock(console.screen, 22, 1, 24, kScreenColumns, colours.normal);
    if (key == KeyEsc || key == 's' || key == 'S') {
      console.LastKey = key;
      return;
    }
    if (key == 'r' || key == 'R') {
      // The new reading takes the volume's place as it is.
      session.adding.ReplaceVolume = true;
      return;
    }
    // Another label: typed, or the next automatic one; it is written to
    // the disk as any label the program gives, and asked about again
    // should it be another disk's too.
    if (index.setup.AutoLabel) {
      volume.CurrentVolumeLabel = NextAutomaticLabel(index);
    } else {
      RunLabelEntry(session, volume.CurrentVolumeLabel);
    }
    WriteLabel(session, drive);
    if (!session.adding.LabelWritten && console.LastKey != KeySpace) return;
    console.LastKey = 0;
  }
}

}  // namespace qb
