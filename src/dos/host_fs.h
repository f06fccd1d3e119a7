// The few host calls the DOS layer needs, behind one interface so that tests
// can inject failures (a full disk, a failing listing, a vanished drive)
// without touching real disks. Calls answer 0 on success or an errno value;
// transfers answer the byte count or a negative errno.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qb {

// What stat(2) tells about a path.
struct HostStat {
  enum class Kind { kFile, kDirectory, kSymlink, kBlockDevice, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  std::int64_t ctime_sec = 0;
  std::int64_t ctime_nsec = 0;
  std::uint64_t device = 0;  // the filesystem the entry lives on
  std::uint64_t inode = 0;
  std::uint64_t special_device = 0;  // the device a block device stands for
  std::uint32_t permissions = 0;     // the mode's 07777 bits
  std::uint32_t owner = 0;           // the user id owning it
};

// One entry of a directory listing with its lstat.
struct HostDirEntry {
  std::string name;
  int stat_error = 0;  // errno of the entry's lstat, 0 when stat is valid
  HostStat stat;
};

// Free and total space of the filesystem holding a path.
struct HostSpace {
  std::uint64_t block_size = 0;
  std::uint64_t total_blocks = 0;
  std::uint64_t available_blocks = 0;  // free blocks an ordinary user may take
};

// A moment in local time.
struct HostTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Every mode but kAppend and kDirectory opens regular files only: a fifo,
// a socket or a device is refused with ESPIPE (a directory with EISDIR)
// without being opened, so that no open can block.
enum class HostOpen {
  kRead,             // existing file, read only
  kReadWrite,        // existing file, read and write
  kCreateTruncate,   // write only; created or emptied
  kCreateExclusive,  // write only; must not exist yet
  kAppend,           // the printer: write only, every write at the end, created when
                     // missing; may be a device or a fifo; writes never block
                     // (WriteStream answers -EAGAIN when it takes no more now)
  kDirectory,        // a directory, only to sync it
};

// The calls the program's host access is made of. Every call is a thin
// wrapper of one system call (or a short fixed sequence of them).
class HostFs {
 public:
  virtual ~HostFs() = default;

  // Whether the work under way is to stop (an end request): the long
  // readings inside disk images (counting a large volume's free space)
  // ask between their pieces and give up with EINTR. Set by whoever runs
  // the work; never stops while unset.
  std::function<bool()> stop_check;
  bool StopRequested() const { return stop_check && stop_check(); }

  // stat(2), following symbolic links.
  virtual int Stat(const std::string& path, HostStat& out) = 0;
  // lstat(2): a symbolic link is described itself.
  virtual int Lstat(const std::string& path, HostStat& out) = 0;
  // The canonical absolute form of an existing path (realpath(3)).
  virtual int RealPath(const std::string& path, std::string& out) = 0;
  // The entries of a directory except "." and "..", each with its lstat, in
  // the order the host returns them.
  virtual int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) = 0;
  // The names of a directory's entries except "." and "..", in the order the
  // host returns them, with no stat of each: the cheap way to learn which
  // spellings of a name a directory holds.
  virtual int ListNames(const std::string& path, std::vector<std::string>& out) {
    std::vector<HostDirEntry> entries;
    out.clear();
    if (int err = ListDirectory(path, entries); err != 0) return err;
    for (HostDirEntry& entry : entries) out.push_back(std::move(entry.name));
    return 0;
  }
  // ListDirectory, and the directory's own Stat in self. A host that can
  // take the stat from the open directory saves a walk of the path.
  virtual int ListDirectoryAndStat(const std::string& path, std::vector<HostDirEntry>& out,
                                   HostStat& self) {
    if (int err = Stat(path, self); err != 0) return err;
    return ListDirectory(path, out);
  }

  // Opens a file; permissions apply when it is created. fd receives the
  // descriptor (opened close-on-exec).
  virtual int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) = 0;
  // pread(2)/pwrite(2), retried on EINTR: bytes moved or -errno.
  virtual std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) = 0;
  virtual std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) = 0;
  // write(2) at the descriptor's position (pipes, append files); a reader
  // that went away gives -EPIPE and never a signal. On a non-blocking
  // descriptor it answers the bytes taken before the reader was full, or
  // -EAGAIN when it took none.
  virtual std::int64_t WriteStream(int fd, const void* data, std::size_t size) = 0;
  // Waits up to timeout_ms for a descriptor to take more bytes: 0 when it
  // does (or its reader has gone), EAGAIN when the time ran out.
  virtual int WaitWritable(int fd, int timeout_ms) = 0;
  // fstat(2).
  virtual int FileStatus(int fd, HostStat& out) = 0;
  // fsync(2).
  virtual int Sync(int fd) = 0;
  // ftruncate(2).
  virtual int Truncate(int fd, std::uint64_t size) = 0;
  // Takes an advisory lock on the whole file, shared or exclusive, without
  // waiting: 0, EAGAIN when another open file holds a conflicting lock
  // (also in this process), or the errno of a host without locks. The lock
  // belongs to the open file (fcntl's open-file-description locks, which
  // network file systems carry too) and goes when fd is closed.
  virtual int LockFile(int fd, bool exclusive) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Unlink(const std::string& path) = 0;

  // The calls on names inside a directory held open (dir_fd from Open with
  // kDirectory): the files the program writes beside an index stay in
  // that directory whatever its path comes to name meanwhile, and a
  // symbolic link in place of a name is never followed.
  // Opens name as Open does (kRead, kReadWrite, kCreateTruncate,
  // kCreateExclusive); a symbolic link there gives ELOOP.
  virtual int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
                     int& fd) = 0;
  // lstat(2) of name in the directory: a link is described itself.
  virtual int StatAt(int dir_fd, const std::string& name, HostStat& out) = 0;
  // Renames from to to within the directory. With replace false an
  // existing to is never replaced (EEXIST), on file systems without an
  // atomic no-replace rename too.
  virtual int RenameAt(int dir_fd, const std::string& from, const std::string& to,
                       bool replace) = 0;
  virtual int UnlinkAt(int dir_fd, const std::string& name) = 0;
  // The names of the directory open as dir_fd but "." and "..", read from
  // its start, with no stat of each, and the directory's own stat in self,
  // taken before the names are read: a change made while they are read
  // shows in one or the other. ENOTSUP where the host cannot read a
  // directory through its descriptor.
  virtual int ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) {
    (void)dir_fd;
    (void)self;
    out.clear();
    return ENOTSUP;
  }
  // Whether, in the directory open as dir_fd, the sync of a file made
  // there after a rename brings that rename to the disk too, before the
  // file's own later rename can get there: file systems that write their
  // metadata in order, or a new file's directory with the file. A file
  // saved beside another then needs no sync of the directory of its own
  // when the other's save syncs a new file there after it. False where
  // that is not known.
  virtual bool SyncCarriesEarlierRenames(int dir_fd) {
    (void)dir_fd;
    return false;
  }
  // The user id the program runs as.
  virtual std::uint32_t UserId() = 0;
  // statvfs(2).
  virtual int SpaceOf(const std::string& path, HostSpace& out) = 0;

  // Seconds since the epoch, and their local time.
  virtual std::int64_t Now() = 0;
  virtual HostTime LocalTime(std::int64_t seconds) = 0;
  // Bytes of memory available to start new work (MemAvailable).
  virtual std::uint64_t AvailableMemory() = 0;
  // The path of a program found on PATH, nullopt when there is none.
  virtual std::optional<std::string> FindProgram(const std::string& name) = 0;

  // Starts /bin/sh -c command with a pipe to its standard input (its output
  // goes to /dev/null); fd is the writing end, non-blocking, pid the child.
  virtual int StartPipe(const std::string& command, int& fd, int& pid) = 0;
  // Closes the pipe and waits up to grace_ms for the child to end; one
  // still running then is sent SIGTERM (and SIGKILL a second later).
  virtual int FinishPipe(int fd, int pid, int grace_ms) = 0;
  // Runs program (argv[0] = program, no arguments, no shell) in directory
  // with default signal handling and waits for it, ignoring SIGINT and
  // SIGQUIT meanwhile. started is false when it could not be
  // started; status is its exit status (128 + signal when killed).
  virtual int RunProgram(const std::string& program, const std::string& directory, bool& started,
                         int& status) = 0;
};

// A host that passes every call to another one: the base of a host that
// serves some calls itself (the files inside a disk image, the drives'
// images, a test's faults) and leaves the others, and the calls about the
// machine rather than its files (time, memory, programs, pipes), to the
// host below. ListNames and ListDirectoryAndStat stay as HostFs makes
// them, from this host's own calls, so that a host serving ListDirectory
// serves them too.
class ForwardingHostFs : public HostFs {
 public:
  explicit ForwardingHostFs(HostFs& host) : host_(host) {}

  int Stat(const std::string& path, HostStat& out) override { return host_.Stat(path, out); }
  int Lstat(const std::string& path, HostStat& out) override { return host_.Lstat(path, out); }
  int RealPath(const std::string& path, std::string& out) override {
    return host_.RealPath(path, out);
  }
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override {
    return host_.ListDirectory(path, out);
  }
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override {
    return host_.Open(path, mode, permissions, fd);
  }
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override {
    return host_.Read(fd, data, size, offset);
  }
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override {
    return host_.Write(fd, data, size, offset);
  }
  std::int64_t WriteStream(int fd, const void* data, std::size_t size) override {
    return host_.WriteStream(fd, data, size);
  }
  int WaitWritable(int fd, int timeout_ms) override { return host_.WaitWritable(fd, timeout_ms); }
  int FileStatus(int fd, HostStat& out) override { return host_.FileStatus(fd, out); }
  int Sync(int fd) override { return host_.Sync(fd); }
  int Truncate(int fd, std::uint64_t size) override { return host_.Truncate(fd, size); }
  int LockFile(int fd, bool exclusive) override { return host_.LockFile(fd, exclusive); }
  int Close(int fd) override { return host_.Close(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return host_.Rename(from, to);
  }
  int Unlink(const std::string& path) override { return host_.Unlink(path); }
  int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
             int& fd) override {
    return host_.OpenAt(dir_fd, name, mode, permissions, fd);
  }
  int StatAt(int dir_fd, const std::string& name, HostStat& out) override {
    return host_.StatAt(dir_fd, name, out);
  }
  int RenameAt(int dir_fd, const std::string& from, const std::string& to, bool replace) override {
    return host_.RenameAt(dir_fd, from, to, replace);
  }
  int UnlinkAt(int dir_fd, const std::string& name) override {
    return host_.UnlinkAt(dir_fd, name);
  }
  int ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) override {
    return host_.ListNamesAt(dir_fd, out, self);
  }
  bool SyncCarriesEarlierRenames(int dir_fd) override {
    return host_.SyncCarriesEarlierRenames(dir_fd);
  }
  std::uint32_t UserId() override { return host_.UserId(); }
  int SpaceOf(const std::string& path, HostSpace& out) override { return host_.SpaceOf(path, out); }
  std::int64_t Now() override { return host_.Now(); }
  HostTime LocalTime(std::int64_t seconds) override { return host_.LocalTime(seconds); }
  std::uint64_t AvailableMemory() override { return host_.AvailableMemory(); }
  std::optional<std::string> FindProgram(const std::string& name) override {
    return host_.FindProgram(name);
  }
  int StartPipe(const std::string& command, int& fd, int& pid) override {
    return host_.StartPipe(command, fd, pid);
  }
  int FinishPipe(int fd, int pid, int grace_ms) override {
    return host_.FinishPipe(fd, pid, grace_ms);
  }
  int RunProgram(const std::string& program, const std::string& directory, bool& started,
                 int& status) override {
    return host_.RunProgram(program, directory, started, status);
  }

 protected:
  HostFs& host_;
};

}  // namespace qb
