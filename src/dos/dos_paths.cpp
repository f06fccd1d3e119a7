// Drives, DOS paths and the cached directory listings behind them.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/dos_impl.h"
#include "dos/drive_host_fs.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

// Listings held at once before the cache starts afresh: enough for a deep
// tree walk, bounded for a huge one.
constexpr std::size_t kMaxCachedEntries = 200000;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool SameSignature(const HostStat& a, const HostStat& b) {
  return a.device == b.device && a.inode == b.inode && a.mtime_sec == b.mtime_sec &&
         a.mtime_nsec == b.mtime_nsec && a.ctime_sec == b.ctime_sec && a.ctime_nsec == b.ctime_nsec;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

// An 8.3 name has at most 11 letters: 2,048 spellings.
constexpr std::size_t kMaxSpellingLetters = 11;

// How many spellings a quick look tries one stat each; past that the
// directory's names (one listing without a stat per entry) tell which it
// holds: a lower-case name such as "projects.old" has 2,047 spellings that
// sort before it.
constexpr std::size_t kMaxQuickProbes = 8;

// The spellings of a DOS name with its letters in either case, in byte
// order; empty for a longer text.

std::vector<std::string> CaseSpellings(const std::string& upper) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (upper[i] >= 'A' && upper[i] <= 'Z') letters.push_back(i);
  }
  std::vector<std::string> out;
  // An empty result can only mean too many letters: a name without any, such as "123", still
  // yields one spelling from mask 0.
  if (letters.size() > kMaxSpellingLetters) return out;
  out.reserve(std::size_t{1} << letters.size());
  // Each bit of mask stands for one letter, set for lower case. "A1B" has letters at 0 and 2, so
  // masks 0 to 3 give A1B, a1B, A1b and a1b.
  for (std::size_t mask = 0; mask < (std::size_t{1} << letters.size()); ++mask) {
    std::string spelling = upper;
    for (std::size_t bit = 0; bit < letters.size(); ++bit) {
      if (mask & (std::size_t{1} << bit)) spelling[letters[bit]] += 'a' - 'A';
    }
    out.push_back(std::move(spelling));
  }
  // Mask order is not byte order: the four spellings of "A1B" become A1B, A1b, a1B, a1b. QuickFind
  // and QuickDosName both rely on this order.
  std::sort(out.begin(), out.end());
  return out;
}

// True for what a listing keeps as an entry: files, links and directories.
bool IsListed(const HostStat& st) {
  // These kinds must agree with the switch in Listing, or the quick look-ups would find entries
  // that a listing leaves out.
  return st.kind == HostStat::Kind::kFile || st.kind == HostStat::Kind::kSymlink ||
         st.kind == HostStat::Kind::kDirectory;
}

}  // namespace

std::int64_t ElementLength(int element_size) {
  if (element_size >= 0) return element_size;
  switch (element_size) {
    case -1: return 2;
    case -2: return 4;
    case -3: return 4;
    case -4: return 8;
    default: return 0;
  }
}

int Dos::Impl::DriveOf(std::string_view drive, bool required) {
  if (drive.empty()) {
    if (required) {
      error = kErrInvalidParameter;
      return -1;
    }
    return current;
  }
  // Only the first character counts, so "c:" and "C" both come to index 2.
  char c = drive[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The range is tested first, which keeps the index into drives within 0 to 25.
  if (c < 'A' || c > 'Z' || !drives[c - 'A'].exists) {
    error = kErrInvalidDrive;
    return -1;
  }
  return c - 'A';
}

// Cache keys are built with this too, so a directory must come out with the same text each time. A
// root of "/" gets no second slash: "/" and "TMP" give "/TMP".
std::string Dos::Impl::Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Text only, the host is not asked. A drive that is not ready has an empty root, which would leave
// a relative path, so callers test the root first.
std::string Dos::Impl::HostPath(int drive, const std::vector<PathPart>& parts) const {
  std::string path = drives[drive].root;
  for (const PathPart& part : parts) path = Join(path, part.host);
  return path;
}

void Dos::Impl::FailAccess(int drive, int err, DosOp op) {
  HostStat root;
  const std::string& root_path = drives[drive].root;
  if (root_path.empty() || host.Stat(root_path, root) != 0 ||
      root.kind != HostStat::Kind::kDirectory) {
    error = kErrNotReady;
    return;
  }
  error = DosErrorFromErrno(err, op);
}

// Every listing is freed here, and with it each DirEntry pointer that Lookup, Matches or Search
// gave out.
void Dos::Impl::Invalidate() {
  cache.clear();
  cached_entries = 0;
  // A disk image may have been replaced as well.
  router.Refresh();
}

DirListing* Dos::Impl::Listing(int drive, const std::string& dir_host, bool validate) {
  auto it = cache.find(dir_host);
  HostStat signature;
  bool have_signature = false;
  if (it != cache.end()) {
    if (!validate) return it->second.get();
    int err = host.Stat(dir_host, signature);
    if (err == 0 && SameSignature(signature, it->second->signature)) return it->second.get();
    cached_entries -= it->second->entries.size();
    cache.erase(it);
    if (err != 0) {
      FailAccess(drive, err, DosOp::kList);
      return nullptr;
    }
    have_signature = true;
  }
  std::vector<HostDirEntry> raw;
  // The directory's signature comes with its listing unless the look at
  // the cached one has just taken it.
  int err = have_signature ? host.ListDirectory(dir_host, raw)
                           : host.ListDirectoryAndStat(dir_host, raw, signature);
  if (err == 0 && signature.kind != HostStat::Kind::kDirectory) err = ENOTDIR;
  if (err != 0) {
    FailAccess(drive, err, DosOp::kList);
    return nullptr;
  }
  // In byte order of the names: the entries themselves are not moved to
  // get there, only their places.
  std::vector<std::uint32_t> order(raw.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return raw[a].name < raw[b].name; });

  auto listing = std::make_unique<DirListing>();
  listing->signature = signature;
  listing->root = drives[drive].root;
  std::vector<std::string> names;
  names.reserve(raw.size());
  listing->entries.reserve(raw.size());
  for (const std::uint32_t at : order) {
    HostDirEntry& e = raw[at];
    DirEntry entry;
    if (!MakeEntry(dir_host, listing->root, signature, e, entry)) {
      listing->left_out.push_back(std::move(e.name));
      continue;
    }
    names.push_back(entry.host);
    listing->entries.push_back(std::move(entry));
  }
  std::vector<std::string> dos_names = AssignShortNames(names);
  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    if (dos_names[i].empty()) {  // no alias left for it
      listing->aliases_ran_out = true;
      listing->left_out.push_back(listing->entries[i].host);
    }
    listing->entries[i].dos = std::move(dos_names[i]);
  }
  if (listing->aliases_ran_out) {
    std::erase_if(listing->entries, [](const DirEntry& e) { return e.dos.empty(); });
  }

  if (cached_entries + listing->entries.size() > kMaxCachedEntries) Invalidate();
  cached_entries += listing->entries.size();
  DirListing* result = listing.get();
  cache[dir_host] = std::move(listing);
  return result;
}

bool Dos::Impl::MakeEntry(const std::string& dir_host, const std::string& root,
                          const HostStat& directory, HostDirEntry& e, DirEntry& entry) const {
  // An entry that vanished between the listing and its stat is gone.
  if (e.stat_error != 0) return false;
  if (dir_host == root && (e.name == kLabelFileName || e.name == kLabelTempName)) return false;
  // Left out on request (--exclude): as if the entry were not there. The
  // directory's path below the drive's root comes first.
  if (excluded) {
    std::string below;
    if (dir_host.size() > root.size()) {
      below = dir_host.substr(root.size() + (root.ends_with('/') ? 0 : 1)) + "/";
    }
    if (excluded(below + e.name)) return false;
  }
  entry = DirEntry{};
  switch (e.stat.kind) {
    case HostStat::Kind::kFile: break;
    case HostStat::Kind::kSymlink: entry.link = true; break;
    case HostStat::Kind::kDirectory:
      entry.directory = true;
      entry.foreign = e.stat.device != directory.device;
      break;
    default: return false;  // devices, sockets and fifos are no files of a volume
  }
  entry.size = entry.directory ? 0 : e.stat.size;
  entry.mtime = e.stat.mtime_sec;
  entry.permissions = e.stat.permissions;
  entry.attribute = entry.directory ? kAttrDirectory : kAttrArchive;
  if ((e.stat.permissions & 0222) == 0 && !entry.link) entry.attribute |= kAttrReadOnly;
  if (e.name[0] == '.') entry.attribute |= kAttrHidden;
  entry.host = std::move(e.name);
  return true;
}

void Dos::Impl::NoteOwnChange(const std::string& dir_host, int dir_fd,
                              const std::vector<std::string>& changed) {
  // The parent's entry for this directory holds its time, which changed.
  if (const std::size_t slash = dir_host.find_last_of('/'); slash != std::string::npos) {
    Forget(slash == 0 ? std::string("/") : dir_host.substr(0, slash));
  }
  auto it = cache.find(dir_host);
  if (it == cache.end()) return;
  DirListing& listing = *it->second;
  // What makes the update safe: the directory's names are read again
  // (from the descriptor, no stat of each) after this program's change.
  // Every name that differs from the listing must be one this program
  // changed itself; any other difference is another program's doing, and
  // the listing is read again whole at its next use. The directory's stat
  // is taken before those names, so a change made after it shows at the
  // next look as for any listing. Only the entries of the changed names
  // are looked at again (a stat each); the others keep what the listing
  // read, as a cached listing always does.
  std::vector<std::string> names;
  HostStat signature;
  if (listing.aliases_ran_out || host.ListNamesAt(dir_fd, names, signature) != 0 ||
      signature.kind != HostStat::Kind::kDirectory) {
    Forget(dir_host);
    return;
  }
  std::vector<std::string> known;
  known.reserve(listing.entries.size() + listing.left_out.size());
  for (const DirEntry& entry : listing.entries) known.push_back(entry.host);
  known.insert(known.end(), listing.left_out.begin(), listing.left_out.end());
  std::sort(known.begin(), known.end());
  std::sort(names.begin(), names.end());
  std::vector<std::string> differing;
  std::set_symmetric_difference(known.begin(), known.end(), names.begin(), names.end(),
                                std::back_inserter(differing));
  for (const std::string& name : differing) {
    if (std::find(changed.begin(), changed.end(), name) == changed.end()) {
      Forget(dir_host);
      return;
    }
  }
  // The changed names as they are now.
  const std::size_t entries_before = listing.entries.size();
  for (const std::string& name : changed) {
    std::erase_if(listing.entries, [&](const DirEntry& e) { return e.host == name; });
    std::erase(listing.left_out, name);
    if (!std::binary_search(names.begin(), names.end(), name)) continue;
    HostDirEntry raw;
    raw.name = name;
    raw.stat_error = host.StatAt(dir_fd, name, raw.stat);
    DirEntry entry;
    if (!MakeEntry(dir_host, listing.root, signature, raw, entry)) {
      listing.left_out.push_back(name);
      continue;
    }
    const auto at = std::lower_bound(
        listing.entries.begin(), listing.entries.end(), entry.host,
        [](const DirEntry& e, const std::string& host_name) { return e.host < host_name; });
    listing.entries.insert(at, std::move(entry));
  }
  // A name that came or went may change the DOS names of others: not a
  // name that is a DOS name once upper-cased (no "~") and has no case
  // twin, which only ever holds its own.
  const auto plain = [&](const std::string& name) {
    const std::string upper = UpperAscii(name);
    if (name.find('~') != std::string::npos || !IsAsciiShortName(upper)) return false;
    return std::none_of(listing.entries.begin(), listing.entries.end(), [&](const DirEntry& e) {
      return e.host != name && EqualsIgnoringCase(e.host, name);
    });
  };
  if (std::all_of(changed.begin(), changed.end(), plain)) {
    for (DirEntry& entry : listing.entries) {
      if (std::find(changed.begin(), changed.end(), entry.host) != changed.end()) {
        entry.dos = UpperAscii(entry.host);
      }
    }
  } else if (!AssignAgain(listing)) {
    Forget(dir_host);
    return;
  }
  listing.by_dos.clear();
  listing.by_dos_made = false;
  listing.signature = signature;
  cached_entries = cached_entries - entries_before + listing.entries.size();
}

bool Dos::Impl::AssignAgain(DirListing& listing) {
  std::vector<std::string> hosts;
  hosts.reserve(listing.entries.size());
  for (const DirEntry& entry : listing.entries) hosts.push_back(entry.host);
  std::vector<std::string> dos_names = AssignShortNames(hosts);
  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    if (dos_names[i].empty()) return false;
    listing.entries[i].dos = std::move(dos_names[i]);
  }
  return true;
}

// Callers that do not validate would go on getting the old listing after a change to the
// directory. Other listings and the disk images are left alone, unlike with Invalidate.
void Dos::Impl::Forget(const std::string& dir_host) {
  auto it = cache.find(dir_host);
  if (it == cache.end()) return;
  cached_entries -= it->second->entries.size();
  cache.erase(it);
}

const DirEntry* Dos::Impl::Lookup(const DirListing& listing, std::string_view name) {
  if (!listing.by_dos_made) {
    listing.by_dos.reserve(listing.entries.size());
    // Positions are stored, which stay right because the entries are not changed once the listing
    // is cached.
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      listing.by_dos.emplace(listing.entries[i].dos, i);
    }
    listing.by_dos_made = true;
  }
  auto by_dos = [&]() -> const DirEntry* {
    std::optional<std::string> dos = NormalizeName(name, false);
    if (!dos) return nullptr;
    auto it = listing.by_dos.find(*dos);
    return it == listing.by_dos.end() ? nullptr : &listing.entries[it->second];
  };
  // A DOS name finds the entry that holds it, as on DOS (any case).
  if (IsShortName(UpperAscii(name))) return by_dos();
  // Any other text may be a host name typed as it is (any case); failing
  // that, DOS cuts it to 8.3 and looks again.
  for (const DirEntry& entry : listing.entries) {
    if (EqualsIgnoringCase(entry.host, name)) return &entry;
  }
  return by_dos();
}

// On success parts and dir_host move on together; on failure the error is set and both stay as
// they were.
bool Dos::Impl::Step(Target& at, std::string_view part, bool validate) {
  if (part.empty() || part == ".") return true;
  if (part == "..") {
    if (at.parts.empty()) {
      error = kErrPathNotFound;
      return false;
    }
    // The path is rebuilt from the remaining parts instead of adding "..", so it cannot climb
    // above the drive's root.
    at.parts.pop_back();
    at.dir_host = HostPath(at.drive, at.parts);
    return true;
  }
  if (cache.find(at.dir_host) == cache.end()) {
    // A directory not read yet is not read only to pass through it.
    PathPart found;
    bool directory = false;
    const Quick quick = QuickFind(at.dir_host, part, found, directory);
    if (quick == Quick::kFound && directory) {
      // The host name is used here before found is moved away on the next line.
      at.dir_host = Join(at.dir_host, found.host);
      at.parts.push_back(std::move(found));
      return true;
    }
    if (quick == Quick::kAbsent) {
      // Missing, or the directory itself is gone: as its listing would tell.
      HostStat dir;
      int err = host.Stat(at.dir_host, dir);
      if (err == 0 && dir.kind != HostStat::Kind::kDirectory) err = ENOTDIR;
      if (err != 0) {
        FailAccess(at.drive, err, DosOp::kList);
        return false;
      }
    }
    // A name that is absent and one that belongs to a file end alike; only kUnknown goes on to
    // read the listing.
    if (quick != Quick::kUnknown) {
      error = kErrPathNotFound;
      return false;
    }
  }
  DirListing* listing = Listing(at.drive, at.dir_host, validate);
  if (listing == nullptr) return false;
  const DirEntry* entry = Lookup(*listing, part);
  if (entry == nullptr || !entry->directory) {
    error = kErrPathNotFound;
    return false;
  }
  at.parts.push_back({entry->host, entry->dos});
  at.dir_host = Join(at.dir_host, entry->host);
  return true;
}

Dos::Impl::Quick Dos::Impl::QuickFind(const std::string& dir_host, std::string_view part,
                                      PathPart& found, bool& directory) {
  const std::string upper = UpperAscii(part);
  if (!IsAsciiShortName(upper) || upper.find('~') != std::string::npos) return Quick::kUnknown;
  const std::vector<std::string> spellings = CaseSpellings(upper);
  if (spellings.empty()) return Quick::kUnknown;
  if (spellings.size() > kMaxQuickProbes) {
    // Too many spellings to try one by one: the directory's names tell
    // which of them it holds, and the first of those in byte order that is
    // listed holds the name.
    std::vector<std::string> names;
    if (host.ListNames(dir_host, names) != 0) return Quick::kUnknown;
    std::vector<std::string> held;
    for (std::string& name : names) {
      if (name.size() == upper.size() && UpperAscii(name) == upper) held.push_back(std::move(name));
    }
    std::sort(held.begin(), held.end());
    for (const std::string& name : held) {
      HostStat st;
      if (int err = host.Lstat(Join(dir_host, name), st); err != 0) {
        if (err != ENOENT) return Quick::kUnknown;
        continue;
      }
      if (!IsListed(st)) continue;
      found = {name, upper};
      directory = st.kind == HostStat::Kind::kDirectory;
      return Quick::kFound;
    }
    return Quick::kAbsent;
  }
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    HostStat st;
    if (int err = host.Lstat(Join(dir_host, spellings[i]), st); err != 0) {
      // Only "not there" is an answer; a directory that cannot be searched
      // fails as its listing fails.
      if (err != ENOENT) return Quick::kUnknown;
      continue;
    }
    if (!IsListed(st)) continue;
    // A directory that ignores case answers every spelling with one entry
    // whose true name only its listing tells.
    if (spellings.size() > 1) {
      const std::string& other = spellings[i + 1 < spellings.size() ? i + 1 : 0];
      HostStat again;
      if (host.Lstat(Join(dir_host, other), again) == 0 && again.device == st.device &&
          again.inode == st.inode) {
        return Quick::kUnknown;
      }
    }
    found = {spellings[i], upper};
    directory = st.kind == HostStat::Kind::kDirectory;
    return Quick::kFound;
  }
  return Quick::kAbsent;
}

Dos::Impl::Quick Dos::Impl::QuickDosName(const std::string& dir_host, const std::string& host_name,
                                         std::string& dos, bool& directory) {
  const std::string upper = UpperAscii(host_name);
  if (!IsAsciiShortName(upper) || upper.find('~') != std::string::npos) return Quick::kUnknown;
  const std::vector<std::string> spellings = CaseSpellings(upper);
  if (spellings.empty()) return Quick::kUnknown;
  HostStat own;
  if (int err = host.Lstat(Join(dir_host, host_name), own); err != 0) {
    return err == ENOENT ? Quick::kAbsent : Quick::kUnknown;
  }
  if (!IsListed(own)) return Quick::kAbsent;
  // An earlier spelling that exists holds the name (or is this very entry,
  // in a directory that ignores case): the listing decides.
  auto earlier_held = [&](const std::string& spelling) {
    HostStat st;
    return host.Lstat(Join(dir_host, spelling), st) == 0 && IsListed(st);
  };
  const auto first_later = std::lower_bound(spellings.begin(), spellings.end(), host_name);
  if (static_cast<std::size_t>(first_later - spellings.begin()) > kMaxQuickProbes) {
    // Too many earlier spellings to try one by one (a lower-case name has
    // all but one before it): the directory's names tell which it holds.
    std::vector<std::string> names;
    if (host.ListNames(dir_host, names) != 0) return Quick::kUnknown;
    for (const std::string& name : names) {
      if (name < host_name && name.size() == upper.size() && UpperAscii(name) == upper &&
          earlier_held(name)) {
        return Quick::kUnknown;
      }
    }
  } else {
    for (auto it = spellings.begin(); it != first_later; ++it) {
      if (earlier_held(*it)) return Quick::kUnknown;
    }
  }
  dos = upper;
  directory = own.kind == HostStat::Kind::kDirectory;
  return Quick::kFound;
}

void Dos::Impl::SetCurrentDirectory(int drive, std::vector<PathPart> parts) {
  // The host path is made before parts is moved. Both fields must change together, because
  // ResolveParent takes cwd_host as the path of cwd without checking.
  drives[drive].cwd_host = HostPath(drive, parts);
  drives[drive].cwd = std::move(parts);
}

int Dos::Impl::DiskDriveOf(char letter) {
  const int saved_error = error;
  const int index = DriveOf(std::string_view(&letter, 1), true);
  error = saved_error;
  return index;
}

void Dos::Impl::PutDisk(int drive, std::string root) {
  DriveState& state = drives[drive];
  if (!state.root.empty()) router.Forget(state.root);
  state.root = std::move(root);
  if (!state.root.empty()) router.Watch(state.root);
  SetCurrentDirectory(drive, {});
}

bool Dos::Impl::DiskImage(const std::string& root, ImageFs*& image) {
  image = nullptr;
  if (root.empty() || !router.HoldsImage(root)) return false;
  int err = 0;
  image = router.ImageAt(root, err);
  if (image == nullptr) error = DosErrorFromErrno(err == 0 ? EIO : err, DosOp::kRead);
  return true;
}

bool Dos::Impl::ResolveParent(std::string_view path, bool validate, Target& out, bool with_parts) {
  out = Target{};
  if (path.size() >= 2 && path[1] == ':') {
    out.drive = DriveOf(path.substr(0, 1), false);
    if (out.drive < 0) return false;
    path.remove_prefix(2);
  } else {
    out.drive = current;
  }
  const DriveState& drive = drives[out.drive];
  if (drive.root.empty()) {
    error = kErrNotReady;
    return false;
  }
  const bool absolute = !path.empty() && IsSeparator(path[0]);
  if (absolute) path.remove_prefix(1);
  const std::size_t last_sep = path.find_last_of("\\/");
  if (absolute) {
    out.dir_host = drive.root;
  } else {
    if (with_parts || last_sep != std::string_view::npos) out.parts = drive.cwd;
    out.dir_host = drive.cwd_host;
  }
  std::string_view dirs =
      last_sep == std::string_view::npos ? std::string_view() : path.substr(0, last_sep);
  out.last = std::string(last_sep == std::string_view::npos ? path : path.substr(last_sep + 1));
  while (!dirs.empty()) {
    std::size_t sep = dirs.find_first_of("\\/");
    std::string_view part = dirs.substr(0, sep);
    if (!Step(out, part, validate)) return false;
    if (sep == std::string_view::npos) break;
    dirs.remove_prefix(sep + 1);
  }
  return true;
}

std::vector<const DirEntry*> Dos::Impl::Matches(const DirListing& listing, std::string_view pattern,
                                                bool files, bool directories) {
  std::vector<const DirEntry*> found;
  auto wanted = [&](const DirEntry& e) {
    if (e.foreign) return false;
    return e.directory ? directories : files;
  };
  if (pattern.empty() || pattern == "." || pattern == "..") return found;
  if (!HasWildcards(pattern)) {
    const DirEntry* entry = Lookup(listing, pattern);
    if (entry != nullptr && wanted(*entry)) found.push_back(entry);
    return found;
  }
  std::optional<std::string> dos = NormalizeName(pattern, true);
  if (!dos) return found;
  const std::string pattern_template = PatternTemplate(*dos);
  for (const DirEntry& e : listing.entries) {
    if (wanted(e) && MatchesTemplate(pattern_template, e.dos)) found.push_back(&e);
  }
  return found;
}

bool Dos::Impl::Search(std::string_view pattern, bool validate, bool files, bool directories,
                       std::vector<const DirEntry*>& found) {
  found.clear();
  // The limit applies to the whole text, drive and directories included.
  if (pattern.empty() || pattern.size() > kMaxName) {
    error = kErrBadFileName;
    return false;
  }
  Target target;
  if (!ResolveParent(pattern, validate, target, false)) return false;
  DirListing* listing = Listing(target.drive, target.dir_host, validate);
  if (listing == nullptr) return false;
  // Finding nothing is still a success with an empty list. The pointers lead into the cached
  // listing and must be used before the cache changes.
  found = Matches(*listing, target.last, files, directories);
  return true;
}

}  // namespace qb
