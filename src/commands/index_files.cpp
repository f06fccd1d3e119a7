#include "commands/index_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/name_index.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr std::string_view kIndexExtension = ".!21";

bool IsIndexName(std::string_view name) {
  // The strict comparison requires at least one character before the extension, so a file called
  // just ".!21" is not listed.
  return name.size() > kIndexExtension.size() &&
         UpperAscii(name.substr(name.size() - kIndexExtension.size())) == kIndexExtension;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  return directory.ends_with('/') ? directory + std::string(name)
                                  : directory + "/" + std::string(name);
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

// The spellings of a DOS name among a directory's names (sorted).
std::vector<std::string> SpellingsOf(const std::vector<std::string>& names,
                                     const std::string& dos_name) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (name.size() == dos_name.size() && UpperAscii(name) == dos_name) found.push_back(name);
  }
  return found;
}

// What tells the index file and its companion (every spelling of its name
// among names, the directory's) apart from any other state of them without
// reading them; "" when one cannot be told, is not a plain file, or changed
// too lately to be sure.
std::string SearchStamp(HostFs& host, const IndexLocation& location,
                        const std::vector<std::string>& companions) {
  std::string stamp;
  const std::int64_t settled = host.Now() - kSettledSeconds;
  HostStat stat;
  auto take = [&](const std::string& name) {
    if (host.Lstat(JoinPath(location.directory, name), stat) != 0 ||
        stat.kind != HostStat::Kind::kFile || stat.mtime_sec >= settled ||
        stat.ctime_sec >= settled) {
      return false;
    }
    if (!stamp.empty()) stamp += " ";
    AppendStamp(stat, stamp);
    return true;
  };
  if (!take(location.host_name)) return "";
  for (const std::string& name : companions) {
    if (!take(name)) return "";
  }
  return stamp;
}

// The stamp from a fresh listing of the directory; "" when it cannot be
// listed.
std::string SearchStampNow(HostFs& host, const IndexLocation& location,
                           const std::string& dos_name) {
  std::vector<std::string> names;
  if (host.ListNames(location.directory, names) != 0) return "";
  std::sort(names.begin(), names.end());
  return SearchStamp(host, location, SpellingsOf(names, CompanionFileName(dos_name)));
}

// A file opened for reading, closed when it goes.
class OpenFile {
 public:
  OpenFile(HostFs& host, const std::string& path) : host_(host) {
    if (host.Open(path, HostOpen::kRead, 0, fd_) != 0) fd_ = -1;
  }
  ~OpenFile() {
    if (fd_ >= 0) host_.Close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // size bytes at offset; false when they cannot all be read.
  bool Read(std::uint64_t offset, std::size_t size, std::string& out) {
    out.resize(size);
    return ReadInto(offset, size, out.data());
  }
  bool ReadInto(std::uint64_t offset, std::size_t size, char* out) {
    std::size_t done = 0;
    while (done < size) {
      const std::int64_t got = host_.Read(fd_, out + done, size - done, offset + done);
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  HostFs& host_;
  int fd_ = -1;
};

// A piece of a file to read.
struct Piece {
  std::uint64_t offset = 0;
  std::size_t size = 0;
};

// Reads the pieces of the file, those lying close together in one read
// (of at most kLongestRun bytes), and gives each to take with its number;
// false when a read fails or falls short, or take says so.
bool ReadPieces(OpenFile& file, const std::vector<Piece>& pieces,
                const std::function<bool(std::size_t, std::string_view)>& take) {
  // A gap this small costs less read along than another call.
  constexpr std::uint64_t kGap = 16 << 10;
  constexpr std::uint64_t kLongestRun = 1 << 20;
  std::vector<std::size_t> order(pieces.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return pieces[a].offset < pieces[b].offset; });
  std::string run;
  for (std::size_t k = 0; k < order.size();) {
    const std::uint64_t start = pieces[order[k]].offset;
    std::uint64_t end = start + pieces[order[k]].size;
    std::size_t last = k + 1;
    while (last < order.size() && pieces[order[last]].offset <= end + kGap &&
           pieces[order[last]].offset + pieces[order[last]].size - start <= kLongestRun) {
      end = std::max(end, pieces[order[last]].offset + pieces[order[last]].size);
      ++last;
    }
    if (!file.Read(start, static_cast<std::size_t>(end - start), run)) return false;
    for (; k < last; ++k) {
      const Piece& piece = pieces[order[k]];
      if (!take(order[k], std::string_view(run).substr(piece.offset - start, piece.size))) {
        return false;
      }
    }
  }
  return true;
}

// Reads at most this much of a name index at first: the head of most.
constexpr std::size_t kFirstRead = 64 << 10;
// A name index larger than this is not one this program wrote.
constexpr std::uint64_t kLargestNameIndex = std::uint64_t{512} << 20;

enum class Quick {
  kNone,    // no record can match: only the name index's head and blocks were read
  kPicked,  // the records that can match were read alone
  kUnsure,  // the name index cannot tell: the index is to be read whole
};

// The files beside an index file where its name index may be taken on
// trust: the index's DOS name is its host name upper-cased, with no `~`,
// and the index and its companion (if any) have one spelling each that no
// other DOS name could stand for; with the stamp of the two as they are
// now. nullopt anywhere else. names: the directory's names, sorted.
struct TrustedFiles {
  std::vector<std::string> companions;    // none or one
  std::vector<std::string> name_indexes;  // the name index's spellings
  std::string stamp;
};

std::optional<TrustedFiles> TrustedFilesOf(HostFs& host, const IndexLocation& location,
                                           const std::string& dos_name,
                                           const std::vector<std::string>& names) {
  if (dos_name.find('~') != std::string::npos || UpperAscii(location.host_name) != dos_name) {
    return std::nullopt;
  }
  const std::vector<std::string> indexes = SpellingsOf(names, dos_name);
  TrustedFiles files{SpellingsOf(names, CompanionFileName(dos_name)),
                     SpellingsOf(names, NameIndexFileName(dos_name)), ""};
  if (indexes.size() != 1 || indexes[0] != location.host_name || files.companions.size() > 1) {
    return std::nullopt;
  }
  files.stamp = SearchStamp(host, location, files.companions);
  if (files.stamp.empty()) return std::nullopt;
  return files;
}

// The search of one index file through its name index alone, without the
// DOS layer: only where the files beside it have one spelling each that
// no other DOS name could stand for, and the name index is stamped for the
// files as they are now (before and after the reading).
Quick QuickSearch(HostFs& host, const IndexLocation& location, const std::string& dos_name,
                  const std::vector<std::string>& names, const NameIndexQuery& query,
                  std::string& head, std::string& blocks, IndexContents& picked) {
  const std::optional<TrustedFiles> trusted = TrustedFilesOf(host, location, dos_name, names);
  if (!trusted || trusted->name_indexes.empty()) return Quick::kUnsure;
  const std::vector<std::string>& companions = trusted->companions;
  const std::string& stamp = trusted->stamp;

  OpenFile name_file(host, JoinPath(location.directory, trusted->name_indexes[0]));
  HostStat stat;
  if (!name_file.ok() || host.FileStatus(name_file.fd(), stat) != 0 ||
      stat.kind != HostStat::Kind::kFile || stat.size > kLargestNameIndex) {
    return Quick::kUnsure;
  }
  // The room is kept from one index to the next, grown as needed.
  const std::size_t first =
      static_cast<std::size_t>(std::min<std::uint64_t>(stat.size, kFirstRead));
  if (head.size() < first) head.resize(first);
  if (!name_file.ReadInto(0, first, head.data())) return Quick::kUnsure;
  const std::optional<std::uint64_t> head_size =
      NameIndexHeadSize(std::string_view(head).substr(0, first));
  if (!head_size || *head_size > stat.size) return Quick::kUnsure;
  const std::size_t whole = static_cast<std::size_t>(*head_size);
  if (whole > first) {
    if (head.size() < whole) head.resize(whole);
    if (!name_file.ReadInto(first, whole - first, head.data() + first)) return Quick::kUnsure;
  }
  const std::optional<NameIndex> index =
      ParseNameIndex(std::string_view(head).substr(0, std::max(first, whole)), stat.size);
  if (!index || index->stamp != stamp) return Quick::kUnsure;
  const std::optional<std::vector<NameIndexEntry>> entries = NameIndexEntries(
      *index, query,
      [&](std::uint64_t offset, std::size_t size, std::string& out) {
        return name_file.Read(offset, size, out);
      },
      &blocks);
  if (!entries) return Quick::kUnsure;
  if (entries->empty()) return Quick::kNone;

  // The records, the header first (an index file as the name index was
  // built for, which the stamp says it still is).
  OpenFile index_file(host, JoinPath(location.directory, location.host_name));
  if (!index_file.ok()) return Quick::kUnsure;
  std::vector<Piece> pieces{{0, kRecordLength}};
  for (const NameIndexEntry& entry : *entries) {
    pieces.push_back({static_cast<std::uint64_t>(entry.position) * kRecordLength, kRecordLength});
  }
  IndexContents files;
  files.records.resize(pieces.size());
  files.names.Reset(pieces.size());
  if (!ReadPieces(index_file, pieces,
                  [&](std::size_t k, std::string_view bytes) {
                    std::memcpy(files.records[k].data(), bytes.data(), kRecordLength);
                    return true;
                  }) ||
      !IsIndexHeader(files.records[0])) {
    return Quick::kUnsure;
  }
  files.header = files.records[0];

  // Their host names and exact sizes: each line with the line ends around
  // it.
  pieces.clear();
  std::vector<std::size_t> named;
  for (std::size_t k = 0; k < entries->size(); ++k) {
    const CompanionLine& line = (*entries)[k].line;
    if (line.length == 0) continue;
    // The first line is no F line, and none lies beyond what a companion
    // may hold.
    if (line.offset == 0 ||
        std::uint64_t{line.offset} + line.length + 1 > std::uint64_t{kLargestCompanion}) {
      return Quick::kUnsure;
    }
    pieces.push_back({line.offset - 1u, std::size_t{line.length} + 2});
    named.push_back(k);
  }
  if (!pieces.empty()) {
    if (companions.empty()) return Quick::kUnsure;
    OpenFile companion(host, JoinPath(location.directory, companions[0]));
    CompanionFileLine parsed;
    if (!companion.ok() ||
        !ReadPieces(companion, pieces, [&](std::size_t k, std::string_view bytes) {
          // The line was taken when the name index was built: a size in it
          // is one its version allows.
          const std::size_t position = named[k] + 1;
          const std::string_view line = bytes.substr(1, bytes.size() - 2);
          if (bytes.front() != '\n' || (bytes.back() != '\n' && bytes.back() != '\r') ||
              !ParseCompanionFileLine(line, /*sizes=*/true, files.records[position], parsed) ||
              (parsed.path.empty() && parsed.exact_size == 0)) {
            return false;
          }
          if (!parsed.path.empty()) files.names.Set(static_cast<int>(position), "", parsed.path);
          files.names.SetExactSize(static_cast<int>(position), parsed.exact_size);
          return true;
        })) {
      return Quick::kUnsure;
    }
  }
  // Changed meanwhile: what was read may be a mixture.
  if (SearchStampNow(host, location, dos_name) != stamp) return Quick::kUnsure;
  files.status = IndexReadStatus::kRead;
  picked = std::move(files);
  return Quick::kPicked;
}

// Why the index file could not be read, as one line; "" when it was.
std::string ReadTrouble(const IndexLocation& location, const IndexContents& contents) {
  switch (contents.status) {
    case IndexReadStatus::kRead: return "";
    case IndexReadStatus::kNotAnIndex: return location.shown + ": not an index file";
    case IndexReadStatus::kFailed: break;
  }
  return location.shown + ": " + DosErrorText(contents.dos_error);
}

std::uint64_t RecordsHash(const std::vector<Record>& records) {
  return IndexHash(
      {reinterpret_cast<const std::uint8_t*>(records.data()), records.size() * kRecordLength});
}

}  // namespace

LocatedIndex LocateIndex(HostFs& host, const std::string& working_directory, std::string_view arg,
                         IndexLink link) {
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
  std::string directory = shown_dir.empty()            ? working_directory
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
    std::vector<std::string> names;
    if (host.ListNames(directory, names) == 0) {
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (UpperAscii(name) == UpperAscii(base)) {
          base = name;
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
  HostStat own;
  if (link == IndexLink::kReadThrough && host.Lstat(JoinPath(directory, base), own) == 0 &&
      own.kind == HostStat::Kind::kSymlink) {
    std::string target;
    if (int failed = host.RealPath(JoinPath(directory, base), target); failed != 0) {
      located.trouble = shown_dir + base + ": " + ErrnoText(failed);
      return located;
    }
    const std::size_t cut = target.rfind('/');
    located.location = IndexLocation{cut == 0 ? "/" : target.substr(0, cut), target.substr(cut + 1),
                                     shown_dir + base};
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
    // Entries whose status could not be read are passed over, as are directories, even when their
    // names end in the index extension.
    if (entry.stat_error != 0 || entry.stat.kind != HostStat::Kind::kFile) continue;
    if (IsIndexName(entry.name)) found.push_back({directory, entry.name, entry.name});
  }
  return found;
}

const std::vector<std::string>* ShelfSearch::Names(HostFs& host, const std::string& directory) {
  auto [at, added] = listed_.try_emplace(directory);
  if (added) {
    std::vector<std::string> names;
    if (host.ListNames(directory, names) == 0) {
      std::sort(names.begin(), names.end());
      at->second = std::move(names);
    }
  }
  return at->second ? &*at->second : nullptr;
}

Dos& ShelfSearch::DosIn(HostFs& host, const std::string& directory) {
  std::unique_ptr<Dos>& dos = dos_[directory];
  if (!dos) dos = std::make_unique<Dos>(host, std::vector<DriveMapping>{}, directory, std::nullopt);
  return *dos;
}

IndexSearchOutcome ReadIndexForSearch(HostFs& host, const IndexLocation& location,
                                      const std::optional<NameIndexQuery>& query,
                                      ShelfSearch& shelf) {
  IndexSearchOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  const std::vector<std::string>* names = shelf.Names(host, location.directory);
  IndexContents picked;
  if (query && names != nullptr) {
    switch (
        QuickSearch(host, location, dos_name, *names, *query, shelf.head, shelf.blocks, picked)) {
      case Quick::kNone: return outcome;
      case Quick::kPicked:
        outcome.contents = std::move(picked);
        outcome.picked = true;
        return outcome;
      case Quick::kUnsure: break;
    }
  }
  Dos& dos = shelf.DosIn(host, location.directory);
  // Taken before anything is read: a change made meanwhile leaves a stamp
  // that no longer fits.
  const std::string stamp =
      names == nullptr
          ? ""
          : SearchStamp(host, location, SpellingsOf(*names, CompanionFileName(dos_name)));
  const std::string text = ReadNameIndexText(dos, dos_name);
  const std::optional<NameIndex> name_index = ParseNameIndex(text);
  // One written by a save names the bytes alone; it is checked by them and
  // stamped for the searches after.
  bool fresh = false;
  bool restamped = false;
  if (name_index) {
    if (!name_index->stamp.empty()) {
      fresh = name_index->stamp == stamp;
    } else if (NameIndexBelongs(dos, dos_name, *name_index)) {
      fresh = true;
      if (!stamp.empty()) {
        restamped = SaveNameIndex(dos, dos_name, RestampedNameIndex(text, stamp));
      }
    }
  }
  if (fresh && query) {
    outcome.candidates = NameIndexCandidates(text, *name_index, *query);
    if (outcome.candidates && outcome.candidates->empty()) return outcome;
    // One that cannot tell is built anew.
    if (!outcome.candidates) fresh = false;
  }
  // Stamped just now for these very files: their candidates are read alone.
  if (restamped && outcome.candidates && names != nullptr &&
      QuickSearch(host, location, dos_name, *names, *query, shelf.head, shelf.blocks, picked) ==
          Quick::kPicked) {
    outcome.candidates.reset();
    outcome.contents = std::move(picked);
    outcome.picked = true;
    return outcome;
  }
  // The bytes read are checked against the name index by the stamp where
  // it has one (the files are as they were stamped), else by their hashes.
  const bool by_stamp = fresh && !stamp.empty();
  const bool writable = !fresh && dos.MaySave(dos_name) && dos.MaySave(NameIndexFileName(dos_name));
  if (!writable && !outcome.candidates) {
    outcome.scan = true;
    return outcome;
  }
  CompanionLines lines;
  IndexContents contents = ReadIndexWithHostNames(dos, dos_name, /*with_hashes=*/false,
                                                  /*companion_hash=*/!by_stamp,
                                                  /*host_names=*/true, writable ? &lines : nullptr);
  outcome.trouble = ReadTrouble(location, contents);
  if (!outcome.trouble.empty()) {
    outcome.candidates.reset();
    return outcome;
  }
  if (by_stamp) {
    if (outcome.candidates && SearchStampNow(host, location, dos_name) != stamp) {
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
  if (writable) {
    SaveNameIndex(
        dos, dos_name,
        FormatNameIndex(contents.records, contents.names, lines, contents.companion.sections,
                        index_hash, contents.companion_hash, stamp));
  }
  outcome.contents = std::move(contents);
  return outcome;
}

std::optional<StampedSections> StampedCompanionSections(HostFs& host, const IndexLocation& location,
                                                        const std::string& dos_name) {
  // As find's quick path takes it, with one spelling of the name index too.
  std::vector<std::string> names;
  if (host.ListNames(location.directory, names) != 0) return std::nullopt;
  std::sort(names.begin(), names.end());
  const std::optional<TrustedFiles> trusted = TrustedFilesOf(host, location, dos_name, names);
  if (!trusted || trusted->name_indexes.size() != 1) return std::nullopt;
  OpenFile name_file(host, JoinPath(location.directory, trusted->name_indexes[0]));
  HostStat stat;
  if (!name_file.ok() || host.FileStatus(name_file.fd(), stat) != 0 ||
      stat.kind != HostStat::Kind::kFile) {
    return std::nullopt;
  }
  // The lines before the names are all that is wanted.
  std::string head;
  const std::size_t first =
      static_cast<std::size_t>(std::min<std::uint64_t>(stat.size, kFirstRead));
  if (!name_file.Read(0, first, head)) return std::nullopt;
  const std::optional<NameIndex> index = ParseNameIndexLines(head);
  if (!index || index->stamp != trusted->stamp ||
      (trusted->companions.empty() && !index->sections.empty())) {
    return std::nullopt;
  }
  return StampedSections{index->sections, trusted->stamp};
}

bool StampStillFits(HostFs& host, const IndexLocation& location, const std::string& dos_name,
                    const std::string& stamp) {
  return SearchStampNow(host, location, dos_name) == stamp;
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
