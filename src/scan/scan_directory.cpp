#include "scan/scan_directory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/padded_text.h"
#include "catalogue/volume_reading.h"
#include "console/keys.h"
#include "console/line_editor.h"

namespace qb {

namespace {

constexpr std::string_view kNinthLevel = "Ninth directory level not indexed..";
constexpr std::string_view kNotIndexed = "Current diskette is NOT indexed";
constexpr std::string_view kFileIsFull = "File is full.";
constexpr std::string_view kReadFailed = "Can't read the disk: ";
constexpr std::string_view kEditPrompt = "Edit description for: ";
constexpr std::string_view kEndPrompting = "Hit [ESC] to End prompting for this disk";
constexpr std::string_view kAllFiles = "*.*";

// Deeper directories than this are not read: nine levels below the root.
constexpr int kDeepestScanDepth = 45;
constexpr int kDepthStep = 5;
// Room kept free beyond a directory's files: the volume's control record.
constexpr int kSpareRecords = 2;
constexpr int kPathFieldWidth = 55;

// The table cannot take the directory's files: nothing of this reading
// stays.
void AbortOnFullTable(Program& program) {
  DiscardVolumeReading(program.index, program.volumes);
  PrintAt(program.console.screen, kNotIndexed, 23, 10, program.console.colours.normal);
  ShowMessage(program.console, kFileIsFull);
  program.volumes.ScanAborted = true;
}

}  // namespace

void FailVolumeReading(Program& program, int error) {
  DiscardVolumeReading(program.index, program.volumes);
  program.volumes.ReadError = error == 0 ? kErrDeviceIo : error;
  PrintAt(program.console.screen, kNotIndexed, 23, 10, program.console.colours.normal);
  ShowMessage(program.console, std::string(kReadFailed) + DosErrorText(program.volumes.ReadError));
  program.volumes.ScanAborted = true;
}

namespace {

bool FileVanished(int error) { return error == kErrFileNotFound || error == kErrPathNotFound; }

bool SamePath(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Asks for the description of a new file; ESC ends the prompts for the
// rest of the volume and leaves the description as it is.
void PromptForDescription(Program& program, Record& record) {
  Console& console = program.console;
  const Colours& colours = console.colours;
  const std::string title = std::string(kEditPrompt) + ReadField(record, fields::FileName) + "." +
                            ReadField(record, fields::Ext);
  PrintAt(console.screen, title, 19, 10, colours.highlight);
  PrintAt(console.screen, kEndPrompting, 21, 10, colours.highlight);
  std::string text = ReadField(record, fields::Description);
  int length = 0;
  int key = kEditNew;
  EditField(console, text, length, key, 0, 0, colours.normal, colours.input, 20, 10);
  if (key == KeyEsc) {
    program.volumes.PromptDescriptions = false;
    return;
  }
  length = std::clamp(length, 0, static_cast<int>(text.size()));
  StoreField(record, fields::Description, std::string_view(text).substr(0, length));
}

}  // namespace

void ScanDirectory(Program& program, int depth) {
  VolumeState& volume = program.volumes;
  if (volume.ScanAborted) return;
  Console& console = program.console;
  // A scan of a large disk reads no key for a long time: an end request is
  // answered between directories, where the reading can be put back whole.
  AnswerEndRequest(console);
  Catalogue& index = program.index;
  Dos& dos = program.dos;
  const Colours& colours = console.colours;

  if (depth > kDeepestScanDepth) {
    PrintAt(console.screen, kNinthLevel, 22, 15, colours.highlight);
    return;
  }

  const std::string path = TrimmedRight(dos.GetCurrentDirectory(""));
  if (dos.DosFailed() || path.empty()) {
    FailVolumeReading(program, dos.DosErrorNumber());
    return;
  }
  if (index.setup.HardDiskMode) {
    std::string shown = path.substr(0, kPathFieldWidth);
    shown.resize(kPathFieldWidth, ' ');
    PrintAt(console.screen, shown, 21, 11, colours.highlight);
  }

  const int count = dos.CountFiles(kAllFiles);
  if (dos.DosFailed()) {
    FailVolumeReading(program, dos.DosErrorNumber());
    return;
  }
  if (count + index.RecordsInUse + kSpareRecords > index.RecordCapacity) {
    AbortOnFullTable(program);
    return;
  }
  std::vector<std::string> names;
  if (count > 0) {
    names = dos.ListFileNames(kAllFiles);
    if (dos.DosFailed()) {
      FailVolumeReading(program, dos.DosErrorNumber());
      return;
    }
    // The directory may have changed between counting and listing; the
    // listing is what is read, and the room is checked for it.
    if (static_cast<int>(names.size()) + index.RecordsInUse + kSpareRecords >
        index.RecordCapacity) {
      AbortOnFullTable(program);
      return;
    }
  }

  for (const std::string& listed : names) {
    const std::string name = TrimmedRight(listed);
    const FileInfo info = dos.GetFileInfo(name);
    if (dos.DosFailed()) {
      // A file deleted since the listing is simply no longer on the volume.
      if (FileVanished(dos.DosErrorNumber())) continue;
      FailVolumeReading(program, dos.DosErrorNumber());
      return;
    }
    ++volume.totals.files;
    volume.totals.bytes += info.size;
    Record record = BuildFileRecord(volume.CurrentVolumeLabel, path, index.setup.HardDiskMode,
                                    name, info);

    int slot = 0;
    if (volume.Reread && record[fields::PathCut.offset] == ' ') {
      slot = FindOldRecord(index, volume.old, record);
      if (slot == 0) {
        auto found = volume.old.appended.find(IdentityOf(record));
        if (found != volume.old.appended.end()) slot = found->second;
      }
      if (slot != 0) {
        std::memcpy(record.data() + fields::Description.offset,
                    index.At(slot).data() + fields::Description.offset,
                    static_cast<std::size_t>(fields::Description.width));
      }
    }
    const bool found_again = slot != 0;
    if (!found_again) slot = ++index.RecordsInUse;

    if (volume.PromptDescriptions) {
      if (!found_again) PromptForDescription(program, record);
      CursorOff(console.screen);
      ClearBlock(console.screen, 19, 1, 21, kScreenColumns, colours.normal);
    }
    index.At(slot) = record;
    // A later file with the same identity would find this record first
    // (the key must view the table, not the buffer).
    if (!found_again && volume.Reread) {
      volume.old.appended.try_emplace(IdentityOf(index.At(slot)), slot);
    }
  }

  const int subdirectories = dos.CountSubdirectories(kAllFiles);
  if (dos.DosFailed()) {
    FailVolumeReading(program, dos.DosErrorNumber());
    return;
  }
  if (subdirectories == 0) return;
  volume.totals.directories += subdirectories;
  const std::vector<std::string> directories = dos.ListSubdirectoryNames(kAllFiles);
  if (dos.DosFailed()) {
    FailVolumeReading(program, dos.DosErrorNumber());
    return;
  }

  const std::string base = path == "\\" ? std::string() : path;
  for (const std::string& listed : directories) {
    const std::string target = base + "\\" + TrimmedRight(listed);
    dos.ChangeDirectory(target);
    const std::string now = TrimmedRight(dos.GetCurrentDirectory(""));
    if (dos.DosFailed() || now.empty()) {
      FailVolumeReading(program, dos.DosErrorNumber());
      return;
    }
    // A directory that will not be entered (gone since the listing, or
    // refused) is skipped: reading whatever directory is current instead
    // would index another directory's files under the wrong path.
    if (!SamePath(now, target)) continue;
    ScanDirectory(program, depth + kDepthStep);
    if (volume.ScanAborted) return;
  }
}

}  // namespace qb
