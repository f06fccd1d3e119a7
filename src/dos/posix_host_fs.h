// The host calls of the DOS layer on the real Linux system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/host_fs.h"

namespace qb {

class PosixHostFs : public HostFs {
 public:
  PosixHostFs() = default;

  // True when the descriptor (2 for the error stream) is a terminal.
  static bool IsTerminal(int fd);
  // Puts /dev/null, opened for reading only, on each of the descriptors
  // 0, 1 and 2 that was closed when the program started, so that no file
  // the program opens takes one of them (output meant for stdout would go
  // into an index), and every write to a closed output fails (EBADF).
  static void HoldStandardDescriptors();

  int Stat(const std::string& path, HostStat& out) override;
  int Lstat(const std::string& path, HostStat& out) override;
  int RealPath(const std::string& path, std::string& out) override;
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override;
  int ListNames(const std::string& path, std::vector<std::string>& out) override;
  int ListDirectoryAndStat(const std::string& path, std::vector<HostDirEntry>& out,
                           HostStat& self) override;
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override;
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t Write(int fd, const void* data, std::size_t size, std::uint64_t offset) override;
  std::int64_t WriteStream(int fd, const void* data, std::size_t size) override;
  int WaitWritable(int fd, int timeout_ms) override;
  int FileStatus(int fd, HostStat& out) override;
  int Sync(int fd) override;
  int Truncate(int fd, std::uint64_t size) override;
  int LockFile(int fd, bool exclusive) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Unlink(const std::string& path) override;
  int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
             int& fd) override;
  int StatAt(int dir_fd, const std::string& name, HostStat& out) override;
  int RenameAt(int dir_fd, const std::string& from, const std::string& to, bool replace) override;
  int UnlinkAt(int dir_fd, const std::string& name) override;
  int ListNamesAt(int dir_fd, std::vector<std::string>& out, HostStat& self) override;
  bool SyncCarriesEarlierRenames(int dir_fd) override;
  std::uint32_t UserId() override;
  int SpaceOf(const std::string& path, HostSpace& out) override;
  std::int64_t Now() override;
  HostTime LocalTime(std::int64_t seconds) override;
  std::uint64_t AvailableMemory() override;
  std::optional<std::string> FindProgram(const std::string& name) override;
  int StartPipe(const std::string& command, int& fd, int& pid) override;
  int FinishPipe(int fd, int pid, int grace_ms) override;
  int RunProgram(const std::string& program, const std::string& directory, bool& started,
                 int& status) override;

 private:
  // Static, so it cannot reach last_local_time_: remembering the answer is left to its caller.
  static HostTime ConvertLocalTime(std::int64_t seconds);
  // The last time LocalTime converted, and its answer.
  std::optional<std::pair<std::int64_t, HostTime>> last_local_time_;
};

}  // namespace qb
