/*
 * Each call is first put to Check, which counts the use and looks for a fault that strikes it. A
 * positive answer is returned as the errno, and the real host is not called; otherwise the call
 * goes on to host_. Close differs: it closes the real descriptor first and checks afterwards.
 * Descriptor calls carry no path, so Open and OpenAt note one in open_paths_ for PathOf to look
 * up, and Close drops it.
 */
#include "support/fault_fs.h"

#include <string_view>

namespace qb::testing {

void FaultFs::Add(Fault fault) { faults_.push_back({std::move(fault), 0}); }

// Only the faults go; use counts, transfer sizes and the paths of open descriptors stay.
void FaultFs::Clear() { faults_.clear(); }

int FaultFs::Uses(HostCall call) const {
  auto it = uses_.find(call);
  return it == uses_.end() ? 0 : it->second;
}

// A call with no transfers yet gets an empty list here. The reference stays valid and grows as
// later transfers are made. Only Read and Write add to it, not WriteStream.
const std::vector<std::size_t>& FaultFs::Transfers(HostCall call) { return transfers_[call]; }

namespace {

bool EndsWith(std::string_view path, std::string_view tail) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The size test comes first because the subtraction is unsigned and would wrap for a tail longer
  // than the path.
  return path.size() >= tail.size() && path.substr(path.size() - tail.size()) == tail;
}

bool Matches(const Fault& f, const std::string& path, OpenFor open) {
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. It
  // compares plain text, not whole path components: "/a/b" also takes "/a/bc".
  if (path.rfind(f.path_prefix, 0) != 0) return false;
  if (!f.path_part.empty() && path.find(f.path_part) == std::string::npos) return false;
  if (!f.path_end.empty() && !EndsWith(path, f.path_end)) return false;
  // Calls other than opens pass kAny, so a fault limited to reading or writing never matches them.
  return f.open_for == OpenFor::kAny || f.open_for == open;
}

}  // namespace

int FaultFs::Check(HostCall call, const std::string& path, OpenFor open) {
  ++uses_[call];
  int result = 0;
  for (Armed& armed : faults_) {
    const Fault& f = armed.fault;
    if (f.call != call || !Matches(f, path, open)) continue;
    // Every matching fault counts the use, even when an earlier one has already set the result, so
    // the loop must not stop early. With faults for write 1 (ENOSPC) and write 2 (EIO), the first
    // write brings both to 1 and gives ENOSPC, and the second gives EIO.
    ++armed.seen;
    if (armed.seen == f.nth || (f.persistent && armed.seen > f.nth)) {
      // The fault added first wins. An err of 0 becomes -1, since 0 already means that nothing
      // strikes; callers that test only for err > 0 carry on as usual.
      if (result == 0) result = f.err == 0 ? -1 : f.err;
    }
  }
  return result;
}

std::string FaultFs::PathOf(int fd) const {
  auto it = open_paths_.find(fd);
  // An unknown descriptor gives an empty path, which only faults without any path condition match.
  return it == open_paths_.end() ? std::string() : it->second;
}

int FaultFs::Stat(const std::string& path, HostStat& out) {
  if (int err = Check(HostCall::kStat, path); err > 0) return err;
  return host_.Stat(path, out);
}

int FaultFs::Lstat(const std::string& path, HostStat& out) {
  if (int err = Check(HostCall::kLstat, path); err > 0) return err;
  return host_.Lstat(path, out);
}

int FaultFs::RealPath(const std::string& path, std::string& out) {
  if (int err = Check(HostCall::kRealPath, path); err > 0) return err;
  return host_.RealPath(path, out);
}

int FaultFs::ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) {
  if (on_list) on_list(path);
  if (int err = Check(HostCall::kListDirectory, path); err > 0) return err;
  return host_.ListDirectory(path, out);
}

int FaultFs::ListNames(const std::string& path, std::vector<std::string>& out) {
  if (int err = Check(HostCall::kListNames, path); err > 0) return err;
  return host_.ListNames(path, out);
}

int FaultFs::Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) {
  const OpenFor open = mode == HostOpen::kRead ? OpenFor::kReading : OpenFor::kWriting;
  if (int err = Check(HostCall::kOpen, path, open); err > 0) return err;
  int result = host_.Open(path, mode, permissions, fd);
  // Noted only on success, when fd is valid; assignment also replaces what an earlier use of the
  // same number left.
  if (result == 0) open_paths_[fd] = path;
  return result;
}

std::int64_t FaultFs::Read(int fd, void* data, std::size_t size, std::uint64_t offset) {
  // The size is noted as asked, before any halving and even if the call then fails.
  transfers_[HostCall::kRead].push_back(size);
  int err = Check(HostCall::kRead, PathOf(fd));
  if (err > 0) return -err;
  // A short transfer still reaches the real host: 512 bytes asked become 256, and 1 becomes 0.
  if (err < 0) size /= 2;
  return host_.Read(fd, data, size, offset);
}

std::int64_t FaultFs::Write(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  transfers_[HostCall::kWrite].push_back(size);
  int err = Check(HostCall::kWrite, PathOf(fd));
  if (err > 0) return -err;
  if (err < 0) size /= 2;
  return host_.Write(fd, data, size, offset);
}

std::int64_t FaultFs::WriteStream(int fd, const void* data, std::size_t size) {
  int err = Check(HostCall::kWriteStream, PathOf(fd));
  if (err > 0) return -err;
  if (err < 0) size /= 2;
  return host_.WriteStream(fd, data, size);
}

int FaultFs::FileStatus(int fd, HostStat& out) {
  if (int err = Check(HostCall::kFileStatus, PathOf(fd)); err > 0) return err;
  return host_.FileStatus(fd, out);
}

int FaultFs::Sync(int fd) {
  if (int err = Check(HostCall::kSync, PathOf(fd)); err > 0) return err;
  return host_.Sync(fd);
}

int FaultFs::Truncate(int fd, std::uint64_t size) {
  if (int err = Check(HostCall::kTruncate, PathOf(fd)); err > 0) return err;
  return host_.Truncate(fd, size);
}

int FaultFs::LockFile(int fd, bool exclusive) {
  if (int err = Check(HostCall::kLockFile, PathOf(fd)); err > 0) return err;
  return host_.LockFile(fd, exclusive);
}

int FaultFs::Close(int fd) {
  // Copied before the entry is erased, because the check after the close still needs it.
  const std::string path = PathOf(fd);
  open_paths_.erase(fd);
  // The descriptor is closed even when the close reports a failure.
  int result = host_.Close(fd);
  // An injected error takes precedence over the real result.
  if (int err = Check(HostCall::kClose, path); err > 0) return err;
  return result;
}

int FaultFs::Rename(const std::string& from, const std::string& to) {
  // Runs before the check, so it also sees a rename that a fault then fails.
  if (on_rename) on_rename(from, to);
  if (int err = Check(HostCall::kRename, to); err > 0) return err;
  return host_.Rename(from, to);
}

int FaultFs::Unlink(const std::string& path) {
  if (int err = Check(HostCall::kUnlink, path); err > 0) return err;
  return host_.Unlink(path);
}

std::string FaultFs::PathIn(int dir_fd, const std::string& name) const {
  std::string dir = PathOf(dir_fd);
  // Avoids a doubled slash: "/" and "x" give "/x", "/a" and "x" give "/a/x". For an unknown
  // descriptor the name stands alone.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + name;
}

int FaultFs::OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
                    int& fd) {
  const std::string path = PathIn(dir_fd, name);
  const OpenFor open = mode == HostOpen::kRead ? OpenFor::kReading : OpenFor::kWriting;
  if (int err = Check(HostCall::kOpen, path, open); err > 0) return err;
  int result = host_.OpenAt(dir_fd, name, mode, permissions, fd);
  // The joined path is stored, so later calls on this descriptor, including further OpenAt calls,
  // match on the whole path.
  if (result == 0) open_paths_[fd] = path;
  return result;
}

int FaultFs::ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) {
  const std::string path = PathOf(dir_fd);
  if (on_list) on_list(path);
  if (int err = Check(HostCall::kListNames, path); err > 0) return err;
  return host_.ListNamesAt(dir_fd, out, self);
}

int FaultFs::StatAt(int dir_fd, const std::string& name, HostStat& out) {
  if (int err = Check(HostCall::kLstat, PathIn(dir_fd, name)); err > 0) return err;
  return host_.StatAt(dir_fd, name, out);
}

int FaultFs::RenameAt(int dir_fd, const std::string& from, const std::string& to, bool replace) {
  const std::string target = PathIn(dir_fd, to);
  if (on_rename) on_rename(PathIn(dir_fd, from), target);
  if (int err = Check(HostCall::kRename, target); err > 0) return err;
  return host_.RenameAt(dir_fd, from, to, replace);
}

int FaultFs::UnlinkAt(int dir_fd, const std::string& name) {
  if (int err = Check(HostCall::kUnlink, PathIn(dir_fd, name)); err > 0) return err;
  return host_.UnlinkAt(dir_fd, name);
}

int FaultFs::SpaceOf(const std::string& path, HostSpace& out) {
  if (int err = Check(HostCall::kSpaceOf, path); err > 0) return err;
  return host_.SpaceOf(path, out);
}

int FaultFs::StartPipe(const std::string& command, int& fd, int& pid) {
  // The command text stands in for the path, so the path conditions of a fault select by command.
  if (int err = Check(HostCall::kStartPipe, command); err > 0) return err;
  return host_.StartPipe(command, fd, pid);
}

int FaultFs::RunProgram(const std::string& program, const std::string& directory, bool& started,
                        int& status) {
  if (int err = Check(HostCall::kRunProgram, program); err > 0) {
    // The real host is not there to set it, so the caller is told here that nothing ran; status is
    // left untouched.
    started = false;
    return err;
  }
  return host_.RunProgram(program, directory, started, status);
}

}  // namespace qb::testing
