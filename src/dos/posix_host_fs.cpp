#include "dos/posix_host_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace qb {

namespace {

HostStat FromStat(const struct stat& st) {
  HostStat out;
  if (S_ISREG(st.st_mode)) {
    out.kind = HostStat::Kind::kFile;
  } else if (S_ISDIR(st.st_mode)) {
    out.kind = HostStat::Kind::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    out.kind = HostStat::Kind::kSymlink;
  } else if (S_ISBLK(st.st_mode)) {
    out.kind = HostStat::Kind::kBlockDevice;
  } else {
    out.kind = HostStat::Kind::kOther;
  }
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.mtime_sec = st.st_mtim.tv_sec;
  out.mtime_nsec = st.st_mtim.tv_nsec;
  out.ctime_sec = st.st_ctim.tv_sec;
  out.ctime_nsec = st.st_ctim.tv_nsec;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  out.special_device = static_cast<std::uint64_t>(st.st_rdev);
  out.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  out.owner = static_cast<std::uint32_t>(st.st_uid);
  return out;
}

// The signals a child must get back with their default handling: the
// program ignores or catches some of them for itself.
constexpr int kResetSignals[] = {SIGINT,  SIGQUIT, SIGPIPE, SIGTERM,  SIGHUP, SIGTSTP,
                                 SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH, SIGCONT};

// Runs in a freshly forked child: default signals, nothing blocked.
void ResetSignalsInChild() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig : kResetSignals) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int WaitFor(pid_t pid, int& status) {
  for (;;) {
    int raw = 0;
    pid_t r = waitpid(pid, &raw, 0);
    if (r == pid) {
      if (WIFEXITED(raw)) {
        status = WEXITSTATUS(raw);
      } else if (WIFSIGNALED(raw)) {
        status = 128 + WTERMSIG(raw);
      } else {
        status = 0;
      }
      return 0;
    }
    if (r < 0 && errno != EINTR) return errno;
  }
}

}  // namespace

int PosixHostFs::Stat(const std::string& path, HostStat& out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  out = FromStat(st);
  return 0;
}

int PosixHostFs::Lstat(const std::string& path, HostStat& out) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno;
  out = FromStat(st);
  return 0;
}

int PosixHostFs::RealPath(const std::string& path, std::string& out) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return errno;
  out = resolved;
  std::free(resolved);
  return 0;
}

bool PosixHostFs::IsTerminal(int fd) { return ::isatty(fd) == 1; }

void PosixHostFs::HoldStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the one closed: the lower ones are open.
    const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) ::close(held);
  }
}

namespace {

// Hands each name of an open directory but "." and ".." to take; closes
// the directory. 0, or the errno that ended the reading.
template <typename Take>
int ForEachName(DIR* dir, Take take) {
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (e == nullptr) {
      err = errno;
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    take(name);
  }
  ::closedir(dir);
  return err;
}

// The entries of an open directory, each with its lstat; closes it.
int ReadEntries(DIR* dir, std::vector<HostDirEntry>& out) {
  const int dfd = ::dirfd(dir);
  return ForEachName(dir, [&](const char* name) {
    HostDirEntry entry;
    entry.name = name;
    struct stat st {};
    // One lstat per entry, relative to the open directory: no path walk.
    if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.stat = FromStat(st);
    } else {
      entry.stat_error = errno;
    }
    out.push_back(std::move(entry));
  });
}

}  // namespace

int PosixHostFs::ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  return ReadEntries(dir, out);
}

int PosixHostFs::ListNames(const std::string& path, std::vector<std::string>& out) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  return ForEachName(dir, [&](const char* name) { out.emplace_back(name); });
}

int PosixHostFs::ListDirectoryAndStat(const std::string& path, std::vector<HostDirEntry>& out,
                                      HostStat& self) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  struct stat st {};
  if (::fstat(::dirfd(dir), &st) != 0) {
    const int err = errno;
    ::closedir(dir);
    return err;
  }
  self = FromStat(st);
  return ReadEntries(dir, out);
}

namespace {

// open(2) or openat(2) for Open and OpenAt: at names a directory held open,
// or is AT_FDCWD for a path. With no_follow a symbolic link in place of
// the last part is refused with ELOOP.
int OpenIn(int at, const std::string& path, HostOpen mode, std::uint32_t permissions,
           bool no_follow, int& fd) {
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case HostOpen::kRead: flags |= O_RDONLY; break;
    case HostOpen::kReadWrite: flags |= O_RDWR; break;
    case HostOpen::kCreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case HostOpen::kCreateExclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case HostOpen::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case HostOpen::kDirectory: flags |= O_RDONLY | O_DIRECTORY; break;
  }
  if (no_follow) flags |= O_NOFOLLOW;
  const bool any_kind = mode == HostOpen::kAppend || mode == HostOpen::kDirectory;
  // A fifo, a socket or a device in place of a file would block the open
  // or the transfers, or act on the device: it is refused before it is
  // opened, and checked again on the descriptor in case it was swapped in
  // meanwhile. Every open is non-blocking for the same reason.
  struct stat st {};
  if (!any_kind && ::fstatat(at, path.c_str(), &st, no_follow ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : ESPIPE;
  }
  if (mode != HostOpen::kDirectory) flags |= O_NONBLOCK;
  for (;;) {
    int r = ::openat(at, path.c_str(), flags, static_cast<mode_t>(permissions));
    if (r < 0) {
      if (errno == EINTR) continue;
      // A fifo without a reader, or a socket.
      if (errno == ENXIO && !any_kind) return ESPIPE;
      return errno;
    }
    if (!any_kind && (::fstat(r, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(r);
      return ESPIPE;
    }
    // The printer stays non-blocking: its writes must never stop the key
    // loop. Files are used blocking as usual.
    if ((flags & O_NONBLOCK) && mode != HostOpen::kAppend) {
      int fl = ::fcntl(r, F_GETFL);
      if (fl >= 0) ::fcntl(r, F_SETFL, fl & ~O_NONBLOCK);
    }
    fd = r;
    return 0;
  }
}

}  // namespace

int PosixHostFs::Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) {
  return OpenIn(AT_FDCWD, path, mode, permissions, false, fd);
}

int PosixHostFs::OpenAt(int dir_fd, const std::string& name, HostOpen mode,
                        std::uint32_t permissions, int& fd) {
  if (mode == HostOpen::kAppend || mode == HostOpen::kDirectory) return EINVAL;
  return OpenIn(dir_fd, name, mode, permissions, true, fd);
}

int PosixHostFs::StatAt(int dir_fd, const std::string& name, HostStat& out) {
  struct stat st {};
  if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  out = FromStat(st);
  return 0;
}

int PosixHostFs::RenameAt(int dir_fd, const std::string& from, const std::string& to,
                          bool replace) {
  if (replace) return ::renameat(dir_fd, from.c_str(), dir_fd, to.c_str()) == 0 ? 0 : errno;
  if (::renameat2(dir_fd, from.c_str(), dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // A file system without the flag: a hard link never replaces a name
  // either, and the old name then goes.
  if (::linkat(dir_fd, from.c_str(), dir_fd, to.c_str(), 0) != 0) return errno;
  ::unlinkat(dir_fd, from.c_str(), 0);
  return 0;
}

int PosixHostFs::UnlinkAt(int dir_fd, const std::string& name) {
  return ::unlinkat(dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int PosixHostFs::ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) {
  out.clear();
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0) return errno;
  self = FromStat(st);
  // Read straight from the descriptor, from its start: no open, no close,
  // and the descriptor stays what it was for its other uses.
  if (::lseek(dir_fd, 0, SEEK_SET) < 0) return errno;
  alignas(8) char buffer[16384];
  for (;;) {
    const long got = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      constexpr std::size_t kNameAt = 19;
      unsigned short length = 0;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + kNameAt;
      if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))) {
        out.emplace_back(name);
      }
      at += length;
    }
  }
}

bool PosixHostFs::SyncCarriesEarlierRenames(int dir_fd) {
  // XFS logs every change in order, and a file's sync forces the log up to
  // its own last change, earlier renames included. The ext4 driver (ext2
  // and ext3 volumes too) either commits its whole journal on a file's
  // sync, or, without a journal, writes a new file's directory with it
  // (the blocks of every earlier rename there included). Others (FAT,
  // network file systems, btrfs, the old ext2 driver) promise neither.
  constexpr decltype(statfs::f_type) kXfs = 0x58465342;
  constexpr decltype(statfs::f_type) kExt = 0xEF53;
  struct statfs fs {};
  if (::fstatfs(dir_fd, &fs) != 0) return false;
  if (fs.f_type == kXfs) return true;
  if (fs.f_type != kExt) return false;
  // The ext4 driver names each volume it serves under /proc/fs/ext4 by its
  // device's name.
  struct stat st {};
  if (::fstat(dir_fd, &st) != 0) return false;
  const std::string device =
      "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(device.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string_view link(target, static_cast<std::size_t>(length));
  const std::string name(link.substr(link.find_last_of('/') + 1));
  struct stat served {};
  return !name.empty() && ::stat(("/proc/fs/ext4/" + name).c_str(), &served) == 0 &&
         S_ISDIR(served.st_mode);
}

std::uint32_t PosixHostFs::UserId() { return static_cast<std::uint32_t>(::geteuid()); }

std::int64_t PosixHostFs::Read(int fd, void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    ssize_t r = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (r >= 0) return r;
    if (errno != EINTR) return -errno;
  }
}

std::int64_t PosixHostFs::Write(int fd, const void* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    ssize_t r = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (r >= 0) return r;
    if (errno != EINTR) return -errno;
  }
}

std::int64_t PosixHostFs::WriteStream(int fd, const void* data, std::size_t size) {
  // A pipe whose reader has gone would raise SIGPIPE and end the program:
  // block it around the write and take a signal that came in meanwhile.
  sigset_t pipe_only, old;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old);
  std::int64_t result = 0;
  const char* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    ssize_t r = ::write(fd, bytes + done, size - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      // A non-blocking reader that takes no more now: what went is told.
      if (errno == EAGAIN && done > 0) break;
      result = -errno;
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  if (result == 0) result = static_cast<std::int64_t>(done);
  if (result == -EPIPE && !was_pending) {
    struct timespec zero {};
    while (sigtimedwait(&pipe_only, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

int PosixHostFs::WaitWritable(int fd, int timeout_ms) {
  pollfd watched{fd, POLLOUT, 0};
  const int r = ::poll(&watched, 1, timeout_ms);
  if (r < 0) return errno == EINTR ? EAGAIN : errno;
  if (r == 0) return EAGAIN;
  // A reader that went away makes the next write answer EPIPE.
  return 0;
}

int PosixHostFs::FileStatus(int fd, HostStat& out) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  out = FromStat(st);
  return 0;
}

int PosixHostFs::Sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int PosixHostFs::Truncate(int fd, std::uint64_t size) {
  for (;;) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int PosixHostFs::LockFile(int fd, bool exclusive) {
  struct flock lock {};
  lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however it grows
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EACCES ? EAGAIN : errno;
  }
}

int PosixHostFs::Close(int fd) {
  // Linux frees the descriptor even when close reports EINTR: never retry.
  return ::close(fd) == 0 ? 0 : errno;
}

int PosixHostFs::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int PosixHostFs::Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int PosixHostFs::SpaceOf(const std::string& path, HostSpace& out) {
  struct statvfs sv {};
  if (::statvfs(path.c_str(), &sv) != 0) return errno;
  out.block_size = sv.f_frsize != 0 ? sv.f_frsize : sv.f_bsize;
  out.total_blocks = sv.f_blocks;
  out.available_blocks = sv.f_bavail;
  return 0;
}

std::int64_t PosixHostFs::Now() { return static_cast<std::int64_t>(::time(nullptr)); }

HostTime PosixHostFs::LocalTime(std::int64_t seconds) {
  // Files of one directory often carry the same time (an archive unpacked,
  // a copy): the last answer is given again without asking the C library.
  if (last_local_time_ && last_local_time_->first == seconds) return last_local_time_->second;
  const HostTime out = ConvertLocalTime(seconds);
  last_local_time_.emplace(seconds, out);
  return out;
}

HostTime PosixHostFs::ConvertLocalTime(std::int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  HostTime out;
  if (::localtime_r(&t, &tm) == nullptr) return out;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

std::uint64_t PosixHostFs::AvailableMemory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream fields(line.substr(13));
      std::uint64_t kb = 0;
      if (fields >> kb) return kb * 1024;
    }
  }
  long pages = ::sysconf(_SC_AVPHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::optional<std::string> PosixHostFs::FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return std::nullopt;
  std::string dirs = path;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

int PosixHostFs::StartPipe(const std::string& command, int& fd, int& pid) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    return err;
  }
  if (child == 0) {
    ResetSignalsInChild();
    // A group of its own, so that ending the printer ends every process the
    // command started (the shell may run it as a child of its own).
    ::setpgid(0, 0);
    ::dup2(ends[0], 0);
    // The command's chatter ("request id is ...") must not reach the screen.
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
      ::dup2(null_fd, 1);
      ::dup2(null_fd, 2);
    }
    // Nothing else of ours (index locks, whatever our own parent left open)
    // goes on living in a printer command.
    ::close_range(3, ~0U, 0);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  // Also from this side: the group must exist before it can be ended.
  ::setpgid(child, child);
  // The command's end stays blocking; the program's end never blocks, so
  // that a command that does not read cannot stop the key loop.
  const int fl = ::fcntl(ends[1], F_GETFL);
  if (fl >= 0) ::fcntl(ends[1], F_SETFL, fl | O_NONBLOCK);
  fd = ends[1];
  pid = static_cast<int>(child);
  return 0;
}

int PosixHostFs::FinishPipe(int fd, int pid, int grace_ms) {
  const int err = ::close(fd) == 0 ? 0 : errno;
  const pid_t child = static_cast<pid_t>(pid);
  // A command normally ends once its input is closed; one that does not
  // (it never reads) is ended rather than waited for without end.
  constexpr int kLookMs = 20;
  constexpr int kKillGraceMs = 1000;
  auto ended_within = [child](int ms) {
    for (int waited = 0;; waited += kLookMs) {
      int raw = 0;
      const pid_t r = ::waitpid(child, &raw, WNOHANG);
      if (r == child || (r < 0 && errno != EINTR)) return true;
      if (waited >= ms) return false;
      ::poll(nullptr, 0, kLookMs);
    }
  };
  if (ended_within(grace_ms)) return err;
  ::kill(-child, SIGTERM);
  if (ended_within(kKillGraceMs)) return err;
  ::kill(-child, SIGKILL);
  int status = 0;
  const int wait_err = WaitFor(child, status);
  return err != 0 ? err : wait_err;
}

int PosixHostFs::RunProgram(const std::string& program, const std::string& directory, bool& started,
                            int& status) {
  started = false;
  status = 0;
  // Reports a failed exec from the child: the pipe closes silently on a
  // successful exec (close-on-exec), or carries the errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;

  struct sigaction ignore {
  }, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = ::fork();
  if (child == 0) {
    ResetSignalsInChild();
    ::close(report[0]);
    if (!directory.empty()) (void)!::chdir(directory.c_str());
    ::execvp(program.c_str(), argv);
    int err = errno;
    (void)!::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  int result = 0;
  if (child < 0) {
    result = errno;
    ::close(report[0]);
    ::close(report[1]);
  } else {
    ::close(report[1]);
    int exec_err = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &exec_err, sizeof exec_err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    int child_status = 0;
    int wait_err = WaitFor(child, child_status);
    if (n == static_cast<ssize_t>(sizeof exec_err)) {
      result = exec_err;
    } else {
      started = true;
      status = child_status;
      result = wait_err;
    }
  }
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace qb
