// The drive table, the current drive and directories, and the enumeration
// services.
#include "dos/dos.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <unordered_map>
#include <utility>

#include "dos/dos_errors.h"
#include "dos/dos_impl.h"
#include "dos/drive_host_fs.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

// The host path made absolute against base and cleaned lexically: no ".",
// "..", doubled or trailing slashes.
std::string CleanHostPath(std::string_view path, const std::string& base) {
  // An absolute path ignores base. A relative one is appended to it, so "../b" against "/home/u"
  // is joined as "/home/u/../b" and comes out as "/home/b".
  std::string joined =
      (!path.empty() && path[0] == '/') ? std::string(path) : base + "/" + std::string(path);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    std::string part = joined.substr(start, end - start);
    if (part == "..") {
      // ".." at the top is dropped, so "/../x" gives "/x". The step is taken on the text alone:
      // where the part before it is a symbolic link, the result can differ from the folder the
      // host would reach.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The parts of path below root, when root is path or one of its ancestors.
std::optional<std::vector<std::string>> PartsBelow(const std::string& root,
                                                   const std::string& path) {
  // The prefix ends in a slash so that root "/data" does not take "/database" for a path below it.
  // "/" already ends in one and gets no second.
  std::string prefix = root == "/" ? "/" : root + "/";
  if (path != root && path.rfind(prefix, 0) != 0) return std::nullopt;
  std::vector<std::string> parts;
  // An empty list means that path is root itself; nullopt means that it lies elsewhere. Callers
  // must keep the two apart.
  if (path == root) return parts;
  std::string rest = path.substr(prefix.size());
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Each part brings its own leading backslash, so there is no trailing one. No parts at all stand
// for the root, "\".
std::string DosDirectory(const std::vector<PathPart>& parts) {
  std::string out;
  for (const PathPart& part : parts) out += "\\" + part.dos;
  return out.empty() ? "\\" : out;
}

// Looks at the last part alone: a * or ? in a folder's name further up is taken literally.
bool HasPathWildcard(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last.find_first_of("*?") != std::string_view::npos;
}

// Whether a host name matches a pattern of * (any run) and ? (any one
// byte); a leading dot is matched only by a dot, as in the shell.
bool MatchesGlob(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  std::size_t p = 0;
  std::size_t n = 0;
  // The place of the last * seen and the name position its run currently reaches. Going back to
  // the last * is enough, since an earlier one can gain nothing by taking more.
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Mismatch after a *: let the star take one more byte and try the rest again. "*ab" against
      // "aab" first matches "a", fails on "b" against the second "a", then restarts with resume at
      // 1 and matches "ab".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The paths a wildcard in the last part of path stands for, in the byte
// order of their names; none when the folder cannot be read.
std::vector<std::string> ExpandWildcard(HostFs& host, const std::string& path) {
  // path must be absolute, as CleanHostPath makes it, so a slash is found. A slash at 0 means the
  // folder is the root, whose name would otherwise come out empty.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string pattern = path.substr(slash + 1);
  std::vector<HostDirEntry> entries;
  std::vector<std::string> names;
  if (host.ListDirectory(folder, entries) != 0) return names;
  for (const HostDirEntry& entry : entries) {
    if (MatchesGlob(pattern, entry.name)) names.push_back(entry.name);
  }
  // Sorted because the order decides which disk of a stack comes first. The folder is put in front
  // afterwards, the same one for each name.
  std::sort(names.begin(), names.end());
  for (std::string& name : names) name = (folder == "/" ? "/" : folder + "/") + name;
  return names;
}

// 12 characters hold 8 of name, the dot and 3 of extension: "A.TXT" gets 7 blanks. A longer name
// would be cut by the same resize.
std::string Padded(const std::string& name) {
  std::string out = name;
  out.resize(12, ' ');
  return out;
}

}  // namespace

// impl_ must be declared before host_, because host_ refers to the router inside it; host calls
// made through host_ in this class thus pass through the router, not straight to the host
// parameter. error_ is declared last, so Impl's constructor may take a reference to it but must
// not read it yet.
Dos::Dos(HostFs& host, std::vector<DriveMapping> drives, std::string working_directory,
         std::optional<std::string> printer)
    : impl_(std::make_unique<Impl>(host, error_)), host_(impl_->router) {
  Impl& d = *impl_;
  d.printer_setting = std::move(printer);
  const std::string cwd = CleanHostPath(working_directory, "/");
  for (const DriveMapping& mapping : drives) {
    char letter = mapping.letter;
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    // A mapping with a letter outside A-Z or with an empty path is skipped without an error.
    if (letter < 'A' || letter > 'Z' || mapping.path.empty()) continue;
    DriveState& drive = d.drives[letter - 'A'];
    // A second mapping of the letter, or a wildcard, makes a stack.
    drive.stack = drive.exists || HasPathWildcard(mapping.path);
    // Must come after the stack test, which reads exists as "this letter was mapped before".
    drive.exists = true;
    const std::string path = CleanHostPath(mapping.path, cwd);
    std::vector<std::string> disks;
    if (HasPathWildcard(path)) {
      disks = ExpandWildcard(host_, path);
    } else {
      disks.push_back(path);
    }
    // An archive of several images is a stack of its own.
    for (std::string& disk : disks) {
      std::vector<std::string> stacked = ImageFs::StackOf(host_, disk);
      if (stacked.empty()) {
        // The path is moved from here, which is fine since StackOf has already looked at it and
        // the loop goes on to the next one.
        drive.disks.push_back(std::move(disk));
        continue;
      }
      drive.stack = true;
      for (std::string& each : stacked) drive.disks.push_back(std::move(each));
    }
  }
  // Done after all mappings are read, as one letter may collect its disks from several. A wildcard
  // that matched nothing leaves the drive existing with an empty root, which the services report
  // as not ready.
  for (DriveState& drive : d.drives) {
    if (!drive.exists) continue;
    drive.root = drive.disks.empty() ? std::string() : drive.disks.front();
    if (!drive.root.empty()) d.router.Watch(drive.root);
  }
  // A: and B: are always there, without a disk when nothing is mapped.
  d.drives[0].exists = true;
  d.drives[1].exists = true;
  // The host's whole tree goes on the first letter from C that no mapping took: with C: and D:
  // mapped it becomes E:. With C to Z all mapped it gets no letter.
  for (int i = 2; i < 26; ++i) {
    if (!d.drives[i].exists) {
      d.drives[i].exists = true;
      d.drives[i].root = "/";
      break;
    }
  }

  // The start drive holds the working directory under the longest root.
  std::string real_cwd = cwd;
  // The working directory may have been reached through symbolic links, so resolved paths are
  // compared first. If it cannot be resolved, the cleaned path stands in, whatever the call left
  // in real_cwd.
  if (host_.RealPath(cwd, real_cwd) != 0) real_cwd = cwd;
  int best = -1;
  std::size_t best_length = 0;
  std::vector<std::string> best_parts;
  for (int i = 0; i < 26; ++i) {
    const DriveState& drive = d.drives[i];
    if (!drive.exists || drive.root.empty()) continue;
    std::string real_root;
    if (host_.RealPath(drive.root, real_root) != 0) continue;
    std::optional<std::vector<std::string>> parts = PartsBelow(real_root, real_cwd);
    // Where the resolved paths do not nest, the paths as they were given may still do so.
    if (!parts) parts = PartsBelow(drive.root, cwd);
    if (!parts) continue;
    // With C: on "/home" and D: on "/", the directory "/home/u" lies below both; "/home" is longer
    // (5 against 1), so the start is C: with the part "u". At equal length the earlier letter
    // stays.
    if (best < 0 || real_root.size() > best_length) {
      best = i;
      best_length = real_root.size();
      best_parts = std::move(*parts);
    }
  }
  // No drive holds the working directory: the first existing drive from C is taken, and since
  // best_parts is empty the start is its root.
  if (best < 0) {
    for (int i = 2; i < 26 && best < 0; ++i) {
      if (d.drives[i].exists) best = i;
    }
    if (best < 0) best = 0;
  }
  d.current = best;
  // The rest of the working directory in DOS names, as far as it can be
  // named.
  Target at;
  at.drive = best;
  at.dir_host = d.HostPath(best, at.parts);
  for (const std::string& host_name : best_parts) {
    // Most names keep their own: a few lstat calls tell, where the
    // listing would read the whole (perhaps huge) directory.
    std::string dos_name;
    bool directory = false;
    const Impl::Quick quick = d.QuickDosName(at.dir_host, host_name, dos_name, directory);
    // A part that is gone or is no directory ends the walk. The start directory is then the
    // deepest one named so far, not a failure.
    if (quick == Impl::Quick::kAbsent || (quick == Impl::Quick::kFound && !directory)) break;
    if (quick == Impl::Quick::kFound) {
      at.parts.push_back({host_name, dos_name});
      at.dir_host = Impl::Join(at.dir_host, host_name);
      continue;
    }
    // The quick look could not settle the name, so the directory's listing has to be read to learn
    // the DOS name given to this entry.
    DirListing* listing = d.Listing(best, at.dir_host, false);
    if (listing == nullptr) break;
    const DirEntry* found = nullptr;
    for (const DirEntry& entry : listing->entries) {
      if (entry.host == host_name) found = &entry;
    }
    if (found == nullptr || !found->directory) break;
    at.parts.push_back({found->host, found->dos});
    at.dir_host = Impl::Join(at.dir_host, found->host);
  }
  // Each drive starts in its root; the start drive's own directory must be set after this loop, or
  // the loop would overwrite it.
  for (int i = 0; i < 26; ++i) d.SetCurrentDirectory(i, {});
  d.SetCurrentDirectory(best, at.parts);
  d.start_drive = static_cast<char>('A' + best);
  d.start_directory = DosDirectory(at.parts);
  // An error met while looking for the start directory has been dealt with by stopping short, and
  // must not appear to the first caller as a failure of its own.
  error_ = 0;
}

Dos::~Dos() {
  // Runs while impl_ is still alive: host_ is its router, so the handles could not be closed
  // through it once the members are destroyed.
  for (const auto& [handle, fd] : impl_->handles) host_.Close(fd);
  impl_->ReleaseHeld();
  impl_->ClosePrinter();
}

char Dos::StartDrive() const { return impl_->start_drive; }

const std::string& Dos::StartDirectory() const { return impl_->start_directory; }

void Dos::ExcludeHostPaths(std::function<bool(std::string_view path)> excluded) {
  impl_->excluded = std::move(excluded);
  // Listings read under the former filter may hold entries that are now excluded.
  impl_->Invalidate();
}

std::string Dos::DriveRoot(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::string();
  return impl_->drives[letter - 'A'].root;
}

int Dos::GetCurrentDrive() {
  error_ = 0;
  return 'A' + impl_->current;
}

bool Dos::DriveExists(std::string_view drive) {
  error_ = 0;
  if (drive.empty()) return false;
  const int index = impl_->DriveOf(drive, true);
  // DriveOf may have set an error for an unknown drive. Here that is simply the answer false, so
  // the error is cleared again.
  error_ = 0;
  return index >= 0;
}

void Dos::ChangeDrive(std::string_view drive) {
  error_ = 0;
  const int index = impl_->DriveOf(drive, true);
  if (index < 0) return;
  impl_->current = index;
  // A new drive, perhaps a new disk in it: read its directories afresh.
  impl_->Invalidate();
}

std::string Dos::GetCurrentDirectory(std::string_view drive) {
  error_ = 0;
  const int index = impl_->DriveOf(drive, false);
  if (index < 0) return std::string();
  return DosDirectory(impl_->drives[index].cwd);
}

void Dos::ChangeDirectory(std::string_view path) {
  // Failures are not reported: the error number stays as it was.
  const int saved_error = error_;
  if (path.empty() || path.size() > kMaxDirectoryPath) return;
  Target target;
  // The path is resolved in a local target, first up to the parent and then the last part. The
  // drive's directory is replaced when both succeed, so a failure halfway changes nothing.
  if (impl_->ResolveParent(path, true, target) && impl_->Step(target, target.last, true)) {
    impl_->SetCurrentDirectory(target.drive, std::move(target.parts));
  }
  error_ = saved_error;
}

DiskSpace Dos::GetDiskFreeSpace(std::string_view drive, const std::function<bool()>& stop) {
  // The host's own check stays in force beside the caller's, and comes
  // back as it was whichever way the count ends.
  std::function<bool()>& check = impl_->outer.stop_check;
  std::function<bool()> before = check;
  // The new check holds references to before and stop. Both outlive it, because the Restore object
  // below is destroyed ahead of before and puts the old check back even if the count throws.
  check = [&before, &stop] { return (before && before()) || stop(); };
  struct Restore {
    std::function<bool()>& check;
    std::function<bool()>& before;
    ~Restore() { check = std::move(before); }
  } restore{check, before};
  return GetDiskFreeSpace(drive);
}

DiskSpace Dos::GetDiskFreeSpace(std::string_view drive) {
  error_ = 0;
  DiskSpace space;
  const int index = impl_->DriveOf(drive, false);
  if (index < 0) return space;
  // Free space is asked for afresh, not answered from what was read earlier.
  impl_->Invalidate();
  const DriveState& state = impl_->drives[index];
  HostSpace host_space;
  if (state.root.empty()) {
    error_ = kErrNotReady;
    return space;
  }
  if (int err = host_.SpaceOf(state.root, host_space); err != 0) {
    impl_->FailAccess(index, err, DosOp::kRead);
    return space;
  }
  // Sectors of 512 bytes where the block size allows it, as a DOS disk.
  if (host_space.block_size >= 512 && host_space.block_size % 512 == 0) {
    // One cluster is one host block either way: a block of 4096 gives 512 bytes times 8 sectors. A
    // size that 512 does not divide becomes a single sector of that size, so FreeBytes gives the
    // same product.
    space.bytes_per_sector = 512;
    space.sectors_per_cluster = host_space.block_size / 512;
  } else {
    space.bytes_per_sector = host_space.block_size;
    space.sectors_per_cluster = 1;
  }
  // The free count takes the blocks the host calls available, which on many systems is less than
  // all free ones, as some are kept back for the superuser.
  space.free_clusters = host_space.available_blocks;
  space.total_clusters = host_space.total_blocks;
  return space;
}

void Dos::ChangeDisk(char letter) {
  error_ = 0;
  const int index = impl_->DiskDriveOf(letter);
  if (index < 0) return;
  Impl& d = *impl_;
  DriveState& drive = d.drives[index];
  d.Invalidate();
  if (!drive.stack) return;
  // For a stack of two, the first call just marks the first disk as offered, the second puts in
  // the second disk, and the third leaves the drive empty.
  if (!drive.offered) {
    drive.offered = true;
    return;
  }
  // disk stops at disks.size(), one past the last, so further calls keep the drive empty and do
  // not wrap round to the first disk.
  if (drive.disk < drive.disks.size()) ++drive.disk;
  d.PutDisk(index, drive.disk < drive.disks.size() ? drive.disks[drive.disk] : std::string());
}

void Dos::TryAnotherDisk(char letter) {
  error_ = 0;
  const int index = impl_->DiskDriveOf(letter);
  if (index < 0) return;
  Impl& d = *impl_;
  DriveState& drive = d.drives[index];
  if (drive.stack) {
    ChangeDisk(letter);
    return;
  }
  d.Invalidate();
  int err = 0;
  // Three cases keep what is there: an empty drive, a host directory, and an image that can be
  // read. The drive is emptied just for an image the router cannot open; the reason in err is not
  // needed.
  if (drive.root.empty() || !d.router.HoldsImage(drive.root) ||
      d.router.ImageAt(drive.root, err) != nullptr) {
    return;
  }
  d.PutDisk(index, std::string());
}

void Dos::InsertDisk(char letter, std::string_view path) {
  error_ = 0;
  const int index = impl_->DiskDriveOf(letter);
  if (index < 0) return;
  Impl& d = *impl_;
  DriveState& drive = d.drives[index];
  d.Invalidate();
  // Giving up the stack also makes a later ChangeDisk leave this disk in, as it returns early for
  // a drive without a stack.
  drive.stack = false;
  drive.disks = {CleanHostPath(path, "/")};
  drive.disk = 0;
  d.PutDisk(index, drive.disks.front());
}

bool Dos::HoldsStack(char letter) const {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return false;
  return impl_->drives[letter - 'A'].stack;
}

std::string Dos::DiskImageName(char letter) {
  const int index = impl_->DiskDriveOf(letter);
  if (index < 0) return std::string();
  const std::string& root = impl_->drives[index].root;
  if (root.empty() || !impl_->router.HoldsImage(root)) return std::string();
  // Mapped roots are cleaned absolute paths, so a slash is found and what follows it is the file's
  // own name.
  return root.substr(root.rfind('/') + 1);
}

std::string Dos::DiskProblem(char letter) {
  const int index = impl_->DiskDriveOf(letter);
  if (index < 0) return std::string();
  const std::string& root = impl_->drives[index].root;
  return root.empty() ? std::string() : impl_->router.ImageProblem(root);
}

// files picks one kind: true counts files, false counts subdirectories, never both together. 0 can
// mean no match or a failed search, so the error number has to be tested to tell them apart.
int Dos::Impl::CountMatches(std::string_view pattern, bool files) {
  error = 0;
  std::vector<const DirEntry*> found;
  if (!Search(pattern, true, files, !files, found)) return 0;
  return static_cast<int>(found.size());
}

std::vector<std::string> Dos::Impl::MatchingNames(std::string_view pattern, bool files) {
  error = 0;
  std::vector<const DirEntry*> found;
  std::vector<std::string> names;
  if (!Search(pattern, false, files, !files, found)) return names;
  // Unlike CountMatches, which just returns 0, an empty result is set as an error here. The caller
  // still gets an empty list.
  if (found.empty()) error = kErrFileNotFound;
  names.reserve(found.size());
  for (const DirEntry* entry : found) names.push_back(Padded(entry->dos));
  // The names are copied out, since found holds bare pointers to entries it does not own.
  return names;
}

int Dos::CountSubdirectories(std::string_view pattern) {
  return impl_->CountMatches(pattern, false);
}

std::vector<std::string> Dos::ListSubdirectoryNames(std::string_view pattern) {
  return impl_->MatchingNames(pattern, false);
}

int Dos::CountFiles(std::string_view pattern) { return impl_->CountMatches(pattern, true); }

std::vector<std::string> Dos::ListFileNames(std::string_view pattern) {
  return impl_->MatchingNames(pattern, true);
}

// Goes through InfoOf with an entry that has nothing but a time, so that a moment and a file's
// date are limited and rounded by the same rules and can be compared.
FileInfo Dos::LocalFileTime(std::int64_t seconds) {
  DirEntry moment;
  moment.mtime = seconds;
  return impl_->InfoOf(moment);
}

FileInfo Dos::Impl::InfoOf(const DirEntry& entry) {
  FileInfo info;
  HostTime t = host.LocalTime(entry.mtime);
  // DOS dates run from 1980 to 2107 and keep seconds in steps of two.
  if (t.year < 1980) {
    // The whole moment is replaced, not the year alone: otherwise a date in December 1979 would
    // turn into December 1980.
    t = HostTime{1980, 1, 1, 0, 0, 0};
  } else if (t.year > 2107) {
    t = HostTime{2107, 12, 31, 23, 59, 58};
  }
  info.year = t.year;
  info.month = t.month;
  info.day = t.day;
  info.hour = t.hour;
  info.minute = t.minute;
  // Rounded down to the even second: 37 becomes 36.
  info.second = t.second - t.second % 2;
  info.size = entry.size;
  info.attribute = entry.attribute;
  return info;
}

FileInfo Dos::GetFileInfo(std::string_view pattern) {
  error_ = 0;
  std::vector<const DirEntry*> found;
  // Takes files and directories alike and tells of the first match. On failure the year stays 0,
  // which no found entry can have, as InfoOf gives at least 1980.
  if (!impl_->Search(pattern, false, true, true, found)) return FileInfo{};
  if (found.empty()) {
    error_ = kErrFileNotFound;
    return FileInfo{};
  }
  return impl_->InfoOf(*found.front());
}

bool Dos::ReadCurrentDirectory(std::vector<DirectoryFile>& files,
                               std::vector<std::string>& subdirectories) {
  error_ = 0;
  // Emptied before anything can fail, so a caller never sees the entries of an earlier directory
  // after a false result.
  files.clear();
  subdirectories.clear();
  const int drive = impl_->current;
  if (impl_->drives[drive].root.empty()) {
    error_ = kErrNotReady;
    return false;
  }
  DirListing* listing = impl_->Listing(drive, impl_->drives[drive].cwd_host, true);
  if (listing == nullptr) return false;
  for (const DirEntry& entry : listing->entries) {
    if (entry.foreign) continue;
    if (entry.directory) {
      subdirectories.push_back(entry.dos);
    } else {
      // The host path is built from the entry's host name, not its DOS name, since the two may
      // differ.
      files.push_back({entry.dos, impl_->InfoOf(entry),
                       Impl::Join(impl_->drives[drive].cwd_host, entry.host), entry.link});
    }
  }
  return true;
}

Dos::DirectoryIdentity Dos::CurrentDirectoryIdentity() const {
  const DriveState& drive = impl_->drives[impl_->current];
  // Looks just at what is already held and reads nothing: before a reading the result is the empty
  // identity with inode 0.
  const auto it = impl_->cache.find(drive.cwd_host);
  if (it == impl_->cache.end()) return {};
  return {it->second->signature.device, it->second->signature.inode};
}

// A caller that needs the directory's identity must take it before this, as it comes from the same
// held reading.
void Dos::ForgetCurrentDirectory() { impl_->Forget(impl_->drives[impl_->current].cwd_host); }

std::int64_t Dos::GetFileSize(std::string_view name) {
  error_ = 0;
  std::vector<const DirEntry*> found;
  // Asks for files alone, so a directory of that name gives -1. An empty file gives 0, so a caller
  // must test for a negative size, not for zero.
  if (!impl_->Search(name, true, true, false, found)) return -1;
  if (found.empty()) {
    error_ = kErrFileNotFound;
    return -1;
  }
  return static_cast<std::int64_t>(found.front()->size);
}

bool Dos::FileExists(std::string_view name) {
  error_ = 0;
  std::vector<const DirEntry*> found;
  if (!impl_->Search(name, true, true, false, found)) {
    // A name that is not there is no error; an unreadable drive is.
    if (error_ == kErrFileNotFound || error_ == kErrPathNotFound) error_ = 0;
    // Other errors, such as a drive that is not ready, stay set: false then means "could not
    // tell", and DosFailed() shows the difference.
    return false;
  }
  return !found.empty();
}

}  // namespace qb
