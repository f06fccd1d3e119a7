// The real host file system with failures injected where a test asks:
// writing or reading a volume label, listing or entering one directory.
#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <string_view>

#include "dos/posix_host_fs.h"

namespace qb::testing {

// A failure that strikes the first `times` calls (-1: every call).
struct Fault {
  int error = 0;  // the errno to answer, 0: none
  int times = -1;

  bool Strikes() {
    if (error == 0 || times == 0) return false;
    if (times > 0) --times;
    return true;
  }
};

class FaultyHost : public PosixHostFs {
 public:
  Fault label_write;  // creating, writing or renaming onto a label file
  Fault label_read;   // opening a label file to read it
  // Listing (and stat of) the directory whose path ends with this text.
  std::string broken_directory;
  Fault directory;

  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override {
    if (IsLabelFile(path)) {
      const bool reading = mode == HostOpen::kRead;
      if (reading ? label_read.Strikes() : label_write.Strikes()) {
        return reading ? label_read.error : label_write.error;
      }
    }
    return PosixHostFs::Open(path, mode, permissions, fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (IsLabelFile(to) && label_write.Strikes()) return label_write.error;
    return PosixHostFs::Rename(from, to);
  }
  int ListDirectory(const std::string& path, std::vector<HostDirEntry>& out) override {
    if (on_list) on_list(path);
    if (IsBroken(path) && directory.Strikes()) return directory.error;
    return PosixHostFs::ListDirectory(path, out);
  }
  int Stat(const std::string& path, HostStat& out) override {
    if (IsBroken(path) && stat_also && directory.Strikes()) return directory.error;
    return PosixHostFs::Stat(path, out);
  }
  int Lstat(const std::string& path, HostStat& out) override {
    if (IsBroken(path) && stat_also && directory.Strikes()) return directory.error;
    return PosixHostFs::Lstat(path, out);
  }
  // Called with the host path of every directory listing, before it is
  // read: a test changes the tree behind the scan's back here.
  std::function<void(const std::string&)> on_list;
  // The directory fault also strikes stat, so it cannot even be entered.
  bool stat_also = false;

 private:
  static bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
  }
  static bool IsLabelFile(const std::string& path) {
    return path.find(".quillbox-label") != std::string::npos;
  }
  bool IsBroken(const std::string& path) const {
    if (broken_directory.empty()) return false;
    std::string_view p(path);
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    return EndsWith(p, broken_directory);
  }
};

}  // namespace qb::testing
