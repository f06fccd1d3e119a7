#include "screens/volume_labels.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue/catalogue.h"
#include "catalogue/padded_text.h"
#include "catalogue/sort_records.h"
#include "catalogue/volume_state.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "dos/dos_errors.h"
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

// The label questions of one disk: the label they settle, whether one was
// written to the disk, and the key that answered the last of their
// messages and options lines, which says what the add screen does next
// (ESC stops adding, S skips the disk, any other key reads it).
class LabelQuestions {
 public:
  LabelQuestions(Session& session, char drive, std::string label)
      : console_(session.console),
        dos_(session.dos),
        index_(session.index),
        drive_(1, drive),
        label_(std::move(label)) {}

  std::string& label() { return label_; }
  KeyCode answer() const { return answer_; }
  bool written() const { return written_; }
  void ForgetAnswer() { answer_ = 0; }

  LabelAnswer Answer() const {
    LabelChoice choice = LabelChoice::kRead;
    if (answer_ == KeyEsc) choice = LabelChoice::kStop;
    if (answer_ == 's' || answer_ == 'S') choice = LabelChoice::kSkip;
    return {choice, label_, written_};
  }

  KeyCode Message(std::string_view text) { return answer_ = ShowMessage(console_, text); }

  // Shows the options for a label that cannot be read or written and waits
  // for the choice: ENTER tries again, S skips the diskette, ESC stops
  // adding, and for a write SPACE indexes it without writing.
  KeyCode OfferOptions(std::string_view message, bool with_space) {
    const Colours& colours = console_.colours;
    Message(message);
    PrintAt(console_.screen, kWriteOptions, 22, 10, colours.highlight);
    if (with_space) PrintAt(console_.screen, kIndexAnyway, 24, 10, colours.highlight);
    answer_ = WaitForOption(console_, with_space);
    ClearBlock(console_.screen, 22, 1, 24, kScreenColumns, colours.normal);
    return answer_;
  }

  // Lets the user type or change the label; there is no way out without a
  // label that is not blank.
  void RunLabelEntry(const std::string& label_as_read) {
    const Colours& colours = console_.colours;
    for (;;) {
      PrintAt(console_.screen, kEnterLabel, 18, 15, colours.highlight);
      std::string field = label_.substr(0, kDosLabelLength);
      int length = 0;
      int key = kEditNew;
      EditField(console_, field, length, key, 0, 0, colours.normal, colours.input, 18, 32);
      length = std::clamp(length, 0, kDosLabelLength);
      const TypedLabel typed =
          JudgeTypedLabel(std::string_view(field).substr(0, length), label_as_read);
      CursorOff(console_.screen);
      ClearBlock(console_.screen, 18, 15, 18, kScreenColumns, colours.normal);
      // A refused label stays in the field for the next try.
      label_ = typed.label;
      if (typed.verdict == TypedLabelVerdict::kBlank) {
        Message(kLabelBlank);
        continue;
      }
      if (typed.verdict == TypedLabelVerdict::kBadCharacter) {
        Message(kLabelCharacters);
        continue;
      }
      return;
    }
  }

  // The records of the volume follow its new label.
  void RelabelVolume(const std::string& old_label) {
    if (!RelabelRecords(index_, old_label, label_)) return;
    PrintAt(console_.screen, kResorting, 15, 20, console_.colours.highlight);
    SortRecords(index_, VolumeKey);
    ClearBlock(console_.screen, 15, 1, 15, kScreenColumns, console_.colours.normal);
  }

  // Writes the label; the user settles a refused write. True when it was
  // written.
  bool WriteLabel() {
    const Colours& colours = console_.colours;
    for (;;) {
      PrintAt(console_.screen, std::string(kCreating) + label_ + " on " + drive_, 18, 15,
              colours.normal);
      dos_.SetVolumeLabel(drive_, label_);
      if (!dos_.DosFailed()) {
        written_ = true;
        return true;
      }
      const int error = dos_.DosErrorNumber();
      if (error == kErrNotReady) {
        // ESC gives up on the drive, as when reading: a drive that stays
        // not ready would otherwise hold the user here for good. Nothing
        // was written, so the adding stops with the label not taken.
        if (Message(kDriveNotReady) == KeyEsc) return false;
        continue;
      }
      // A full disk, a label file that is a directory, a read-only disk:
      // the user decides, and the session's work stays whatever the choice.
      if (OfferOptions(DosErrorText(error) + std::string(kOptionsFollow), true) != KeyEnter) {
        return false;
      }
    }
  }

 private:
  Console& console_;
  Dos& dos_;
  Catalogue& index_;
  const std::string drive_;
  std::string label_;
  KeyCode answer_ = 0;
  bool written_ = false;
};

}  // namespace

void TakeNextDisk(Console& console, Dos& dos, char drive) {
  dos.ChangeDisk(drive);
  ShowDiskImage(console, dos, drive);
}

void ShowDiskImage(Console& console, Dos& dos, char drive) {
  const std::string name = dos.DiskImageName(drive);
  ClearBlock(console.screen, kDiskImageRow, 1, kDiskImageRow, kScreenColumns,
             console.colours.normal);
  if (name.empty()) return;
  std::string shown = std::string(kImageInDrive) + std::string(1, drive) + ": " + name;
  shown.resize(std::min<std::size_t>(shown.size(), kScreenColumns - kDiskImageColumn + 1));
  PrintAt(console.screen, shown, kDiskImageRow, kDiskImageColumn, console.colours.normal);
}

LabelAnswer HandleVolumeLabel(Session& session, char drive_letter) {
  Console& console = session.console;
  Dos& dos = session.dos;
  Catalogue& index = session.index;
  const std::string drive(1, drive_letter);
  LabelQuestions questions(session, drive_letter, std::string());
  std::string& label = questions.label();

  for (;;) {
    label = Padded(dos.GetVolumeLabel(drive), kVolumeLabelLength);
    if (index.setup.HardDiskMode) return questions.Answer();
    if (!dos.DosFailed()) break;
    const int error = dos.DosErrorNumber();
    if (error == kErrNotReady) {
      // ESC gives up on the drive. It ends the adding, not the run: ending
      // the run here would lose every unsaved change to the index.
      if (questions.Message(kDriveNotReady) == KeyEsc) return questions.Answer();
      continue;
    }
    if (error == kErrDeviceIo) {
      // A CD image's description that names a file not there says which;
      // any other unreadable disk is taken for an unformatted one.
      const std::string problem = dos.DiskProblem(drive_letter);
      questions.Message(DosErrorText(error) +
                        (problem.empty() ? std::string(kNotFormatted) : ": " + problem));
      questions.Message(kTryAnother);
      dos.TryAnotherDisk(drive_letter);
      ShowDiskImage(console, dos, drive_letter);
      continue;
    }
    if (error == kErrFileNotFound) break;
    // A label file that is a fifo, a directory or unreadable, a drive
    // letter that is no drive: the user decides; nothing ends the run.
    if (questions.OfferOptions(DosErrorText(error) + std::string(kNotRead), false) == KeyEnter) {
      continue;
    }
    return questions.Answer();
  }

  const bool manual = !index.setup.AutoLabel;
  if (manual) {
    const std::string label_as_read = label;
    questions.RunLabelEntry(label_as_read);
    if (label != label_as_read) {
      // The records follow the new label only once the diskette carries
      // it, or the user chose to index it without: a write given up must
      // leave no record naming a label that no diskette carries.
      if (questions.WriteLabel() || questions.answer() == KeySpace) {
        // Only this disk's own volume follows it: a volume of the old label
        // read from another disk keeps its label.
        if (!HoldsOtherMedium(index, label_as_read, dos.MediumIdentity(drive))) {
          questions.RelabelVolume(label_as_read);
        }
      } else {
        label = label_as_read;
      }
      return questions.Answer();
    }
  }
  if (!IsBlankLabel(label)) return questions.Answer();

  // A diskette without a label that the index knows by its medium (one
  // that took no label when it was read) keeps the label it was read under.
  if (const std::string known = LabelOfMedium(index, dos.MediumIdentity(drive)); !known.empty()) {
    label = known;
    return questions.Answer();
  }
  // Automatic labelling of a diskette without a label.
  label = NextAutomaticLabel(index);
  PrintAt(console.screen, "Disk in drive " + drive + ": has no Label ..", 17, 10,
          console.colours.normal);
  questions.WriteLabel();
  return questions.Answer();
}

LabelAnswer SettleMedium(Session& session, char drive_letter, const std::string& label_read) {
  Console& console = session.console;
  const Colours& colours = console.colours;
  Catalogue& index = session.index;
  const std::string& medium = session.volumes.Medium;
  LabelQuestions questions(session, drive_letter, label_read);
  std::string& label = questions.label();
  while (HoldsOtherMedium(index, label, medium)) {
    // The same disk read before under a label of its own is read again
    // under it, without a question.
    if (const std::string known = LabelOfMedium(index, medium); !known.empty()) {
      label = known;
      return questions.Answer();
    }
    questions.Message(kOtherMedium);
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
    if (key == KeyEsc) return {LabelChoice::kStop, label, questions.written()};
    if (key == 's' || key == 'S') return {LabelChoice::kSkip, label, questions.written()};
    // The new reading takes the volume's place as it is (ESC at the
    // message before stops adding all the same).
    if (key == 'r' || key == 'R') {
      LabelAnswer answer = questions.Answer();
      if (answer.choice == LabelChoice::kRead) answer.choice = LabelChoice::kReplace;
      return answer;
    }
    // Another label: typed, or the next automatic one; it is written to
    // the disk as any label the program gives, and asked about again
    // should it be another disk's too.
    if (index.setup.AutoLabel) {
      label = NextAutomaticLabel(index);
    } else {
      questions.RunLabelEntry(label);
    }
    if (!questions.WriteLabel() && questions.answer() != KeySpace) return questions.Answer();
    questions.ForgetAnswer();
  }
  return questions.Answer();
}

}  // namespace qb
