// A host that passes every call to a real one and fails the calls a test
// chooses: "ENOSPC on the third write", "EIO when listing", "the drive's
// root is gone", "the label cannot be written". The one fault host of all
// tests.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos/host_fs.h"

namespace qb::testing {

enum class HostCall {
  kStat,
  kLstat,
  kRealPath,
  kListDirectory,
  kListNames,
  kOpen,
  kRead,
  kWrite,
  kWriteStream,
  kFileStatus,
  kSync,
  kClose,
  kRename,
  kUnlink,
  kSpaceOf,
  kStartPipe,
  kRunProgram,
  kTruncate,
  kLockFile,
};

// Which opens a fault of kOpen strikes.
enum class OpenFor { kAny, kReading, kWriting };

struct Fault {
  // {HostCall::kWrite, 3, ENOSPC}: the third write fails with ENOSPC.
  Fault(HostCall call_, int nth_, int err_, bool persistent_ = false, std::string path_prefix_ = {})
      : call(call_),
        nth(nth_),
        err(err_),
        persistent(persistent_),
        path_prefix(std::move(path_prefix_)) {}

  HostCall call;
  int nth;          // the use that fails, counted among matching uses from when it is added
  int err;          // the errno; 0 makes a Read or Write move half the bytes asked
  bool persistent;  // fail every matching use from the nth on
  // Only uses on paths that begin with this (for descriptor calls: the path
  // the descriptor was opened with; for kRename: the target); empty for any.
  std::string path_prefix;
  // Only uses on paths that hold this text; empty for any.
  std::string path_part;
  // Only uses on paths that end with this text, trailing "/" aside; empty
  // for any.
  std::string path_end;
  // kOpen only: opens for reading (kRead), for writing (every other mode),
  // or both.
  OpenFor open_for = OpenFor::kAny;
};

class FaultFs : public ForwardingHostFs {
 public:
  explicit FaultFs(HostFs& real) : ForwardingHostFs(real) {}

  void Add(Fault fault);
  // Drops every fault.
  void Clear();
  // How often a call was made since construction.
  int Uses(HostCall call) const;
  // The byte counts asked of every Read (or Write) so far.
  const std::vector<std::size_t>& Transfers(HostCall call);
  // Called with the host path of every directory listing before it is
  // read: a test changes the tree behind the program's back here.
  std::function<void(const std::string&)> on_list;

  int Stat(const std::string& path, HostStat& out) override;
  int Lstat(const std::string& path, HostStat& out) override;
  int RealPath(const std::string& path, std::string& out) override;
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override;
  int ListNames(const std::string& path, std::vector<std::string>& out) override;
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override;
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t WriteStream(int fd, const void* data, std::size_t size) override;
  int FileStatus(int fd, HostStat& out) override;
  int Truncate(int fd, std::uint64_t size) override;
  int LockFile(int fd, bool exclusive) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int SpaceOf(const std::string& path, HostSpace& out) override;
  // The calls on names in a directory held open count as the path calls
  // (kOpen, kLstat, kRename, kUnlink) on the directory's path and the name.
  int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
             int& fd) override;
  int StatAt(int dir_fd, const std::string& name, HostStat& out) override;
  int RenameAt(int dir_fd, const std::string& from, const std::string& to, bool replace) override;
  int UnlinkAt(int dir_fd, const std::string& name) override;
  // Counts as kListNames on the directory's path, and calls on_list first.
  int ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) override;
  // What SyncCarriesEarlierRenames answers (the real host is not asked:
  // the answer would depend on the machine's file system).
  bool sync_carries_renames = false;
  bool SyncCarriesEarlierRenames(int) override { return sync_carries_renames; }
  // Called with the path of every rename (path or directory call) before
  // it is made: a test stops the program there, or changes the files.
  std::function<void(const std::string& from, const std::string& to)> on_rename;
  int StartPipe(const std::string& command, int& fd, int& pid) override;
  int RunProgram(const std::string& program, const std::string& directory, bool& started,
                 int& status) override;

 private:
  struct Armed {
    Fault fault;
    int seen = 0;
  };
  // Counts the use and answers the errno it must fail with (0: go on; -1:
  // a short transfer).
  int Check(HostCall call, const std::string& path, OpenFor open = OpenFor::kAny);
  std::string PathOf(int fd) const;
  std::string PathIn(int dir_fd, const std::string& name) const;

  std::vector<Armed> faults_;
  std::map<HostCall, int> uses_;
  std::map<HostCall, std::vector<std::size_t>> transfers_;
  std::map<int, std::string> open_paths_;
};

}  // namespace qb::testing
