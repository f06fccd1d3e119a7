#include "screens/index_selection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/index_file.h"
#include "catalogue/limits.h"
#include "catalogue/padded_text.h"
#include "catalogue/volume_state.h"
#include "console/console.h"
#include "console/file_picker.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/menu_picker.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "screens/failure.h"
#include "screens/main_menu.h"
#include "screens/setup_screen.h"

namespace qb {

namespace {

constexpr std::string_view kIndexPattern = "*.!21";
constexpr std::string_view kIndexExtension = ".!21";
constexpr int kNameWidth = 12;
constexpr int kNewNameWidth = 8;

constexpr std::string_view kNewIndexText = " New Index. ";
constexpr std::string_view kQuitText = "..Quit Pgm..";

constexpr std::string_view kTooManyFiles = "Too many \"*.!21\" files in this directory.";
constexpr std::string_view kSelectTitle = "Select Index File to Activate...";
constexpr std::string_view kEnterName = "Enter File Name (NO Ext)";
constexpr std::string_view kBadName = "Bad File Name entered";
constexpr std::string_view kActiveFile = "Active File ==>";
constexpr std::string_view kNotAnIndex = "This is NOT an index input file";
constexpr std::string_view kWontFit = "File won't fit in memory  -- [ESC] to Quit";
constexpr std::string_view kSetupTitle = "        [  S E T   U P  ]";
constexpr std::string_view kReading = "Reading File .. . . .  .  .";
constexpr std::string_view kSaving = "Saving....";
constexpr std::string_view kRetryOrQuit = " [ENTER] to try again, [ESC] to Quit";
constexpr std::string_view kPartlyLoaded = "Index loaded in part -- changes NOT saved";
// Each of these fits the message line's 48 characters, with the longest
// DOS error text where one follows.
constexpr std::string_view kInUse = "In use elsewhere: [ENTER] read-only, [ESC] back";
constexpr std::string_view kReadOnlyIndex = "Read-only index: changes will NOT be saved";
constexpr std::string_view kLinkIndex = "Index is a link: changes will NOT be saved";
constexpr std::string_view kNotSavedReadOnly = "Opened read-only: changes NOT saved";
constexpr std::string_view kChangedElsewhere = "Changed by another program: NOT saved";
constexpr std::string_view kHostNamesNotSaved = "Host names NOT saved: ";
constexpr std::string_view kOptionsFollow = "  -  Options follow";
constexpr std::string_view kSaveOptions = "[ENTER]-Try again     [N]-New name     [ESC]-Quit  ";
constexpr std::string_view kHostNameOptions = "[ENTER]-Try again     [ESC]-Go on without them";
constexpr std::string_view kSaveAs = "Save as (NO Ext):";
constexpr std::string_view kSavedAs = "Saved as ";
constexpr std::size_t kSaveNameWidth = 48;
constexpr std::string_view kNameIsDirectory = "A directory has that name: choose another";
constexpr std::string_view kCannotOpen = "Can't open it: ";
constexpr std::string_view kCannotCreate = "Can't create it: ";

// A failed step of the index file ends the run with its place.
void CheckOutcome(Session& session, const IndexFileOutcome& outcome) {
  if (outcome.status == IndexFileStatus::kFailed) ReportFailure(session, outcome.place);
}

// The entries of the index-file list: the names of the index files (12
// characters each, at most kIndexFileLimit), then " New Index. " while
// there is room for one more, then "..Quit Pgm..". With the list full both
// choices are the same entry, the last: quit wins.
struct IndexFileChoices {
  std::vector<std::string> entries;
  int new_index = 0;  // the entry of " New Index. " (1 is the first)
  int quit = 0;       // the entry of "..Quit Pgm.."
};

IndexFileChoices ChoicesFor(const std::vector<std::string>& names) {
  IndexFileChoices choices;
  choices.entries = names;
  const int n = static_cast<int>(names.size());
  choices.new_index = n + 1;
  if (n < kIndexFileLimit) choices.entries.emplace_back(kNewIndexText);
  choices.entries.emplace_back(kQuitText);
  choices.quit = static_cast<int>(choices.entries.size());
  return choices;
}

// A typed name must make one plain file in the current directory: DOS
// refuses these characters in a name, and a path separator or a drive
// colon would reach another directory; a blank inside the name or a
// character outside ASCII has no DOS 8.3 form on the host.
bool IsAcceptableNewName(std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kRefused = ".\"*+,/:;<=>?[\\]| ";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E) return false;
    if (kRefused.find(c) != std::string_view::npos) return false;
  }
  return true;
}

// Asks for the name of a new index until a usable one is typed. False
// when the user pressed Esc.
bool AskNewIndexName(Console& console, std::string& name) {
  for (;;) {
    std::string field(kNewNameWidth, ' ');
    PrintNormal(console, kEnterName, 7, 5);
    int length = 0;
    int key = kEditNew;
    EditField(console, field, length, key, 0, 1, console.colours.normal, console.colours.input, 7,
              30);
    console.LastKey = key;
    CursorOff(console.screen);
    if (key == KeyEsc) return false;
    // Every other ending of the editor takes the text in the field.
    name = TrimmedRight(field);
    if (IsAcceptableNewName(name)) return true;
    ShowMessage(console, kBadName);
  }
}

// Shows the list of the index files (names) and lets the user choose an
// index. Sets IndexFileName; a new name joins names (once) so that the
// list shown again after a refused file offers it. Ends the run on quit.
void ChooseIndexFile(Session& session, std::vector<std::string>& names) {
  Console& console = session.console;
  Catalogue& index = session.index;
  for (;;) {
    ClearBlock(console.screen, 7, 5, 7, kScreenColumns, console.colours.normal);
    PrintHighlight(console, kSelectTitle, 5, 25);
    ShowPointPrompt(console, kAllArrows, 20);

    const IndexFileChoices choices = ChoicesFor(names);
    int chosen = choices.quit;
    int key = 0;
    // The picker's own texts stay hidden.
    PickFile(console, choices.entries, chosen, key, console.colours.hidden, console.colours.normal,
             console.colours.selection, console.colours.highlight);
    console.LastKey = key;
    if (key == KeyEsc || chosen == choices.quit) EndRun(session);

    if (chosen == choices.new_index) {
      std::string name;
      if (!AskNewIndexName(console, name)) continue;
      ClearBlock(console.screen, 7, 1, 7, kScreenColumns, console.colours.normal);
      index.IndexFileName = Padded(name + std::string(kIndexExtension), kNameWidth);
      if (std::find(names.begin(), names.end(), index.IndexFileName) == names.end() &&
          static_cast<int>(names.size()) < kIndexFileLimit) {
        names.push_back(index.IndexFileName);
      }
      PrintAt(console.screen, index.IndexFileName, 7, 30, console.colours.input);
      return;
    }
    index.IndexFileName = choices.entries[static_cast<std::size_t>(chosen - 1)];
    return;
  }
}

// Clears the per-index flags.
void ResetIndexState(Catalogue& index, VolumeState& volume) {
  index.IndexChanged = false;
  index.RecordsRemoved = false;
  volume.ScanAborted = false;
  index.setup.PrintToPrinter = false;
  index.setup.AutoLabel = false;
}

}  // namespace

void CreateIndexFile(Session& session) {
  CheckOutcome(session, CreateIndexFile(session.dos, session.index));
}

namespace {

// Creates the chosen new index. A name that cannot be created (a
// directory, a fifo, a directory that may not be written) is refused with
// a message and false, so that another can be chosen; a failure once the
// file exists ends the run as before.
bool CreateNewIndex(Session& session) {
  Dos& dos = session.dos;
  const IndexFileOutcome created = CreateIndexFile(dos, session.index);
  if (created.ok()) return true;
  // Another program made it since the list was read: it is opened as any
  // index is.
  if (created.dos_error == kErrFileExists) return true;
  if (created.place != kPlaceCreate) CheckOutcome(session, created);
  const std::string name = ActiveFileName(session.index);
  if (dos.CountSubdirectories(name) > 0) {
    ShowMessage(session.console, kNameIsDirectory);
  } else {
    ShowMessage(session.console, std::string(kCannotCreate) + DosErrorText(created.dos_error));
  }
  return false;
}

}  // namespace

bool LoadIndex(Session& session) {
  Console& console = session.console;
  Dos& dos = session.dos;
  Catalogue& index = session.index;

  // The index is held against other programs while it is open; one that
  // another program holds, or that may not be written, opens read-only.
  const std::string name = ActiveFileName(index);
  switch (dos.LockFile(name, false)) {
    case Dos::FileLock::kLocked: break;
    case Dos::FileLock::kReadOnly: ShowMessage(console, kReadOnlyIndex); break;
    case Dos::FileLock::kLink: ShowMessage(console, kLinkIndex); break;
    case Dos::FileLock::kInUse:
      if (ShowMessage(console, kInUse) == KeyEsc) {
        dos.UnlockFile();
        return false;
      }
      dos.LockFile(name, true);
      break;
    case Dos::FileLock::kFailed:
      // A name that is no file (a link to nothing, a fifo) is refused, and
      // the list is shown again.
      ShowMessage(console, std::string(kCannotOpen) + DosErrorText(dos.DosErrorNumber()));
      return false;
  }

  const IndexFileOutcome header = ReadIndexHeader(dos, index);
  CheckOutcome(session, header);
  if (header.status == IndexFileStatus::kNotAnIndex) {
    dos.UnlockFile();
    ShowMessage(console, kNotAnIndex);
    return false;
  }
  if (header.status == IndexFileStatus::kTooLarge) {
    if (ShowMessage(console, kWontFit) == KeyEsc) {
      CloseIndexFile(dos, index);
      EndRun(session);
    }
  }
  AcceptIndexHeader(dos, index, header.records);

  if (index.RecordsInFile == 0) {
    // A new or empty index: its setup is the first thing to see.
    CheckOutcome(session, ReadIndexRecords(dos, index));
    ClearBlock(console.screen, 3, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
    PrintHighlight(console, kSetupTitle, 3, 22);
    RunSetup(session);
    return true;
  }

  ClearBlock(console.screen, 4, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  PrintNormal(console, kReading, 10, 20);
  console.Present();  // on screen while a large file is read
  CheckOutcome(session, ReadIndexRecords(dos, index));
  return true;
}

namespace {

// The save failures the user can do something about: the file system
// turned read-only or went away (a medium pulled out, a network share
// gone), a link or another program's file where the index was. Each
// offers to try again, to save under another name, or to quit.
bool OffersOptions(int dos_error) {
  switch (dos_error) {
    case kErrWriteProtect:
    case kErrNotReady:
    case kErrPathNotFound:
    case kErrFileNotFound:
    case kErrAccessDenied:
    case kErrDeviceIo:
    case kErrMediaError:
    case kErrDirectoryFull:
    case kErrLinkRefused:
    case kErrSharingConflict:
    // The other name the user chose is taken, or no name.
    case kErrFileExists:
    case kErrBadFileName: return true;
    default: return false;
  }
}

// Shows the options line below a message and waits for one of its keys,
// which it returns: ENTER, with new_name N (either case), or ESC.
KeyCode WaitForSaveOption(Console& console, std::string_view options, bool new_name) {
  const Colours& colours = console.colours;
  PrintAt(console.screen, options, 22, 10, colours.highlight);
  KeyCode key = 0;
  for (;;) {
    key = WaitKey(console);
    if (key == KeyEnter || key == KeyEsc || (new_name && (key == 'n' || key == 'N'))) {
      console.LastKey = key;
      break;
    }
    Beep(console);
  }
  ClearBlock(console.screen, 22, 1, 24, kScreenColumns, colours.normal);
  return key;
}

// Asks for the name to save the index under (a DOS path; ".!21" is added
// to a name without an extension): empty when the user pressed ESC.
std::string AskSaveName(Console& console) {
  const Colours& colours = console.colours;
  for (;;) {
    PrintAt(console.screen, kSaveAs, 23, 10, colours.highlight);
    std::string field(kSaveNameWidth, ' ');
    int length = 0;
    int key = kEditNew;
    EditField(console, field, length, key, 0, 1, colours.normal, colours.input, 23,
              10 + static_cast<int>(kSaveAs.size()) + 1);
    console.LastKey = key;
    CursorOff(console.screen);
    ClearBlock(console.screen, 23, 1, 23, kScreenColumns, colours.normal);
    if (key == KeyEsc) return std::string();
    std::string name = TrimmedRight(field);
    const std::size_t part = name.find_last_of("\\:");
    const std::string last = part == std::string::npos ? name : name.substr(part + 1);
    if (!last.empty() && last.find('.') == std::string::npos) name += kIndexExtension;
    if (!last.empty() && IsAcceptableNewName(last.substr(0, last.find('.')))) return name;
    ShowMessage(console, kBadName);
  }
}

}  // namespace

void SaveIndex(Session& session) {
  Console& console = session.console;
  Dos& dos = session.dos;
  Catalogue& index = session.index;

  if (IndexLoadedInPart(dos, index)) {
    ShowMessage(console, kPartlyLoaded);
    return;
  }

  console.MessageLine = Padded(kSaving, 48);
  PrintNormal(console, console.MessageLine, 25, 10);
  console.Present();    // on screen while the file is written
  std::string save_as;  // another name the user chose to save under
  for (;;) {
    // A failed attempt leaves the old file whole, so retrying or giving up
    // loses nothing of it.
    const IndexFileOutcome saved =
        save_as.empty() ? WriteIndexTable(dos, index) : WriteIndexTableAs(dos, index, save_as);
    if (saved.ok()) {
      if (!save_as.empty()) {
        ShowMessage(console, std::string(kSavedAs) + save_as.substr(0, 48 - kSavedAs.size()));
      }
      if (saved.companion_error == 0) return;
      // The index is saved; its host names are offered again, or go.
      ShowMessage(console, std::string(kHostNamesNotSaved) + DosErrorText(saved.companion_error));
      if (WaitForSaveOption(console, kHostNameOptions, false) == KeyEsc) return;
      continue;
    }
    // Nothing is written over an index opened read-only; the session's
    // changes could be printed.
    if (saved.dos_error == kErrReadOnlyConflict) {
      ShowMessage(console, kNotSavedReadOnly);
      return;
    }
    if (saved.dos_error == kErrDiskFull) {
      if (ShowMessage(console, DosErrorText(kErrDiskFull) + std::string(kRetryOrQuit)) == KeyEsc) {
        session.app.WorkLost = true;
        return;
      }
      continue;
    }
    if (!OffersOptions(saved.dos_error)) ReportFailure(session, saved.place);
    // Another program's changes are never written over, and a file system
    // that went read-only or away keeps nothing: the work can still go to
    // another file, or wait for the medium to come back.
    ShowMessage(console, saved.dos_error == kErrSharingConflict
                             ? std::string(kChangedElsewhere)
                             : DosErrorText(saved.dos_error) + std::string(kOptionsFollow));
    const KeyCode option = WaitForSaveOption(console, kSaveOptions, true);
    if (option == KeyEsc) {
      session.app.WorkLost = true;
      return;
    }
    if (option != KeyEnter) {
      std::string name = AskSaveName(console);
      if (!name.empty()) save_as = std::move(name);
    }
    console.MessageLine = Padded(kSaving, 48);
    PrintNormal(console, console.MessageLine, 25, 10);
    console.Present();
  }
}

void RunIndexSelection(Session& session) {
  Console& console = session.console;
  Dos& dos = session.dos;
  Catalogue& index = session.index;

  for (;;) {
    const int found = dos.CountFiles(kIndexPattern);
    if (found > kIndexFileLimit) {
      ShowMessage(console, kTooManyFiles);
      EndRun(session);
    }
    // The index files in DOS name order.
    std::vector<std::string> names;
    if (found > 0) {
      names = dos.ListFileNames(kIndexPattern);
      if (names.size() > static_cast<std::size_t>(kIndexFileLimit)) names.resize(kIndexFileLimit);
      for (std::string& entry : names) entry = Padded(entry, kNameWidth);
      std::sort(names.begin(), names.end());
    }

    for (;;) {
      ClearBlock(console.screen, 2, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
      ResetIndexState(index, session.volumes);
      CursorOff(console.screen);

      ChooseIndexFile(session, names);
      if (!dos.FileExists(ActiveFileName(index)) && !CreateNewIndex(session)) continue;
      PrintNormal(session.console, kActiveFile, 2, 27);
      PrintHighlight(session.console, index.IndexFileName, 2, 43);
      if (LoadIndex(session)) break;
    }

    RunMainMenu(session);
    if (index.IndexChanged) SaveIndex(session);
    dos.UnlockFile();
  }
}

}  // namespace qb
