// Files: whole arrays, records, text, creation and deletion.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/dos_impl.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr int kFirstHandle = 5;  // 0-4 are the standard devices

// The byte length of count elements of the size code, in bytes; 0 with
// error 83 when the code or the count is not usable or the bytes would not
// fit the memory handed in (a whole array never runs past it).
std::uint64_t ArrayBytes(int element_size, std::int64_t count, std::size_t memory, int& error) {
  const std::int64_t length = ElementLength(element_size);
  if (length <= 0 || count <= 0) {
    error = kErrBufferTooSmall;
    return 0;
  }
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(length) * static_cast<std::uint64_t>(count);
  if (bytes > memory) {
    error = kErrBufferTooSmall;
    return 0;
  }
  return bytes;
}

// Moves bytes from offset 0 on in blocks of kBlockSize through
// transfer(offset, block), which answers the bytes moved or -errno. Returns
// 0, the host error mapped for op, or short_error when a block comes up
// short (the end of the file, or a full disk).
template <typename Transfer>
int TransferBlocks(std::uint64_t bytes, DosOp op, int short_error, Transfer transfer) {
  std::uint64_t done = 0;
  while (done < bytes) {
    const std::size_t block =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, bytes - done));
    const std::int64_t moved = transfer(done, block);
    if (moved < 0) return DosErrorFromErrno(static_cast<int>(-moved), op);
    if (static_cast<std::size_t>(moved) < block) return short_error;
    done += block;
  }
  return 0;
}

// Writes what write gives from the start of the file fd, piece after
// piece: 0 or the DOS error of the first write that failed; total gets
// the bytes written.
int WriteGiven(HostFs& host, int fd, const Dos::ByteWriter& write, std::uint64_t& total) {
  int error = 0;
  total = 0;
  write([&](std::span<const std::uint8_t> piece) {
    if (error != 0) return false;
    error = TransferBlocks(piece.size(), DosOp::kWrite, kErrDiskFull,
                           [&](std::uint64_t offset, std::size_t block) {
                             return host.Write(fd, piece.data() + offset, block, total + offset);
                           });
    if (error == 0) total += piece.size();
    return error == 0;
  });
  return error;
}

// The error number of record arguments that cannot be served (83 for a
// length the buffer cannot hold, 82 for a record before the first), else 0.
int RecordArgumentError(std::size_t buffer_size, std::int64_t record_number, int record_length) {
  if (record_length <= 0 || buffer_size < static_cast<std::size_t>(record_length))
    return kErrBufferTooSmall;
  if (record_number < 1) return kErrInvalidParameter;
  return 0;
}

// Where a record call reads or writes: the host descriptor of the handle
// and the record's byte offset; descriptor -1 with error set when the
// handle is not open (6) or the arguments cannot be served.
struct RecordPlace {
  int descriptor = -1;
  std::uint64_t offset = 0;
};
RecordPlace PlaceRecord(const std::map<int, int>& handles, int handle, std::size_t buffer_size,
                        std::int64_t record_number, int record_length, int& error) {
  RecordPlace place;
  const auto it = handles.find(handle);
  if (it == handles.end()) {
    error = kErrBadFileNumber;
    return place;
  }
  error = RecordArgumentError(buffer_size, record_number, record_length);
  if (error != 0) return place;
  place.descriptor = it->second;
  place.offset =
      static_cast<std::uint64_t>(record_number - 1) * static_cast<std::uint64_t>(record_length);
  return place;
}

}  // namespace

bool Dos::Impl::FindFile(std::string_view name, std::string& host_path, const DirEntry** entry) {
  if (name.empty() || name.size() > kMaxName) {
    error = kErrBadFileName;
    return false;
  }
  Target target;
  if (!ResolveParent(name, true, target)) return false;
  DirListing* listing = Listing(target.drive, target.dir_host, true);
  if (listing == nullptr) return false;
  const DirEntry* found = HasWildcards(target.last) ? nullptr : Lookup(*listing, target.last);
  if (found == nullptr) {
    error = NormalizeName(target.last, false) ? kErrFileNotFound : kErrBadFileName;
    return false;
  }
  if (found->directory) {
    error = kErrAccessDenied;
    return false;
  }
  host_path = Join(target.dir_host, found->host);
  if (entry != nullptr) *entry = found;
  return true;
}

bool Dos::Impl::CreationPath(std::string_view name, std::string& host_path,
                             const DirEntry** existing, std::string* dir_host) {
  if (name.empty() || name.size() > kMaxName) {
    error = kErrBadFileName;
    return false;
  }
  Target target;
  if (!ResolveParent(name, true, target)) return false;
  DirListing* listing = Listing(target.drive, target.dir_host, true);
  if (listing == nullptr) return false;
  if (dir_host != nullptr) *dir_host = target.dir_host;
  *existing = nullptr;
  if (!HasWildcards(target.last)) {
    if (const DirEntry* found = Lookup(*listing, target.last)) {
      if (found->directory) {
        error = kErrAccessDenied;
        return false;
      }
      *existing = found;
      host_path = Join(target.dir_host, found->host);
      return true;
    }
  }
  // A new file gets its DOS name as its host name.
  std::optional<std::string> dos = NormalizeName(target.last, false);
  if (!dos) {
    error = kErrBadFileName;
    return false;
  }
  host_path = Join(target.dir_host, *dos);
  return true;
}

int Dos::Impl::NewHandle(int fd) {
  int handle = kFirstHandle;
  for (const auto& [used, unused] : handles) {
    if (used != handle) break;
    ++handle;
  }
  handles[handle] = fd;
  return handle;
}

std::string Dos::HostPathOf(std::string_view name) {
  error_ = 0;
  if (name.empty() || name.size() > kMaxName) {
    error_ = kErrBadFileName;
    return std::string();
  }
  // A scan asks this for every file it has just listed: the cached listing
  // answers without another look at the directory.
  Target target;
  if (!impl_->ResolveParent(name, false, target, false)) return std::string();
  const DirListing* listing = impl_->Listing(target.drive, target.dir_host, false);
  if (listing == nullptr) return std::string();
  const DirEntry* found = HasWildcards(target.last) ? nullptr : Impl::Lookup(*listing, target.last);
  if (found == nullptr || found->directory) {
    error_ = kErrFileNotFound;
    return std::string();
  }
  return Impl::Join(target.dir_host, found->host);
}

bool Dos::LoadArray(std::string_view name, std::span<std::uint8_t> data, int element_size,
                    std::int64_t count) {
  error_ = 0;
  const std::uint64_t bytes = ArrayBytes(element_size, count, data.size(), error_);
  if (bytes == 0) return false;
  std::string path;
  if (!impl_->FindFile(name, path, nullptr)) return false;
  int fd = -1;
  if (int err = host_.Open(path, HostOpen::kRead, 0, fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kOpen);
    return false;
  }
  error_ = TransferBlocks(bytes, DosOp::kRead, kErrInputPastEnd,
                          [&](std::uint64_t offset, std::size_t block) {
                            return host_.Read(fd, data.data() + offset, block, offset);
                          });
  host_.Close(fd);
  return error_ == 0;
}

namespace {

// The name of the temporary files of saves of a file: hidden, and kept
// apart from the file's own name so that leftovers of killed saves are
// known for what they are.
constexpr std::string_view kTempMark = ".quillbox-tmp";

std::string TempBase(const std::string& target) {
  const std::string base_name = target.substr(target.find_last_of('/') + 1);
  std::string temp_base = "." + base_name + std::string(kTempMark);
  if (temp_base.size() > 200) temp_base = std::string(kTempMark);
  return temp_base;
}

// True for a name made from temp_base: itself, or it and "." and digits.
bool IsTempName(const std::string& name, const std::string& temp_base) {
  if (name.compare(0, temp_base.size(), temp_base) != 0) return false;
  if (name.size() == temp_base.size()) return true;
  if (name[temp_base.size()] != '.' || name.size() == temp_base.size() + 1) return false;
  return name.find_first_not_of("0123456789", temp_base.size() + 1) == std::string::npos;
}

bool SameStamp(const HostStat& a, const HostStat& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.mtime_sec == b.mtime_sec && a.mtime_nsec == b.mtime_nsec;
}

}  // namespace

// True for the temporary name of a save of a file named stem.EXT, for any
// EXT: the files that go with a held file (an index and the host names
// kept beside it) share its stem, and their saves are the holder's too.
bool IsTempNameOfStem(const std::string& name, const std::string& stem) {
  const std::string lead = "." + stem + ".";
  if (name.compare(0, lead.size(), lead) != 0) return false;
  const std::size_t mark = name.find(kTempMark, lead.size());
  if (mark == std::string::npos || mark == lead.size()) return false;
  if (name.find('.', lead.size()) != mark) return false;  // EXT holds no dot
  return IsTempName(name, name.substr(0, mark + kTempMark.size()));
}

namespace {

// The directory part and the last part of a host path.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastPartOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The DOS error of what StatAt found where the program writes a file of
// its own: 0 for a regular file or nothing, 88 for a symbolic link, 68
// for a fifo, a socket or a device.
int KindError(int stat_error, const HostStat& found) {
  if (stat_error != 0) return 0;
  switch (found.kind) {
    case HostStat::Kind::kFile: return 0;
    case HostStat::Kind::kSymlink: return kErrLinkRefused;
    case HostStat::Kind::kDirectory: return kErrAccessDenied;
    default: return kErrDeviceUnavailable;
  }
}

// The DOS error of an open or create of a name in a held directory: a
// link in place of the name is refused as such.
int OpenError(int err, DosOp op) {
  if (err == ELOOP) return kErrLinkRefused;
  if (err == EACCES || err == EPERM) return kErrAccessDenied;
  return DosErrorFromErrno(err, op);
}

// Creates a temporary file for a save of target in the directory open as
// dir_fd: the first free one of its numbered names, which get past files
// that cannot be removed (another program's save under way, leftovers of
// a file not held). 0 or the errno of the last attempt.
int CreateTemporary(HostFs& host, int dir_fd, const std::string& target, std::uint32_t permissions,
                    std::string& temp, int& fd) {
  const std::string temp_base = TempBase(target);
  constexpr int kTempAttempts = 10000;
  int err = 0;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = temp_base + (attempt == 0 ? "" : "." + std::to_string(attempt));
    err = host.OpenAt(dir_fd, temp, HostOpen::kCreateExclusive, permissions, fd);
    if (err != EEXIST && err != ELOOP) break;
  }
  // Locked while it is written, so that no program takes it for a
  // leftover of a killed save.
  if (err == 0) host.LockFile(fd, true);
  return err;
}

}  // namespace

int Dos::Impl::OpenDirectoryOf(const std::string& dir_host, int& fd, bool& owned) {
  if (held.dir_fd >= 0 && held.dir_host == dir_host) {
    fd = held.dir_fd;
    owned = false;
    return 0;
  }
  owned = true;
  const int err = host.Open(dir_host, HostOpen::kDirectory, 0, fd);
  if (err != 0) owned = false;
  return err;
}

std::vector<std::string> Dos::Impl::RemoveSaveLeftovers(const std::string& target, int dir_fd) {
  std::vector<std::string> removed;
  const std::string temp_base = TempBase(target);
  // A shared name would match other files' saves too.
  if (temp_base == kTempMark) return removed;
  const std::string base_name = LastPartOf(target);
  const std::size_t dot = base_name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? std::string() : base_name.substr(0, dot);
  // The names alone tell the candidates: read from the held directory.
  std::vector<std::string> names;
  HostStat directory;
  if (host.ListNamesAt(dir_fd, names, directory) != 0 &&
      host.ListNames(DirectoryOf(target), names) != 0) {
    return removed;
  }
  for (const std::string& name : names) {
    if (!IsTempName(name, temp_base) && (stem.empty() || !IsTempNameOfStem(name, stem))) {
      continue;
    }
    // Looked at again in the held directory: only a regular file there
    // is a leftover (a link of that name is removed too: that removes
    // the link, never what it names).
    HostStat now;
    if (host.StatAt(dir_fd, name, now) != 0) continue;
    if (now.kind == HostStat::Kind::kFile) {
      // Every save locks its temporary file while it writes it: one still
      // locked is another program's save under way (a new file being
      // made), not a leftover.
      int fd = -1;
      if (host.OpenAt(dir_fd, name, HostOpen::kRead, 0, fd) != 0) continue;
      const bool under_way = host.LockFile(fd, false) == EAGAIN;
      host.Close(fd);
      if (under_way) continue;
    } else if (now.kind != HostStat::Kind::kSymlink) {
      continue;
    }
    if (host.UnlinkAt(dir_fd, name) == 0) removed.push_back(name);
  }
  return removed;
}

void Dos::Impl::ReleaseHeld() {
  if (held.fd >= 0) host.Close(held.fd);
  if (held.dir_fd >= 0) host.Close(held.dir_fd);
  held = HeldFile{};
}

Dos::FileLock Dos::LockFile(std::string_view name, bool read_only) {
  error_ = 0;
  std::string path;
  const DirEntry* entry = nullptr;
  if (!impl_->FindFile(name, path, &entry)) {
    impl_->ReleaseHeld();
    return FileLock::kFailed;
  }
  Impl::HeldFile& held = impl_->held;
  // The file this program made and holds already (a new index) stays
  // held: letting go of it even for a moment would let another program
  // take it.
  if (!read_only && !held.read_only && held.path == path && held.fd >= 0) {
    HostStat now;
    if (host_.StatAt(held.dir_fd, held.name, now) == 0 && SameStamp(now, held.stamp)) {
      return FileLock::kLocked;
    }
  }
  impl_->ReleaseHeld();
  held.path = path;
  held.dir_host = DirectoryOf(path);
  held.name = LastPartOf(path);
  if (int err = host_.Open(held.dir_host, HostOpen::kDirectory, 0, held.dir_fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kOpen);
    impl_->ReleaseHeld();
    return FileLock::kFailed;
  }
  // A link is only ever read through: the program never writes a file
  // that a link in its place names.
  const bool link = entry->link;
  int fd = -1;
  int err = read_only || link ? EACCES
                              : host_.OpenAt(held.dir_fd, held.name, HostOpen::kReadWrite, 0, fd);
  const bool writable = err == 0;
  if (err == ELOOP && !link) {
    // Made a link since the directory was read.
    error_ = kErrLinkRefused;
    impl_->ReleaseHeld();
    return FileLock::kFailed;
  }
  if (err == EROFS || err == EACCES || err == EPERM) {
    err = link ? host_.Open(path, HostOpen::kRead, 0, fd)
               : host_.OpenAt(held.dir_fd, held.name, HostOpen::kRead, 0, fd);
  }
  if (err != 0) {
    error_ = OpenError(err, DosOp::kOpen);
    impl_->ReleaseHeld();
    return FileLock::kFailed;
  }
  held.fd = fd;
  host_.FileStatus(fd, held.stamp);
  FileLock outcome = FileLock::kLocked;
  if (read_only || !writable) {
    held.read_only = true;
    // Shared: a program that may write it sees it in use. Where another
    // holds it already, reading it is still allowed.
    host_.LockFile(fd, false);
    outcome = read_only ? FileLock::kLocked : link ? FileLock::kLink : FileLock::kReadOnly;
  } else if (host_.LockFile(fd, true) == EAGAIN) {
    held.read_only = true;
    outcome = FileLock::kInUse;
  } else {
    // Locked, or a host without locks, where the check of the file's
    // stamp at saving still guards it. Leftovers are this program's now.
    impl_->RemoveSaveLeftovers(path, held.dir_fd);
  }
  impl_->Invalidate();
  return outcome;
}

void Dos::UnlockFile() {
  error_ = 0;
  impl_->ReleaseHeld();
}

bool Dos::CreateHeldFile(std::string_view name, std::span<const std::uint8_t> data,
                         CreateStep* step, Sync sync) {
  error_ = 0;
  CreateStep failed = CreateStep::kCreate;
  if (step == nullptr) step = &failed;
  *step = CreateStep::kCreate;
  std::string target;
  std::string dir_host;
  const DirEntry* existing = nullptr;
  if (!impl_->CreationPath(name, target, &existing, &dir_host)) return false;
  impl_->ReleaseHeld();
  Impl::HeldFile& held = impl_->held;
  const std::string base = LastPartOf(target);
  if (int err = host_.Open(dir_host, HostOpen::kDirectory, 0, held.dir_fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kCreate);
    impl_->ReleaseHeld();
    return false;
  }
  // A name that stands for something else than a file (a fifo, a link)
  // is refused as that; a file there is one made meanwhile.
  const auto taken = [&]() {
    HostStat there;
    const int stat_error = host_.StatAt(held.dir_fd, base, there);
    const int kind_error = KindError(stat_error, there);
    return kind_error != 0 ? kind_error : stat_error == 0 ? kErrFileExists : 0;
  };
  if (int err = taken(); err != 0) {
    error_ = err;
    impl_->ReleaseHeld();
    return false;
  }
  // Written whole and locked under a temporary name, then given its name
  // only where no file has it: a program that finds it finds it whole and
  // held, and two that make it at once never both get it.
  std::string temp;
  int fd = -1;
  if (int err = CreateTemporary(host_, held.dir_fd, target, 0666, temp, fd); err != 0) {
    error_ = OpenError(err, DosOp::kCreate);
    impl_->ReleaseHeld();
    return false;
  }
  *step = CreateStep::kWrite;
  error_ = TransferBlocks(data.size(), DosOp::kWrite, kErrDiskFull,
                          [&](std::uint64_t offset, std::size_t block) {
                            return host_.Write(fd, data.data() + offset, block, offset);
                          });
  if (error_ == 0 && sync != Sync::kNone) {
    if (int err = host_.Sync(fd); err != 0) error_ = DosErrorFromErrno(err, DosOp::kWrite);
  }
  if (error_ == 0) {
    *step = CreateStep::kName;
    if (int err = host_.RenameAt(held.dir_fd, temp, base, false); err != 0) {
      if (err == EEXIST) *step = CreateStep::kCreate;
      const int why = err == EEXIST ? taken() : 0;
      error_ = err != EEXIST ? DosErrorFromErrno(err, DosOp::kCreate)
               : why != 0    ? why
                             : kErrFileExists;
    }
  }
  if (error_ != 0) {
    host_.Close(fd);
    host_.UnlinkAt(held.dir_fd, temp);
    impl_->NoteOwnChange(dir_host, held.dir_fd, {base, temp});
    impl_->ReleaseHeld();
    return false;
  }
  held.path = target;
  held.dir_host = dir_host;
  held.name = base;
  held.fd = fd;
  held.created = true;
  host_.FileStatus(fd, held.stamp);
  if (sync == Sync::kFileAndName ||
      (sync == Sync::kFileAndNameWithNext && !host_.SyncCarriesEarlierRenames(held.dir_fd))) {
    host_.Sync(held.dir_fd);
  }
  impl_->NoteOwnChange(dir_host, held.dir_fd, {base, temp});
  return true;
}

bool Dos::RemoveCreatedFile() {
  error_ = 0;
  Impl::HeldFile& held = impl_->held;
  bool removed = false;
  if (held.created && !held.read_only && held.fd >= 0) {
    HostStat now;
    if (host_.StatAt(held.dir_fd, held.name, now) == 0 && SameStamp(now, held.stamp)) {
      removed = host_.UnlinkAt(held.dir_fd, held.name) == 0;
    }
    if (removed) impl_->NoteOwnChange(held.dir_host, held.dir_fd, {held.name});
  }
  impl_->ReleaseHeld();
  return removed;
}

bool Dos::SaveArray(std::string_view name, std::span<const std::uint8_t> data, int element_size,
                    std::int64_t count, Sync sync) {
  error_ = 0;
  const std::uint64_t bytes = ArrayBytes(element_size, count, data.size(), error_);
  if (bytes == 0) return false;
  const std::span<const std::uint8_t> whole = data.first(static_cast<std::size_t>(bytes));
  return SaveOrCheck(
      name, [&](const ByteSink& sink) { sink(whole); }, false, sync);
}

bool Dos::SaveWritten(std::string_view name, const ByteWriter& write, Sync sync) {
  error_ = 0;
  return SaveOrCheck(name, write, false, sync);
}

bool Dos::MaySave(std::string_view name) {
  error_ = 0;
  return SaveOrCheck(
      name, [](const ByteSink&) {}, true);
}

bool Dos::SaveOrCheck(std::string_view name, const ByteWriter& write, bool check_only, Sync sync) {
  std::string target;
  std::string dir_host;
  const DirEntry* existing = nullptr;
  if (!impl_->CreationPath(name, target, &existing, &dir_host)) return false;
  if (existing != nullptr && (existing->attribute & kAttrReadOnly) && !existing->link) {
    error_ = kErrReadOnlyConflict;
    return false;
  }
  Impl::HeldFile& held = impl_->held;
  const bool holding = !held.path.empty() && held.path == target;
  if (holding && held.read_only) {
    error_ = kErrReadOnlyConflict;
    return false;
  }
  Impl::DirectoryUse dir(*impl_, dir_host);
  if (dir.error() != 0) {
    error_ = DosErrorFromErrno(dir.error(), DosOp::kCreate);
    return false;
  }
  const std::string base = LastPartOf(target);
  // What the name stands for now, in the directory the file is written
  // to: a link there is refused, never written through or replaced.
  HostStat now;
  const int stat_error = host_.StatAt(dir.fd(), base, now);
  const bool exists = stat_error == 0;
  // Another program wrote the file since this one read it, or put
  // another file (a link) in its place: neither is written over.
  if (holding && (!exists || !SameStamp(now, held.stamp))) {
    error_ = kErrSharingConflict;
    return false;
  }
  if (int kind_error = KindError(stat_error, now); kind_error != 0) {
    error_ = kind_error;
    return false;
  }
  if (check_only) return true;
  const std::uint32_t permissions = exists ? (now.permissions & 0777) : 0666;
  // The names this save changes in the directory: the listing cached is
  // brought up to date with them once it is over, whichever way it ends.
  std::vector<std::string> changed{base};
  struct NoteChanges {
    Impl& impl;
    const std::string& dir_host;
    int dir_fd;
    const std::vector<std::string>& changed;
    ~NoteChanges() { impl.NoteOwnChange(dir_host, dir_fd, changed); }
  } note{*impl_, dir_host, dir.fd(), changed};
  if (holding) {
    for (std::string& removed : impl_->RemoveSaveLeftovers(target, dir.fd())) {
      changed.push_back(std::move(removed));
    }
  }

  // The new contents go to a temporary file beside the target, which
  // replaces the old file only once it is whole and on the disk.
  std::string temp;
  int fd = -1;
  const int err = CreateTemporary(host_, dir.fd(), target, permissions, temp, fd);
  if ((err == EACCES || err == EPERM) && exists) {
    // The directory may not be written, the file may: it is written in
    // place, as the only way left to keep the session's work.
    return SaveInPlace(dir.fd(), base, target, write, sync);
  }
  if (err != 0) {
    error_ = OpenError(err, DosOp::kCreate);
    return false;
  }
  changed.push_back(temp);
  std::uint64_t written = 0;
  error_ = WriteGiven(host_, fd, write, written);
  if (error_ == 0 && sync != Sync::kNone) {
    if (int sync_err = host_.Sync(fd); sync_err != 0) {
      error_ = DosErrorFromErrno(sync_err, DosOp::kWrite);
    }
  }
  // A held file stays locked across the save: the new file is locked
  // (since it was made) before it takes the name, and its descriptor holds
  // the lock from then.
  if (!holding || error_ != 0) {
    if (int close_err = host_.Close(fd); close_err != 0 && error_ == 0) {
      error_ = DosErrorFromErrno(close_err, DosOp::kWrite);
    }
    fd = -1;
  }
  if (error_ == 0) {
    if (int rename_err = host_.RenameAt(dir.fd(), temp, base, true); rename_err != 0) {
      error_ = DosErrorFromErrno(rename_err, DosOp::kWrite);
    }
  }
  if (error_ != 0) {
    if (fd >= 0) host_.Close(fd);
    host_.UnlinkAt(dir.fd(), temp);
    return false;
  }
  if (holding) {
    host_.Close(held.fd);
    held.fd = fd;
    held.created = false;
    host_.FileStatus(fd, held.stamp);
  }
  // The rename itself reaches the disk with the directory (or, where the
  // host says so, with the next file synced there).
  if (sync == Sync::kFileAndName ||
      (sync == Sync::kFileAndNameWithNext && !host_.SyncCarriesEarlierRenames(dir.fd()))) {
    host_.Sync(dir.fd());
  }
  return true;
}

bool Dos::SaveInPlace(int dir_fd, const std::string& name, const std::string& target,
                      const ByteWriter& write, Sync sync) {
  int fd = -1;
  if (int err = host_.OpenAt(dir_fd, name, HostOpen::kReadWrite, 0, fd); err != 0) {
    error_ = OpenError(err, DosOp::kOpen);
    return false;
  }
  std::uint64_t written = 0;
  error_ = WriteGiven(host_, fd, write, written);
  if (error_ == 0) {
    if (int t = host_.Truncate(fd, written); t != 0) error_ = DosErrorFromErrno(t, DosOp::kWrite);
  }
  if (error_ == 0 && sync != Sync::kNone) {
    if (int t = host_.Sync(fd); t != 0) error_ = DosErrorFromErrno(t, DosOp::kWrite);
  }
  Impl::HeldFile& held = impl_->held;
  if (error_ == 0 && held.path == target) host_.FileStatus(fd, held.stamp);
  if (int close_err = host_.Close(fd); close_err != 0 && error_ == 0) {
    error_ = DosErrorFromErrno(close_err, DosOp::kWrite);
  }
  return error_ == 0;
}

int Dos::OpenFile(std::string_view name) {
  error_ = 0;
  std::string path;
  if (!impl_->FindFile(name, path, nullptr)) return -1;
  int fd = -1;
  int err = host_.Open(path, HostOpen::kReadWrite, 0, fd);
  int read_only_reason = 0;
  if (err == EROFS || err == EACCES || err == EPERM) {
    // A file that may only be read still opens; its writes are refused
    // with the reason.
    read_only_reason = err;
    err = host_.Open(path, HostOpen::kRead, 0, fd);
  }
  if (err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kOpen);
    return -1;
  }
  const int handle = impl_->NewHandle(fd);
  if (read_only_reason != 0) impl_->read_only_reason[handle] = read_only_reason;
  return handle;
}

int Dos::OpenFileForReading(const std::string& host_path) {
  error_ = 0;
  int fd = -1;
  if (int err = host_.Open(host_path, HostOpen::kRead, 0, fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kOpen);
    return -1;
  }
  const int handle = impl_->NewHandle(fd);
  impl_->content_readers.insert(handle);
  return handle;
}

std::int64_t Dos::ReadBytes(int handle, std::span<std::uint8_t> buffer, std::uint64_t offset) {
  error_ = 0;
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    error_ = kErrBadFileNumber;
    return -1;
  }
  const std::int64_t got = host_.Read(it->second, buffer.data(), buffer.size(), offset);
  if (got < 0) {
    error_ = DosErrorFromErrno(static_cast<int>(-got), DosOp::kRead);
    return -1;
  }
  return got;
}

void Dos::CloseFile(int handle) {
  error_ = 0;
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    error_ = kErrBadFileNumber;
    return;
  }
  const int err = host_.Close(it->second);
  impl_->handles.erase(it);
  impl_->read_only_reason.erase(handle);
  if (impl_->content_readers.erase(handle) == 0) impl_->Invalidate();
  if (err != 0) error_ = DosErrorFromErrno(err, DosOp::kWrite);
}

bool Dos::ReadRecord(int handle, std::span<std::uint8_t> buffer, std::int64_t record_number,
                     int record_length) {
  error_ = 0;
  const RecordPlace place =
      PlaceRecord(impl_->handles, handle, buffer.size(), record_number, record_length, error_);
  if (place.descriptor < 0) return false;
  const std::uint64_t offset = place.offset;
  std::size_t done = 0;
  const std::size_t want = static_cast<std::size_t>(record_length);
  while (done < want) {
    const std::int64_t got =
        host_.Read(place.descriptor, buffer.data() + done, want - done, offset + done);
    if (got < 0) {
      error_ = DosErrorFromErrno(static_cast<int>(-got), DosOp::kRead);
      return false;
    }
    if (got == 0) {
      error_ = kErrInputPastEnd;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool Dos::WriteRecord(int handle, std::span<const std::uint8_t> buffer, std::int64_t record_number,
                      int record_length) {
  error_ = 0;
  const RecordPlace place =
      PlaceRecord(impl_->handles, handle, buffer.size(), record_number, record_length, error_);
  if (place.descriptor < 0) return false;
  if (auto ro = impl_->read_only_reason.find(handle); ro != impl_->read_only_reason.end()) {
    error_ = DosErrorFromErrno(ro->second, DosOp::kWrite);
    return false;
  }
  impl_->Invalidate();
  const std::uint64_t offset = place.offset;
  const std::int64_t put =
      host_.Write(place.descriptor, buffer.data(), static_cast<std::size_t>(record_length), offset);
  if (put < 0) {
    error_ = DosErrorFromErrno(static_cast<int>(-put), DosOp::kWrite);
    return false;
  }
  if (put < record_length) {
    error_ = kErrDiskFull;
    return false;
  }
  return true;
}

bool Dos::WriteText(int handle, std::string_view text) {
  error_ = 0;
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    error_ = kErrBadFileNumber;
    return false;
  }
  if (text.empty()) {
    error_ = kErrBufferTooSmall;
    return false;
  }
  if (auto ro = impl_->read_only_reason.find(handle); ro != impl_->read_only_reason.end()) {
    error_ = DosErrorFromErrno(ro->second, DosOp::kWrite);
    return false;
  }
  impl_->Invalidate();
  HostStat st;
  if (int err = host_.FileStatus(it->second, st); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kWrite);
    return false;
  }
  const std::int64_t put = host_.Write(it->second, text.data(), text.size(), st.size);
  if (put < 0) {
    error_ = DosErrorFromErrno(static_cast<int>(-put), DosOp::kWrite);
    return false;
  }
  if (static_cast<std::size_t>(put) < text.size()) {
    error_ = kErrDiskFull;
    return false;
  }
  return true;
}

int Dos::CreateFile(std::string_view name) {
  error_ = 0;
  std::string path;
  std::string dir_host;
  const DirEntry* existing = nullptr;
  if (!impl_->CreationPath(name, path, &existing, &dir_host)) return -1;
  const bool read_only = existing != nullptr && (existing->attribute & kAttrReadOnly);
  impl_->Invalidate();
  Impl::DirectoryUse dir(*impl_, dir_host);
  if (dir.error() != 0) {
    error_ = DosErrorFromErrno(dir.error(), DosOp::kCreate);
    return -1;
  }
  // Created or emptied in its directory, never through a link there.
  int fd = -1;
  if (int err = host_.OpenAt(dir.fd(), LastPartOf(path), HostOpen::kCreateTruncate, 0666, fd);
      err != 0) {
    if (err == EACCES || err == EPERM) {
      error_ = read_only ? kErrReadOnlyConflict : kErrAccessDenied;
    } else {
      error_ = OpenError(err, DosOp::kCreate);
    }
    return -1;
  }
  return impl_->NewHandle(fd);
}

void Dos::CreateEmptyFile(std::string_view name) {
  const int handle = CreateFile(name);
  if (handle < 0) return;
  CloseFile(handle);
}

void Dos::DeleteFile(std::string_view name) {
  error_ = 0;
  std::string path;
  if (!impl_->FindFile(name, path, nullptr)) return;
  impl_->Invalidate();
  if (int err = host_.Unlink(path); err != 0) error_ = DosErrorFromErrno(err, DosOp::kDelete);
}

}  // namespace qb
