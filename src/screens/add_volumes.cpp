#include "screens/add_volumes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/archive_reader.h"
#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/limits.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "console/console.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "dos/dos.h"
#include "scan/content_hasher.h"
#include "scan/read_volume.h"
#include "scan/scan_directory.h"
#include "screens/file_status.h"
#include "screens/remove_volumes.h"
#include "screens/shell.h"
#include "screens/volume_labels.h"

namespace qb {

namespace {

constexpr std::string_view kPromptQuestion = "Prompt for File Descriptions? (Y/N)";
constexpr std::string_view kHitEnterFor = "Hit [ENTER] for ....";
constexpr std::string_view kIndexing = "Indexing:";
constexpr std::string_view kPlaceDisk = " Place disk in drive ";
constexpr std::string_view kAndHitEnter = " and hit [ENTER] ";
constexpr std::string_view kToQuit = "  >> [ESC] to quit <<  ";
constexpr std::string_view kBoxTop = "\xDA\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kBoxSide = "\xB3";
constexpr std::string_view kBoxBottom = "\xC0\xC4\xC4\xC4\xC4\xC4\xD9";
constexpr std::string_view kReadingDrive = "Reading Drive ";
constexpr std::string_view kFinish = " Finish ";
constexpr std::string_view kVolumeLimitReached = "Ending adds: Volume Limit Reached";

constexpr std::string_view kNinthLevel = "Ninth directory level not indexed..";
constexpr std::string_view kNotIndexed = "Current diskette is NOT indexed";
constexpr std::string_view kFileIsFull = "File is full.";
constexpr std::string_view kReadFailed = "Can't read the disk: ";
constexpr std::string_view kReadingStopped = "Reading stopped: the volume is as it was";
// After the count of files of the volume not read again; with five digits
// it fits the message line's 48 characters.
constexpr std::string_view kNotReadAgain = " not read: [ENTER]-Keep old [ESC]-Take new";
constexpr std::string_view kEditPrompt = "Edit description for: ";
constexpr std::string_view kEndPrompting = "Hit [ESC] to End prompting for this disk";

constexpr int kFirstDriveRow = 10;
constexpr int kSecondDriveRow = 18;
constexpr int kPathFieldWidth = 55;
constexpr std::string_view kSkipped = "Not readable, skipped: ";
constexpr std::string_view kArchiveDamaged = "Damaged archive, read in part: ";
constexpr std::string_view kArchiveTooLarge = "Archive too large, read in part: ";
constexpr int kSkippedWidth = 70;
constexpr std::string_view kHashing = "Hashing: ";
constexpr std::string_view kHashingStopped = "Hashing stopped: the volume is as it was";

// The scan as the add screen shows it: the directory being read in
// hard-disk mode, the description prompts, the level not read, and a stop
// between directories when an end request has come.
class ScanScreen : public ReadingObserver {
 public:
  explicit ScanScreen(Session& session) : session_(session) {}

  // The scan stops at an end request or at ESC, and puts the volume back;
  // the add screen then raises the request, or says the volume was not
  // read. While descriptions are asked for, the keys are the prompts'.
  bool StopRequested() override {
    if (session_.console.terminal.EndRequest() != 0) return true;
    if (session_.volumes.PromptDescriptions) return false;
    // A look at the keys every few tens of milliseconds answers ESC at
    // once without a look per directory.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_look_ < kKeyLookInterval) return false;
    last_look_ = now;
    // The terminal's own poll: the key readers would raise an end request
    // in the middle of the reading.
    escaped_ = session_.console.terminal.PollKey() == KeyEsc;
    return escaped_;
  }
  // Whether ESC stopped the scan, its hashing or the free-space count.
  bool Escaped() const { return escaped_; }
  // ESC during the free-space count of the volume read, looked for from
  // the count's first piece on: the next question drops keys typed ahead
  // anyway.
  bool StopCounting() override {
    const auto now = std::chrono::steady_clock::now();
    if (now - count_look_ < kKeyLookInterval) return false;
    count_look_ = now;
    escaped_ = session_.console.terminal.PollKey() == KeyEsc;
    return escaped_;
  }
  void EnteringDirectory(std::string_view path) override {
    if (session_.index.setup.HardDiskMode) {
      std::string shown(path.substr(0, kPathFieldWidth));
      shown.resize(kPathFieldWidth, ' ');
      PrintAt(session_.console.screen, shown, 21, 11, session_.console.colours.highlight);
    }
    // The scan reads no key for a long time: what it shows is presented
    // as it goes, at most every few tens of milliseconds.
    session_.console.PresentProgress();
  }
  void StillReading() override { session_.console.PresentProgress(); }
  void SkippedDirectory(std::string_view path, int) override {
    std::string shown = std::string(kSkipped) + std::string(path);
    shown.resize(kSkippedWidth, ' ');
    PrintAt(session_.console.screen, shown, 22, 10, session_.console.colours.highlight);
    session_.console.PresentProgress();
  }
  // On the message line, without waiting: the reading goes on.
  void ArchiveTrouble(std::string_view path, ArchiveStatus status) override {
    ShowNote(session_.console,
             std::string(status == ArchiveStatus::kTooLarge ? kArchiveTooLarge : kArchiveDamaged) +
                 std::string(path));
    session_.console.PresentProgress();
  }
  bool Describe(Record& record, bool new_file) override {
    const bool go_on = !new_file || PromptForDescription(record);
    CursorOff(session_.console.screen);
    ClearBlock(session_.console.screen, 19, 1, 21, kScreenColumns, session_.console.colours.normal);
    return go_on;
  }
  void TooDeep() override {
    PrintAt(session_.console.screen, kNinthLevel, 22, 15, session_.console.colours.highlight);
  }
  // The hashing of --hash: its bytes and estimate on the row the skipped
  // directories use, which no longer change once the directories are read.
  void Hashing(std::uint64_t done, std::uint64_t total) override {
    const auto now = std::chrono::steady_clock::now();
    if (hash_start_ == std::chrono::steady_clock::time_point{}) hash_start_ = now;
    std::string shown =
        std::string(kHashing) +
        HashingProgressText(done, total, std::chrono::duration<double>(now - hash_start_).count());
    shown.resize(kSkippedWidth, ' ');
    PrintAt(session_.console.screen, shown, 22, 10, session_.console.colours.highlight);
    session_.console.PresentProgress();
  }
  // An end request, or ESC: a key is looked for only every so often, and
  // never in the first moments, so that keys typed ahead for the next
  // prompt of a short hashing stay where they are.
  bool StopHashing() override {
    if (session_.console.terminal.EndRequest() != 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (hash_start_ == std::chrono::steady_clock::time_point{} ||
        now - hash_start_ < kKeyPollInterval || now - last_poll_ < kKeyPollInterval) {
      return false;
    }
    last_poll_ = now;
    escaped_ = session_.console.terminal.PollKey() == KeyEsc;
    return escaped_;
  }
  // Whether the hashing had begun.
  bool Hashed() const { return hash_start_ != std::chrono::steady_clock::time_point{}; }
  // Asked on the message line; ESC lets the old records go.
  bool KeepUnread(const UnreadRecords& unread) override {
    // The answer is no request to stop adding.
    return ShowMessage(session_.console,
                       std::to_string(unread.files) + std::string(kNotReadAgain)) != KeyEsc;
  }

 private:
  // Asks for the description of a new file; ESC (false) ends the prompts
  // for the rest of the volume and leaves the description as it is.
  bool PromptForDescription(Record& record) {
    Console& console = session_.console;
    const Colours& colours = console.colours;
    const std::string title = std::string(kEditPrompt) + ReadField(record, fields::FileName) + "." +
                              ReadField(record, fields::Ext);
    PrintAt(console.screen, title, 19, 10, colours.highlight);
    PrintAt(console.screen, kEndPrompting, 21, 10, colours.highlight);
    std::string text = ReadField(record, fields::Description);
    int length = 0;
    int key = kEditNew;
    EditField(console, text, length, key, 0, 0, colours.normal, colours.input, 20, 10);
    if (key == KeyEsc) return false;
    length = std::clamp(length, 0, static_cast<int>(text.size()));
    StoreField(record, fields::Description, std::string_view(text).substr(0, length));
    return true;
  }

  static constexpr std::chrono::milliseconds kKeyPollInterval{100};
  static constexpr std::chrono::milliseconds kKeyLookInterval{50};

  Session& session_;
  std::chrono::steady_clock::time_point hash_start_{};
  std::chrono::steady_clock::time_point last_poll_{};
  std::chrono::steady_clock::time_point last_look_{};
  std::chrono::steady_clock::time_point count_look_{};
  bool escaped_ = false;
};

// Tells the user that the volume was not indexed, and why; returns the key
// that answered the message (ESC there stops adding).
KeyCode ShowNotIndexed(Console& console, std::string_view why) {
  PrintAt(console.screen, kNotIndexed, 23, 10, console.colours.normal);
  return ShowMessage(console, why);
}

// Asks once whether new files get a description prompt; only Y or y says
// yes.
bool AskForDescriptions(Console& console) {
  PrintAt(console.screen, kPromptQuestion, 12, 15, console.colours.highlight);
  SetCursorPos(console.screen, 12, 51);
  std::string answer = "N";
  EditInPlace(console, answer, console.colours.input);
  CursorOff(console.screen);
  ClearBlock(console.screen, 12, 1, 12, kScreenColumns, console.colours.normal);
  return answer == "Y" || answer == "y";
}

void ShowDrivePrompt(Console& console, const SetupValues& setup, char drive, int row) {
  const Colours& colours = console.colours;
  if (setup.HardDiskMode) {
    PrintAt(console.screen, kHitEnterFor, row, 5, colours.normal);
    PrintAt(console.screen, kIndexing, 21, 1, colours.normal);
  } else {
    PrintAt(console.screen, kPlaceDisk, row, 5, colours.normal);
    PrintAt(console.screen, kAndHitEnter, row, 35, colours.normal);
  }
  const std::string middle =
      std::string(kBoxSide) + "  " + std::string(1, drive) + "  " + std::string(kBoxSide);
  PrintAt(console.screen, kBoxTop, row - 1, 27, colours.input);
  PrintAt(console.screen, middle, row, 27, colours.input);
  PrintAt(console.screen, kBoxBottom, row + 1, 27, colours.input);
  PrintAt(console.screen, kToQuit, row, 57, colours.input);
}

// How adding goes on after the reading of a disk.
enum class AfterReading {
  kNextDisk,
  // ESC answered the reading's last message: adding stops once the file
  // status is shown again.
  kLastDisk,
  kStop,  // the table is full, or the user stopped the reading
};

// Reads the diskette in the drive under the current volume label, asking
// for the descriptions of new files when prompt is set; replace: the
// reading takes the place of the volume of the label as it is.
AfterReading ReadVolume(Session& session, char drive, bool prompt, bool replace) {
  Console& console = session.console;
  Catalogue& index = session.index;
  Dos& dos = session.dos;
  VolumeState& volume = session.volumes;
  const std::string letter(1, drive);

  ClearBlock(console.screen, 17, 1, 18, kScreenColumns, console.colours.normal);
  PrintAt(console.screen,
          Padded(std::string(kReadingDrive) + letter + ":   " + volume.CurrentVolumeLabel, 55), 15,
          35, console.colours.normal);

  volume.PromptDescriptions = prompt;
  ScanScreen screen(session);
  const VolumeReading reading = ReadVolumeInDrive(dos, index, volume, drive, replace, screen);
  const ScanOutcome& scanned = reading.scanned;
  KeyCode answer = 0;  // the key that answered the last message shown
  if (reading.stopped_counting) {
    answer = ShowNotIndexed(console, kReadingStopped);
  } else if (scanned.status == ScanStatus::kStopped && screen.Escaped()) {
    answer = ShowNotIndexed(console, screen.Hashed() ? kHashingStopped : kReadingStopped);
  } else if (scanned.status == ScanStatus::kStopped) {
    AnswerEndRequest(console);
  }
  if (scanned.status == ScanStatus::kTableFull) answer = ShowNotIndexed(console, kFileIsFull);
  if (scanned.status == ScanStatus::kReadFailed) {
    answer = ShowNotIndexed(console, std::string(kReadFailed) + DosErrorText(scanned.dos_error));
  }
  // ESC at the last message stops adding once the file status is shown.
  const AfterReading after_answer =
      answer == KeyEsc ? AfterReading::kLastDisk : AfterReading::kNextDisk;
  if (volume.ScanAborted) {
    // A disk that could not be read has been reported; the next one may
    // read. A full table takes no more volumes, and ESC stops adding.
    if (volume.ReadError != 0) return after_answer;
    return AfterReading::kStop;
  }
  PrintAt(console.screen, kFinish, 15, 35, console.colours.highlight);
  return after_answer;
}

}  // namespace

void AddVolumes(Session& session) {
  Console& console = session.console;
  Catalogue& index = session.index;
  Dos& dos = session.dos;
  const SetupValues& setup = index.setup;

  // The remove screen and the volume list hold 100 volumes; a full index
  // takes up no further diskette.
  if (index.VolumeCount >= kVolumeLimit) {
    ShowMessage(console, kVolumeLimitReached);
    return;
  }

  const int start_drive = dos.GetCurrentDrive();
  const std::string start_letter(1, static_cast<char>(start_drive));
  const std::string start_directory = dos.GetCurrentDirectory(start_letter);

  // The answer to the description question; each volume's prompts start
  // from it.
  const bool prompt = AskForDescriptions(console);
  ShowFileStatus(session);

  bool taken_up = false;
  bool first_drive = false;
  for (;;) {
    first_drive = !first_drive;
    const char drive = first_drive ? setup.Drive1 : setup.Drive2;
    const int row = first_drive ? kFirstDriveRow : kSecondDriveRow;
    ShowDrivePrompt(console, setup, drive, row);
    const KeyCode key = WaitKey(console);
    ClearBlock(console.screen, row - 1, 1, row + 1, kScreenColumns, console.colours.normal);
    ClearBlock(console.screen, 17, 1, 20, kScreenColumns, console.colours.normal);
    if (key == KeyEsc) break;
    if (key == KeyF7) {
      ShellToDos(session);
      ShowFileStatus(session);
      continue;
    }

    // The last volume's "Finish" line goes with its disk: the next disk's
    // label may not be read.
    ClearBlock(console.screen, 15, 35, 15, kScreenColumns, console.colours.normal);
    // A key at "Place disk in drive" means a disk was put in; the fixed
    // disk of "Hit [ENTER] for" stays.
    if (setup.HardDiskMode) {
      ShowDiskImage(console, dos, drive);
    } else {
      TakeNextDisk(console, dos, drive);
    }
    index.IndexChanged = true;
    taken_up = true;
    const int saved_counter = index.LabelCounter;
    LabelAnswer label = HandleVolumeLabel(session, drive);
    if (label.choice == LabelChoice::kRead) {
      session.volumes.Medium = dos.MediumIdentity(std::string(1, drive));
      const bool written = label.written;
      label = SettleMedium(session, drive, label.label);
      label.written = label.written || written;
    }
    session.volumes.CurrentVolumeLabel = label.label;
    const bool stopped = label.choice == LabelChoice::kStop;
    const bool skipped = label.choice == LabelChoice::kSkip;
    // The counter goes back when the diskette is given up, unless its new
    // label is on the diskette already: the next unlabelled diskette would
    // get the same label, and reading either would replace the other.
    if ((stopped || skipped) && !label.written) index.LabelCounter = saved_counter;
    if (stopped) break;
    const AfterReading after =
        skipped ? AfterReading::kNextDisk
                : ReadVolume(session, drive, prompt, label.choice == LabelChoice::kReplace);
    if (after == AfterReading::kStop) break;

    ShowFileStatus(session);
    if (setup.HardDiskMode) break;
    if (index.VolumeCount > kVolumeLimit - 1) {
      ShowMessage(console, kVolumeLimitReached);
      break;
    }
    if (after == AfterReading::kLastDisk) break;
  }

  dos.ChangeDrive(start_letter);
  if (!start_directory.empty()) dos.ChangeDirectory(start_letter + ":" + start_directory);
  if (taken_up) MopUp(console, index);
}

}  // namespace qb
