// Files: whole arrays, records, text, creation and deletion.
#include <algorithm>
#include <cerrno>
#include <string>

#include "dos/dos_impl.h"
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
  const std::uint64_t bytes = static_cast<std::uint64_t>(length) * static_cast<std::uint64_t>(count);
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
    const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, bytes - done));
    const std::int64_t moved = transfer(done, block);
    if (moved < 0) return DosErrorFromErrno(static_cast<int>(-moved), op);
    if (static_cast<std::size_t>(moved) < block) return short_error;
    done += block;
  }
  return 0;
}

// The error number of record arguments that cannot be served (83 for a
// length the buffer cannot hold, 82 for a record before the first), else 0.
int RecordArgumentError(std::size_t buffer_size, std::int64_t record_number, int record_length) {
  if (record_length <= 0 || buffer_size < static_cast<std::size_t>(record_length)) return kErrBufferTooSmall;
  if (record_number < 1) return kErrInvalidParameter;
  return 0;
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
  error_ = TransferBlocks(bytes, DosOp::kRead, kErrInputPastEnd, [&](std::uint64_t offset, std::size_t block) {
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

void Dos::Impl::RemoveSaveLeftovers(const std::string& target) {
  const std::string temp_base = TempBase(target);
  // A shared name would match other files' saves too.
  if (temp_base == kTempMark) return;
  std::string dir_host = target.substr(0, target.find_last_of('/'));
  if (dir_host.empty()) dir_host = "/";
  const std::string base_name = target.substr(target.find_last_of('/') + 1);
  const std::size_t dot = base_name.find_last_of('.');
  const std::string stem = dot == std::string::npos ? std::string() : base_name.substr(0, dot);
  std::vector<HostDirEntry> entries;
  if (host.ListDirectory(dir_host, entries) != 0) return;
  for (const HostDirEntry& entry : entries) {
    if (entry.stat_error == 0 && entry.stat.kind == HostStat::Kind::kFile &&
        (IsTempName(entry.name, temp_base) ||
         (!stem.empty() && IsTempNameOfStem(entry.name, stem)))) {
      host.Unlink(Join(dir_host, entry.name));
    }
  }
}

void Dos::Impl::ReleaseHeld() {
  if (held.fd >= 0) host.Close(held.fd);
  held = HeldFile{};
}

Dos::FileLock Dos::LockFile(std::string_view name, bool read_only) {
  error_ = 0;
  impl_->ReleaseHeld();
  std::string path;
  const DirEntry* entry = nullptr;
  if (!impl_->FindFile(name, path, &entry)) return FileLock::kFailed;
  // A link is held as the file it names, which is what a save writes.
  if (std::string real; entry->link && host_.RealPath(path, real) == 0) path = real;
  int fd = -1;
  int err = read_only ? EACCES : host_.Open(path, HostOpen::kReadWrite, 0, fd);
  const bool writable = err == 0;
  if (err == EROFS || err == EACCES || err == EPERM) err = host_.Open(path, HostOpen::kRead, 0, fd);
  if (err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kOpen);
    return FileLock::kFailed;
  }
  Impl::HeldFile& held = impl_->held;
  held.path = path;
  held.fd = fd;
  host_.FileStatus(fd, held.stamp);
  FileLock outcome = FileLock::kLocked;
  if (read_only || !writable) {
    held.read_only = true;
    // Shared: a program that may write it sees it in use. Where another
    // holds it already, reading it is still allowed.
    host_.LockFile(fd, false);
    outcome = read_only ? FileLock::kLocked : FileLock::kReadOnly;
  } else if (host_.LockFile(fd, true) == EAGAIN) {
    held.read_only = true;
    outcome = FileLock::kInUse;
  } else {
    // Locked, or a host without locks, where the check of the file's
    // stamp at saving still guards it. Leftovers are this program's now.
    impl_->RemoveSaveLeftovers(path);
  }
  impl_->Invalidate();
  return outcome;
}

void Dos::UnlockFile() {
  error_ = 0;
  impl_->ReleaseHeld();
}

bool Dos::SaveArray(std::string_view name, std::span<const std::uint8_t> data, int element_size,
                    std::int64_t count) {
  error_ = 0;
  const std::uint64_t bytes = ArrayBytes(element_size, count, data.size(), error_);
  if (bytes == 0) return false;
  std::string target;
  std::string dir_host;
  const DirEntry* existing = nullptr;
  if (!impl_->CreationPath(name, target, &existing, &dir_host)) return false;
  std::uint32_t permissions = 0666;
  if (existing != nullptr) {
    if (existing->attribute & kAttrReadOnly) {
      error_ = kErrReadOnlyConflict;
      return false;
    }
    if (existing->link) {
      // Save through the link into the file it names, as a plain write would.
      std::string real;
      if (host_.RealPath(target, real) == 0) {
        target = real;
        dir_host = target.substr(0, target.find_last_of('/'));
        if (dir_host.empty()) dir_host = "/";
      }
    } else {
      permissions = existing->permissions & 0777;
    }
  }
  Impl::HeldFile& held = impl_->held;
  const bool holding = !held.path.empty() && held.path == target;
  if (holding) {
    if (held.read_only) {
      error_ = kErrReadOnlyConflict;
      return false;
    }
    // Another program wrote the file since this one read it: its work
    // must not be overwritten.
    HostStat now;
    if (host_.Stat(target, now) != 0 || !SameStamp(now, held.stamp)) {
      error_ = kErrSharingConflict;
      return false;
    }
  }
  impl_->Invalidate();
  if (holding) impl_->RemoveSaveLeftovers(target);

  // The new contents go to a temporary file beside the target, which
  // replaces the old file only once it is whole and on the disk.
  const std::string temp_base = TempBase(target);
  std::string temp;
  int fd = -1;
  int err = 0;
  // Numbered names get past files that cannot be removed (another
  // program's save under way, leftovers of a file not held).
  constexpr int kTempAttempts = 10000;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    temp = Impl::Join(dir_host, temp_base + (attempt == 0 ? "" : "." + std::to_string(attempt)));
    err = host_.Open(temp, HostOpen::kCreateExclusive, permissions, fd);
    if (err != EEXIST) break;
  }
  if ((err == EACCES || err == EPERM) && existing != nullptr) {
    // The directory may not be written, the file may: it is written in
    // place, as the only way left to keep the session's work.
    return SaveInPlace(target, data.first(static_cast<std::size_t>(bytes)));
  }
  if (err != 0) {
    error_ = err == EACCES || err == EPERM ? kErrAccessDenied : DosErrorFromErrno(err, DosOp::kCreate);
    return false;
  }
  error_ = TransferBlocks(bytes, DosOp::kWrite, kErrDiskFull, [&](std::uint64_t offset, std::size_t block) {
    return host_.Write(fd, data.data() + offset, block, offset);
  });
  if (error_ == 0) {
    if (int sync_err = host_.Sync(fd); sync_err != 0) {
      error_ = DosErrorFromErrno(sync_err, DosOp::kWrite);
    }
  }
  // A held file stays locked across the save: the new file is locked
  // before it takes the name, and its descriptor holds the lock from then.
  if (holding && error_ == 0) host_.LockFile(fd, true);
  if (!holding || error_ != 0) {
    if (int close_err = host_.Close(fd); close_err != 0 && error_ == 0) {
      error_ = DosErrorFromErrno(close_err, DosOp::kWrite);
    }
    fd = -1;
  }
  if (error_ == 0) {
    if (int rename_err = host_.Rename(temp, target); rename_err != 0) {
      error_ = DosErrorFromErrno(rename_err, DosOp::kWrite);
    }
  }
  if (error_ != 0) {
    if (fd >= 0) host_.Close(fd);
    host_.Unlink(temp);
    return false;
  }
  if (holding) {
    host_.Close(held.fd);
    held.fd = fd;
    host_.FileStatus(fd, held.stamp);
  }
  // The rename itself reaches the disk with the directory.
  int dir_fd = -1;
  if (host_.Open(dir_host, HostOpen::kDirectory, 0, dir_fd) == 0) {
    host_.Sync(dir_fd);
    host_.Close(dir_fd);
  }
  return true;
}

bool Dos::SaveInPlace(const std::string& target, std::span<const std::uint8_t> data) {
  int fd = -1;
  if (int err = host_.Open(target, HostOpen::kReadWrite, 0, fd); err != 0) {
    error_ = err == EACCES || err == EPERM ? kErrAccessDenied : DosErrorFromErrno(err, DosOp::kOpen);
    return false;
  }
  error_ = TransferBlocks(data.size(), DosOp::kWrite, kErrDiskFull,
                          [&](std::uint64_t offset, std::size_t block) {
                            return host_.Write(fd, data.data() + offset, block, offset);
                          });
  if (error_ == 0) {
    if (int t = host_.Truncate(fd, data.size()); t != 0) error_ = DosErrorFromErrno(t, DosOp::kWrite);
  }
  if (error_ == 0) {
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
  impl_->Invalidate();
  if (err != 0) error_ = DosErrorFromErrno(err, DosOp::kWrite);
}

bool Dos::ReadRecord(int handle, std::span<std::uint8_t> buffer, std::int64_t record_number,
                     int record_length) {
  error_ = 0;
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    error_ = kErrBadFileNumber;
    return false;
  }
  error_ = RecordArgumentError(buffer.size(), record_number, record_length);
  if (error_ != 0) return false;
  const std::uint64_t offset =
      static_cast<std::uint64_t>(record_number - 1) * static_cast<std::uint64_t>(record_length);
  std::size_t done = 0;
  const std::size_t want = static_cast<std::size_t>(record_length);
  while (done < want) {
    const std::int64_t got = host_.Read(it->second, buffer.data() + done, want - done, offset + done);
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
  auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    error_ = kErrBadFileNumber;
    return false;
  }
  error_ = RecordArgumentError(buffer.size(), record_number, record_length);
  if (error_ != 0) return false;
  if (auto ro = impl_->read_only_reason.find(handle); ro != impl_->read_only_reason.end()) {
    error_ = DosErrorFromErrno(ro->second, DosOp::kWrite);
    return false;
  }
  impl_->Invalidate();
  const std::uint64_t offset =
      static_cast<std::uint64_t>(record_number - 1) * static_cast<std::uint64_t>(record_length);
  const std::int64_t put =
      host_.Write(it->second, buffer.data(), static_cast<std::size_t>(record_length), offset);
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

void Dos::CreateEmptyFile(std::string_view name) {
  error_ = 0;
  std::string path;
  const DirEntry* existing = nullptr;
  if (!impl_->CreationPath(name, path, &existing, nullptr)) return;
  const bool read_only = existing != nullptr && (existing->attribute & kAttrReadOnly);
  impl_->Invalidate();
  int fd = -1;
  if (int err = host_.Open(path, HostOpen::kCreateTruncate, 0666, fd); err != 0) {
    if (err == EACCES || err == EPERM) {
      error_ = read_only ? kErrReadOnlyConflict : kErrAccessDenied;
    } else {
      error_ = DosErrorFromErrno(err, DosOp::kCreate);
    }
    return;
  }
  if (int err = host_.Close(fd); err != 0) error_ = DosErrorFromErrno(err, DosOp::kWrite);
}

void Dos::DeleteFile(std::string_view name) {
  error_ = 0;
  std::string path;
  if (!impl_->FindFile(name, path, nullptr)) return;
  impl_->Invalidate();
  if (int err = host_.Unlink(path); err != 0) error_ = DosErrorFromErrno(err, DosOp::kDelete);
}

}  // namespace qb
