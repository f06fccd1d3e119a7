#include "commands/index_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalogue/name_index.h"
#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr std::string_view kIndexExtension = ".!21";

bool IsIndexName(std::string_view name) {
  return name.size() > kIndexExtension.size() &&
         UpperAscii(name.substr(name.size() - kIndexExtension.size())) == kIndexExtension;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  return directory.ends_with('/') ? directory + std::string(name) : directory + "/" + std::string(name);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Files changed less than this many seconds ago may change again within
// the same time stamp: no stamp is taken of them.
constexpr std::int64_t kSettledSeconds = 2;

void AppendStamp(const HostStat& stat, std::string& out) {
  out += std::to_string(stat.device) + " " + std::to_string(stat.inode) + " " +
         std::to_string(stat.size) + " " + std::to_string(stat.mtime_sec) + "." +
         std::to_string(stat.mtime_nsec) + " " + std::to_string(stat.ctime_sec) + "." +
         std::to_string(stat.ctime_nsec);
}

// What tells the index file and its companion (every spelling of its name
// the directory holds) apart from any other state of them without reading
// them; "" when one cannot be told or changed too lately to be sure.
std::string SearchStamp(HostFs& host, const IndexLocation& location, const std::string& dos_name) {
  std::string stamp;
  const std::int64_t settled = host.Now() - kSettledSeconds;
  HostStat stat;
  if (host.Stat(JoinPath(location.directory, location.host_name), stat) != 0 ||
      stat.mtime_sec >= settled || stat.ctime_sec >= settled) {
    return "";
  }
  AppendStamp(stat, stamp);
  std::vector<std::string> names;
  if (host.ListNames(location.directory, names) != 0) return "";
  std::sort(names.begin(), names.end());
  const std::string companion = CompanionFileName(dos_name);
  for (const std::string& name : names) {
    if (UpperAscii(name) != companion) continue;
    if (host.Stat(JoinPath(location.directory, name), stat) != 0 ||
        stat.mtime_sec >= settled || stat.ctime_sec >= settled) {
      return "";
    }
    stamp += " ";
    AppendStamp(stat, stamp);
  }
  return stamp;
}

// Why the index file could not be read, as one line; "" when it was.
std::string ReadTrouble(const IndexLocation& location, const IndexContents& contents) {
  switch (contents.status) {
    case IndexReadStatus::kRead:
      return "";
    case IndexReadStatus::kNotAnIndex:
      return location.shown + ": not an index file";
    case IndexReadStatus::kFailed:
      break;
  }
  return location.shown + ": " + DosErrorText(contents.dos_error);
}

std::uint64_t RecordsHash(const std::vector<Record>& records) {
  return IndexHash({reinterpret_cast<const std::uint8_t*>(records.data()),
                    records.size() * kRecordLength});
}

}  // namespace

LocatedIndex LocateIndex(HostFs& host, const std::string& working_directory, std::string_view arg) {
  LocatedIndex located;
  if (arg.empty()) {
    located.trouble = "an empty INDEX";
    return located;
  }
  std::string path(arg);
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string shown_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (base.empty()) {
    located.trouble = "\"" + path + "\" is a directory, not an index file";
    return located;
  }
  if (base.find('.') == std::string::npos) base += kIndexExtension;
  std::string directory = shown_dir.empty()           ? working_directory
                          : shown_dir.starts_with('/') ? shown_dir
                                                       : JoinPath(working_directory, shown_dir);
  std::string real;
  if (int err = host.RealPath(directory, real); err != 0) {
    located.trouble = shown_dir + base + ": " + ErrnoText(err);
    return located;
  }
  directory = real;

  HostStat stat;
  int err = host.Stat(JoinPath(directory, base), stat);
  if (err == ENOENT) {
    // As DOS: the name in another case.
    std::vector<HostDirEntry> entries;
    if (host.ListDirectory(directory, entries) == 0) {
      std::sort(entries.begin(), entries.end(),
                [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });
      for (const HostDirEntry& entry : entries) {
        if (UpperAscii(entry.name) == UpperAscii(base)) {
          base = entry.name;
          err = host.Stat(JoinPath(directory, base), stat);
          break;
        }
      }
    }
  }
  if (err != 0) {
    located.trouble = shown_dir + base + ": " + ErrnoText(err);
    return located;
  }
  if (stat.kind != HostStat::Kind::kFile) {
    located.trouble = shown_dir + base + ": not an index file";
    return located;
  }
  located.location = IndexLocation{directory, base, shown_dir + base};
  return located;
}

std::optional<std::vector<IndexLocation>> IndexFilesIn(HostFs& host, const std::string& directory) {
  std::vector<HostDirEntry> entries;
  if (host.ListDirectory(directory, entries) != 0) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });
  std::vector<IndexLocation> found;
  for (const HostDirEntry& entry : entries) {
    if (entry.stat_error != 0 || entry.stat.kind != HostStat::Kind::kFile) continue;
    if (IsIndexName(entry.name)) found.push_back({directory, entry.name, entry.name});
  }
  return found;
}

IndexSearchOutcome ReadIndexForSearch(HostFs& host, const IndexLocation& location,
                                      const std::optional<std::string>& key) {
  IndexSearchOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  Dos dos(host, {}, location.directory, std::nullopt);
  // Taken before anything is read: a change made meanwhile leaves a stamp
  // that no longer fits.
  const std::string stamp = SearchStamp(host, location, dos_name);
  const std::string text = ReadNameIndexText(dos, dos_name);
  const std::optional<NameIndex> name_index = ParseNameIndex(text);
  // One written by a save names the bytes alone; it is checked by them and
  // stamped for the searches after.
  bool fresh = false;
  if (name_index) {
    if (!name_index->stamp.empty()) {
      fresh = name_index->stamp == stamp;
    } else if (NameIndexBelongs(dos, dos_name, *name_index)) {
      fresh = true;
      if (!stamp.empty()) SaveNameIndex(dos, dos_name, RestampedNameIndex(text, *name_index, stamp));
    }
  }
  if (fresh && key) {
    outcome.candidates = NameIndexCandidates(*name_index, *key);
    if (outcome.candidates && outcome.candidates->empty()) return outcome;
  }
  // The bytes read are checked against the name index by the stamp where
  // it has one (the files are as they were stamped), else by their hashes.
  const bool by_stamp = fresh && !stamp.empty();
  IndexContents contents =
      ReadIndexWithHostNames(dos, dos_name, /*with_hashes=*/false, /*companion_hash=*/!by_stamp);
  outcome.trouble = ReadTrouble(location, contents);
  if (!outcome.trouble.empty()) {
    outcome.candidates.reset();
    return outcome;
  }
  if (by_stamp) {
    if (outcome.candidates && SearchStamp(host, location, dos_name) != stamp) {
      // Changed between the stamp and the reading: every record is looked at.
      outcome.candidates.reset();
    }
    outcome.contents = std::move(contents);
    return outcome;
  }
  const std::uint64_t index_hash = RecordsHash(contents.records);
  if (outcome.candidates && (index_hash != name_index->index_hash ||
                             contents.companion_hash != name_index->companion_hash)) {
    outcome.candidates.reset();
  }
  // Built only where it and the index could be written (not beside an
  // index that is a link or read-only, nor in place of a directory, a link
  // or a read-only file).
  if (!fresh && dos.MaySave(dos_name) && dos.MaySave(NameIndexFileName(dos_name))) {
    SaveNameIndex(dos, dos_name,
                  FormatNameIndex(contents.records, contents.names, index_hash,
                                  contents.companion_hash, stamp));
  }
  outcome.contents = std::move(contents);
  return outcome;
}

std::string DosNameIn(HostFs& host, const std::string& directory, const std::string& host_name) {
  if (IsAsciiShortName(UpperAscii(host_name))) return UpperAscii(host_name);
  std::vector<HostDirEntry> entries;
  if (host.ListDirectory(directory, entries) != 0) return "";
  std::vector<std::string> names;
  for (const HostDirEntry& entry : entries) {
    if (entry.stat_error == 0) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> dos_names = AssignShortNames(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == host_name) return dos_names[i];
  }
  return "";
}

IndexReadOutcome ReadIndexFile(HostFs& host, const IndexLocation& location, bool with_hashes,
                               bool with_host_names) {
  IndexReadOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  Dos dos(host, {}, location.directory, std::nullopt);
  IndexContents contents =
      ReadIndexWithHostNames(dos, dos_name, with_hashes, /*companion_hash=*/false, with_host_names);
  outcome.trouble = ReadTrouble(location, contents);
  if (outcome.trouble.empty()) outcome.contents = std::move(contents);
  return outcome;
}

}  // namespace qb
