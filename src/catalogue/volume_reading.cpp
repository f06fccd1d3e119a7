#include "catalogue/volume_reading.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/host_path_index.h"
#include "catalogue/sort_records.h"

namespace qb {

namespace {

constexpr std::string_view kHardDiskRoot = ".. (root)";
// The "\"-form of a path that still fits Directory whole.
constexpr std::size_t kLongestWholePath = 38;

}  // namespace

// The key covers bytes 1 to 62, Volume through Ext, and leaves out the mark, so a pending record
// still equals a fresh one. The view lasts only as long as the record's bytes stay put.
std::string_view IdentityOf(const Record& record) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + FileIdentityKey.start,
                          static_cast<std::size_t>(FileIdentityKey.length));
}

void PrepareVolumeReading(Catalogue& index, VolumeState& volume) {
  const std::string& label = volume.CurrentVolumeLabel;

  // All records of one label, file and control records alike, come to lie
  // together.
  SortRecords(index, FileIdentityKey);
  OldRecords& old = volume.old;
  old.first = 0;
  old.count = 0;
  // Cleared, not freed: the next volume needs the room again.
  old.saved.clear();
  old.by_host.Clear();
  old.by_identity.clear();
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
  // The old records as they stand, and then marked pending, in one pass.
  old.saved.resize(static_cast<std::size_t>(old.count));
  for (int k = 0; k < old.count; ++k) {
    Record& record = index.At(old.first + k);
    old.saved[static_cast<std::size_t>(k)] = record;
    record[fields::Mark.offset] = MarkPending;
  }
  // Their host names as they stand too, so that a failed reading can put
  // them back.
  index.HostNames.Save(old.first, old.count, old.saved_names);
  // The files of one directory share its path below the source: it is
  // worked out once for them all.
  std::string below_directory;
  HostNameTable::Parts last;
  for (int i = old.first; i < old.first + old.count; ++i) {
    if (index.HostNames.Known(i)) {
      const HostNameTable::Parts parts = index.HostNames.PartsOf(i);
      if (parts.directory.data() != last.directory.data() ||
          parts.source.data() != last.source.data() || parts.has_directory != last.has_directory) {
        last = parts;
        below_directory.clear();
        if (parts.has_directory) {
          // Whether a path lies below the source depends on its directory
          // alone, a name holding no "/".
          std::string directory(parts.directory);
          directory += '/';
          below_directory = PathBelowSource(parts.source, directory);
        }
      }
      old.by_host.Add(below_directory, parts.name, i);
    } else if (const Record& saved = old.saved[static_cast<std::size_t>(i - old.first)];
               saved[fields::Mark.offset] != MarkControl) {
      // A control record is never a file found again.
      old.by_identity.try_emplace(IdentityOf(saved), i);
    }
  }
  old.by_host.Build();
  volume.Reread = old.count > 0;
  volume.FirstNewRecord = index.RecordsInUse + 1;
  volume.totals = VolumeTotals{};
  volume.ScanAborted = false;
  volume.ReadError = 0;
  volume.to_hash.clear();
  volume.archives_to_hash.clear();
}

void DiscardVolumeReading(Catalogue& index, VolumeState& volume) {
  const OldRecords& old = volume.old;
  // Each copy goes back to the position it came from, which is right only while the table keeps
  // the order PrepareVolumeReading gave it.
  for (std::size_t k = 0; k < old.saved.size(); ++k) {
    index.At(old.first + static_cast<int>(k)) = old.saved[k];
  }
  index.HostNames.Restore(old.saved_names);
  bool marked = false;
  for (int i = volume.FirstNewRecord; i <= index.RecordsInUse; ++i) {
    // The appended records stay within RecordsInUse; MopUpRecords sorts them to the end and cuts
    // them off.
    index.At(i)[fields::Mark.offset] = MarkRemoved;
    index.HostNames.Forget(i);
    marked = true;
  }
  if (marked) index.RecordsRemoved = true;
}

namespace {

// Whether the old record at table position i was a file record: not the
// control record, nor one a reading earlier in the same adding has
// dropped already (MopUp has yet to take it out).
bool OldFile(const OldRecords& old, int i) {
  const std::uint8_t mark = old.saved[static_cast<std::size_t>(i - old.first)][fields::Mark.offset];
  return mark != MarkControl && mark != MarkRemoved;
}

// Whether the old record at table position i is a file record the reading
// has not found again.
bool Unread(const Catalogue& index, const OldRecords& old, int i) {
  return index.At(i)[fields::Mark.offset] == MarkPending && OldFile(old, i);
}

bool Described(const Record& record) {
  for (int k = 0; k < fields::Description.width; ++k) {
    if (record[static_cast<std::size_t>(fields::Description.offset + k)] != ' ') return true;
  }
  return false;
}

}  // namespace

UnreadRecords CountUnreadRecords(const Catalogue& index, const VolumeState& volume) {
  UnreadRecords unread;
  if (!volume.Reread) return unread;
  const OldRecords& old = volume.old;
  for (int i = old.first; i < old.first + old.count; ++i) {
    if (!OldFile(old, i)) continue;
    ++unread.old_files;
    if (!Unread(index, old, i)) continue;
    ++unread.files;
    if (Described(index.At(i))) ++unread.described;
  }
  return unread;
}

void KeepUnreadRecords(Catalogue& index, VolumeState& volume) {
  if (!volume.Reread) return;
  const OldRecords& old = volume.old;
  for (int i = old.first; i < old.first + old.count; ++i) {
    if (!Unread(index, old, i)) continue;
    Record& record = index.At(i);
    record[fields::Mark.offset] =
        old.saved[static_cast<std::size_t>(i - old.first)][fields::Mark.offset];
    ++volume.totals.files;
    const std::uint64_t exact = index.HostNames.ExactSize(i);
    volume.totals.bytes +=
        exact != 0 ? exact
                   : static_cast<std::uint64_t>(NumericValue(ReadField(record, fields::Size)));
  }
}

int FindOldRecord(const OldRecords& old, std::string_view below_source, const Record& record) {
  if (!below_source.empty() && !old.by_host.Empty()) {
    const int found = old.by_host.Find(below_source);
    // 0 can stand for a miss because position 0 is the header. After a miss the identity lookup
    // can yield only a record without a host name.
    if (found != 0) return found;
  }
  // Two long paths may be cut to the same bytes, so a cut path proves no match.
  if (old.by_identity.empty() || record[fields::PathCut.offset] != ' ') return 0;
  const auto found = old.by_identity.find(IdentityOf(record));
  return found == old.by_identity.end() ? 0 : found->second;
}

Record BuildFileRecord(const std::string& label, const std::string& path, bool hard_disk_mode,
                       const std::string& name, const FileInfo& info) {
  Record record;
  // Filler is not stored below and keeps its blank from here.
  record.fill(' ');
  record[fields::Mark.offset] = MarkFile;
  StoreField(record, fields::Volume, label);
  if (path == "\\") {
    StoreField(record, fields::Directory, hard_disk_mode ? kHardDiskRoot : "");
  } else {
    // Drops the leading backslash: "\GAMES\CHESS" is stored as "GAMES\CHESS". The path must not be
    // empty, or substr throws.
    StoreField(record, fields::Directory, std::string_view(path).substr(1));
  }
  // A path of 38 characters leaves 37 without its backslash and just fills Directory; one of 39
  // loses its last character and gets the mark.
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

void FinishVolumeReading(Catalogue& index, VolumeState& volume, std::uint64_t free_bytes) {
  // The counts follow the volume as it now stands: a volume read again
  // was counted already, with its old files.
  const bool reread = volume.Reread;
  const int old_files = CountUnreadRecords(index, volume).old_files;
  if (volume.Reread) {
    volume.Reread = false;
    bool marked = false;
    for (int i = volume.old.first; i < volume.old.first + volume.old.count; ++i) {
      Record& record = index.At(i);
      if (record[fields::Mark.offset] != MarkPending) continue;
      record[fields::Mark.offset] = MarkRemoved;
      marked = true;
    }
    if (marked) index.RecordsRemoved = true;
  }

  Record& record = index.At(++index.RecordsInUse);
  index.HostNames.Forget(index.RecordsInUse);
  record[fields::Mark.offset] = MarkControl;
  StoreField(record, fields::Volume, volume.CurrentVolumeLabel);
  StoreField(record, fields::Directory,
             "~" + FormatCount(volume.totals.files, 8) + std::string(6, ' ') +
                 FormatCount(volume.totals.directories, 8));
  StoreField(record, fields::FileName, "~~~~~~~~");
  StoreField(record, fields::Ext, "~~~");
  StoreField(record, fields::Filler, " ");
  StoreField(record, fields::Description, kControlDescription);
  StoreField(record, fields::FreeBytes, FormatNumber8(static_cast<std::int64_t>(free_bytes)));
  StoreField(record, fields::UsedBytes,
             FormatNumber8(static_cast<std::int64_t>(volume.totals.bytes)));
  index.FileRecordCount += volume.totals.files - old_files;
  if (!reread) index.VolumeCount += 1;
  if (!volume.Medium.empty()) {
    index.HostNames.SetMedium(volume.CurrentVolumeLabel,
                              VolumeMedium{volume.Source, volume.Medium});
  }
}

bool HasMark(const Catalogue& index, std::uint8_t mark) {
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    if (index.At(i)[fields::Mark.offset] == mark) return true;
  }
  return false;
}

// The scan takes a file's slot before it asks for the description, and
// fills it after: the control record is the last thing a reading writes.
bool ReadingUnderWay(const Catalogue& index, const VolumeState& volume) {
  if (HasMark(index, MarkPending)) return true;
  const int last = index.RecordsInUse;
  return last > index.RecordsInFile && last >= volume.FirstNewRecord &&
         index.At(last)[fields::Mark.offset] != MarkControl;
}

bool ReadingRestorable(const Catalogue& index, const VolumeState& volume) {
  const OldRecords& old = volume.old;
  const int first_new = volume.FirstNewRecord;
  if (first_new <= index.RecordsInFile || first_new > index.RecordsInUse + 1) return false;
  if (old.count < 0 || old.saved.size() != static_cast<std::size_t>(old.count)) return false;
  const int old_end = old.first + old.count;  // one past the last old record
  if (old.count > 0 && (old.first < 1 || old_end > first_new)) return false;
  for (int i = 1; i <= index.RecordsInUse; ++i) {
    const bool pending = index.At(i)[fields::Mark.offset] == MarkPending;
    if (pending && (i < old.first || i >= old_end)) return false;
  }
  for (int k = 0; k < old.count; ++k) {
    const Record& now = index.At(old.first + k);
    const Record& before = old.saved[static_cast<std::size_t>(k)];
    if (std::memcmp(now.data() + fields::Volume.offset, before.data() + fields::Volume.offset,
                    static_cast<std::size_t>(fields::Volume.width)) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace qb
