#include "volumes/scan_directory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "browse/sort_records.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "index/formats.h"
#include "index/padded_text.h"

namespace qb {

namespace {

constexpr std::string_view kNinthLevel = "Ninth directory level not indexed..";
constexpr std::string_view kNotIndexed = "Current diskette is NOT indexed";
constexpr std::string_view kFileIsFull = "File is full.";
constexpr std::string_view kReadFailed = "Can't read the disk: ";
constexpr std::string_view kEditPrompt = "Edit description for: ";
constexpr std::string_view kEndPrompting = "Hit [ESC] to End prompting for this disk";
constexpr std::string_view kHardDiskRoot = ".. (root)";
constexpr std::string_view kAllFiles = "*.*";

// Deeper directories than this are not read: nine levels below the root.
constexpr int kDeepestScanDepth = 45;
constexpr int kDepthStep = 5;
// Room kept free beyond a directory's files: the volume's control record.
constexpr int kSpareRecords = 2;
// The "\"-form of a path that still fits Directory whole.
constexpr std::size_t kLongestWholePath = 38;
constexpr int kPathFieldWidth = 55;

std::string_view IdentityOf(const Record& record) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + FileIdentityKey.start,
                          static_cast<std::size_t>(FileIdentityKey.length));
}

// The first old record of the volume with the record's FileIdentityKey, 0
// when there is none. The same as a walk from record 1 would find: records
// of other volumes differ in the label, and the old ones precede every
// record this reading appends.
int FindOldRecord(const Catalogue& index, OldRecords& old, const Record& record) {
  if (old.count == 0) return 0;
  const std::string_view key = IdentityOf(record);
  const int end = old.first + old.count;
  auto key_at = [&](int i) { return IdentityOf(index.At(i)); };
  // Most files follow the one found before them.
  if (old.hint > old.first && old.hint < end && key_at(old.hint) == key &&
      key_at(old.hint - 1) != key) {
    return old.hint++;
  }
  int lo = old.first;
  int hi = end;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (key_at(mid) < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == end || key_at(lo) != key) return 0;
  old.hint = lo + 1;
  return lo;
}

// The record of one file, as the table keeps it.
Record BuildFileRecord(const std::string& label, const std::string& path, bool hard_disk_mode,
                       const std::string& name, const FileInfo& info) {
  Record record;
  record.fill(' ');
  record[fields::Mark.offset] = MarkFile;
  StoreField(record, fields::Volume, label);
  if (path == "\\") {
    StoreField(record, fields::Directory, hard_disk_mode ? kHardDiskRoot : "");
  } else {
    StoreField(record, fields::Directory, std::string_view(path).substr(1));
  }
  record[fields::PathCut.offset] = path.size() > kLongestWholePath ? kPathCutMark : ' ';
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    StoreField(record, fields::FileName, name);
    StoreField(record, fields::Ext, "");
  } else {
    StoreField(record, fields::FileName, std::string_view(name).substr(0, dot));
    StoreField(record, fields::Ext, std::string_view(name).substr(dot + 1, 3));
  }
  StoreField(record, fields::Description, "");
  StoreField(record, fields::Date, FormatFileDate(info.year, info.month, info.day));
  StoreField(record, fields::Size, FormatNumber8(static_cast<std::int64_t>(info.size)));
  return record;
}

// The table cannot take the directory's files: nothing of this reading
// stays.
void AbortOnFullTable(Program& program) {
  DiscardVolumeReading(program);
  PrintAt(program.console.screen, kNotIndexed, 23, 10, program.console.colours.normal);
  ShowMessage(program.console, kFileIsFull);
  program.volumes.ScanAborted = true;
}

}  // namespace

void FailVolumeReading(Program& program, int error) {
  DiscardVolumeReading(program);
  program.volumes.ReadError = error == 0 ? 57 : error;
  PrintAt(program.console.screen, kNotIndexed, 23, 10, program.console.colours.normal);
  ShowMessage(program.console, std::string(kReadFailed) + DosErrorText(program.volumes.ReadError));
  program.volumes.ScanAborted = true;
}

namespace {

bool FileVanished(int error) { return error == 53 || error == 76; }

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

void PrepareVolumeReading(Program& program) {
  Catalogue& index = program.index;
  VolumeState& volume = program.volumes;
  const std::string& label = volume.CurrentVolumeLabel;

  // All records of one label, file and control records alike, come to lie
  // together.
  SortRecords(index, FileIdentityKey);
  OldRecords& old = volume.old;
  old.first = 0;
  old.count = 0;
  old.hint = 0;
  // Cleared, not freed: the next volume needs the room again.
  old.saved.clear();
  old.appended.clear();
  const auto* wanted = reinterpret_cast<const std::uint8_t*>(label.data());
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const Record& record = index.At(i);
    const int order = std::memcmp(record.data() + fields::Volume.offset, wanted,
                                  static_cast<std::size_t>(fields::Volume.width));
    if (order > 0) break;
    if (order < 0) continue;
    if (old.count == 0) old.first = i;
    ++old.count;
  }
  if (old.count > 0) {
    const auto from = index.RecordTable.begin() + old.first;
    old.saved.assign(from, from + old.count);
  }
  for (int i = old.first; i < old.first + old.count; ++i) {
    index.At(i)[fields::Mark.offset] = MarkPending;
  }
  volume.Reread = old.count > 0;
  volume.FirstNewRecord = index.RecordsInUse + 1;
  volume.totals = VolumeTotals{};
  volume.ScanAborted = false;
  volume.ReadError = 0;
}

void DiscardVolumeReading(Program& program) {
  Catalogue& index = program.index;
  VolumeState& volume = program.volumes;
  const OldRecords& old = volume.old;
  for (std::size_t k = 0; k < old.saved.size(); ++k) {
    index.At(old.first + static_cast<int>(k)) = old.saved[k];
  }
  bool marked = false;
  for (int i = volume.FirstNewRecord; i <= index.RecordsInUse; ++i) {
    index.At(i)[fields::Mark.offset] = MarkRemoved;
    marked = true;
  }
  if (marked) index.RecordsRemoved = true;
}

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
