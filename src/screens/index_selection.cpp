#include "screens/index_selection.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/index_file.h"
#include "catalogue/limits.h"
#include "catalogue/padded_text.h"
#include "console/file_picker.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/menu_picker.h"
#include "screens/failure.h"
#include "screens/main_menu.h"
#include "screens/setup_screen.h"

namespace qb {

namespace {

constexpr std::string_view kIndexPattern = "*.!21";
constexpr std::string_view kIndexExtension = ".!21";
constexpr int kListEntries = 36;  // entries 0 to 35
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

[[noreturn]] void FailAt(Session& session, int place) {
  session.app.FailurePlace = place;
  ReportFailure(session);
}

// A failed step of the index file ends the run with its place.
void CheckOutcome(Session& session, const IndexFileOutcome& outcome) {
  if (outcome.status == IndexFileStatus::kFailed) FailAt(session, outcome.place);
}

// The list is sized by start-up, but the selection must not depend on it.
void EnsureFileList(ScreenLists& lists) {
  if (lists.IndexFileList.size() < static_cast<std::size_t>(kListEntries)) {
    lists.IndexFileList.resize(kListEntries, std::string(kNameWidth, ' '));
  }
  lists.IndexFileList[0] = std::string(kIndexPattern);
}

// The number of index-file names at the head of the list (entries 1 on,
// up to the first blank or choice entry).
int FilesInList(const ScreenLists& lists) {
  int n = 0;
  const auto& list = lists.IndexFileList;
  while (n + 1 < static_cast<int>(list.size())) {
    const std::string& entry = list[static_cast<std::size_t>(n + 1)];
    if (TrimmedRight(entry).empty() || entry == kNewIndexText || entry == kQuitText) break;
    ++n;
  }
  return std::min(n, kIndexFileLimit);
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
bool AskNewIndexName(Session& session, std::string& name) {
  Console& console = session.console;
  for (;;) {
    std::string field(kNewNameWidth, ' ');
    PrintNormal(session.console, kEnterName, 7, 5);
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

// Shows the list and lets the user choose an index. Sets IndexFileName;
// ends the run on quit.
void ChooseIndexFile(Session& session) {
  Console& console = session.console;
  Catalogue& index = session.index;
  ScreenLists& lists = session.lists;
  for (;;) {
    ClearBlock(console.screen, 7, 5, 7, kScreenColumns, console.colours.normal);
    PrintHighlight(session.console, kSelectTitle, 5, 25);
    ShowPointPrompt(console, kAllArrows, 20);

    int chosen = lists.QuitEntry;
    int key = 0;
    // Entries 1 to the quit entry; the picker's own texts stay hidden.
    const std::span<const std::string> names = std::span<const std::string>(lists.IndexFileList)
                                                   .subspan(1, static_cast<std::size_t>(chosen));
    PickFile(console, names, chosen, key, console.colours.hidden, console.colours.normal,
             console.colours.selection, console.colours.highlight);
    console.LastKey = key;
    // With 32 files both choice positions are the same one: quit wins.
    if (key == KeyEsc || chosen == lists.QuitEntry) EndRun(session);

    if (chosen == lists.NewIndexEntry) {
      std::string name;
      if (!AskNewIndexName(session, name)) continue;
      ClearBlock(console.screen, 7, 1, 7, kScreenColumns, console.colours.normal);
      index.IndexFileName = Padded(name + std::string(kIndexExtension), kNameWidth);
      // The name joins the list (once) so that the list shown again after
      // a refused file offers it.
      int n = FilesInList(lists);
      const auto first = lists.IndexFileList.begin() + 1;
      if (std::find(first, first + n, index.IndexFileName) == first + n && n < kIndexFileLimit) {
        ++n;
        lists.IndexFileList[static_cast<std::size_t>(n)] = index.IndexFileName;
        AppendChoiceEntries(lists, n);
      }
      PrintAt(console.screen, index.IndexFileName, 7, 30, console.colours.input);
      return;
    }
    index.IndexFileName = lists.IndexFileList[static_cast<std::size_t>(chosen)];
    return;
  }
}

}  // namespace

void AppendChoiceEntries(ScreenLists& lists, int files_found) {
  EnsureFileList(lists);
  const int n = std::clamp(files_found, 0, kIndexFileLimit);
  auto& list = lists.IndexFileList;
  for (std::size_t i = static_cast<std::size_t>(n) + 1; i < list.size(); ++i) {
    list[i] = std::string(kNameWidth, ' ');
  }
  if (n == kIndexFileLimit) {
    list[static_cast<std::size_t>(n + 1)] = std::string(kQuitText);
    lists.NewIndexEntry = n + 1;
    lists.QuitEntry = n + 1;
  } else {
    list[static_cast<std::size_t>(n + 1)] = std::string(kNewIndexText);
    list[static_cast<std::size_t>(n + 2)] = std::string(kQuitText);
    lists.NewIndexEntry = n + 1;
    lists.QuitEntry = n + 2;
  }
}

void ResetIndexState(Session& session) {
  Catalogue& index = session.index;
  index.IndexChanged = false;
  index.RecordsRemoved = false;
  session.volumes.ScanAborted = false;
  index.setup.PrintToPrinter = false;
  index.setup.AutoLabel = false;
  EnsureFileList(session.lists);
  AppendChoiceEntries(session.lists, FilesInList(session.lists));
}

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
    case Dos::FileLock::kLocked:
      break;
    case Dos::FileLock::kReadOnly:
      ShowMessage(console, kReadOnlyIndex);
      break;
    case Dos::FileLock::kLink:
      ShowMessage(console, kLinkIndex);
      break;
    case Dos::FileLock::kInUse:
      ShowMessage(console, kInUse);
      if (console.LastKey == KeyEsc) {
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
    ShowMessage(console, kWontFit);
    if (console.LastKey == KeyEsc) {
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
    case kErrBadFileName:
      return true;
    default:
      return false;
  }
}

// Shows the options line below a message and waits for one of its keys
// (in LastKey): ENTER, with new_name N (either case), or ESC.
void WaitForSaveOption(Console& console, std::string_view options, bool new_name) {
  const Colours& colours = console.colours;
  PrintAt(console.screen, options, 22, 10, colours.highlight);
  for (;;) {
    const KeyCode key = WaitKey(console);
    if (key == KeyEnter || key == KeyEsc || (new_name && (key == 'n' || key == 'N'))) {
      console.LastKey = key;
      break;
    }
    Beep(console);
  }
  ClearBlock(console.screen, 22, 1, 24, kScreenColumns, colours.normal);
}

// Asks for the name to save the index under (a DOS path; ".!21" is added
// to a name without an extension): empty when the user pressed ESC.
std::string AskSaveName(Session& session) {
  Console& console = session.console;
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
  console.Present();  // on screen while the file is written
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
      WaitForSaveOption(console, kHostNameOptions, false);
      if (console.LastKey == KeyEsc) return;
      continue;
    }
    // Nothing is written over an index opened read-only; the session's
    // changes could be printed.
    if (saved.dos_error == kErrReadOnlyConflict) {
      ShowMessage(console, kNotSavedReadOnly);
      return;
    }
    if (saved.dos_error == kErrDiskFull) {
      ShowMessage(console, DosErrorText(kErrDiskFull) + std::string(kRetryOrQuit));
      if (console.LastKey == KeyEsc) {
        session.app.WorkLost = true;
        return;
      }
      continue;
    }
    if (!OffersOptions(saved.dos_error)) FailAt(session, saved.place);
    // Another program's changes are never written over, and a file system
    // that went read-only or away keeps nothing: the work can still go to
    // another file, or wait for the medium to come back.
    ShowMessage(console, saved.dos_error == kErrSharingConflict
                             ? std::string(kChangedElsewhere)
                             : DosErrorText(saved.dos_error) + std::string(kOptionsFollow));
    WaitForSaveOption(console, kSaveOptions, true);
    if (console.LastKey == KeyEsc) {
      session.app.WorkLost = true;
      return;
    }
    if (console.LastKey != KeyEnter) {
      std::string name = AskSaveName(session);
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
    EnsureFileList(session.lists);
    int n = 0;
    if (found > 0) {
      std::vector<std::string> names = dos.ListFileNames(kIndexPattern);
      if (names.size() > static_cast<std::size_t>(kIndexFileLimit)) names.resize(kIndexFileLimit);
      for (std::string& entry : names) entry = Padded(entry, kNameWidth);
      std::sort(names.begin(), names.end());
      n = static_cast<int>(names.size());
      std::copy(names.begin(), names.end(), session.lists.IndexFileList.begin() + 1);
    }
    AppendChoiceEntries(session.lists, n);

    for (;;) {
      ClearBlock(console.screen, 2, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
      ResetIndexState(session);
      CursorOff(console.screen);

      ChooseIndexFile(session);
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
