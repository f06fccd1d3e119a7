// Volume labels of host drives: the label file in the drive's root, else
// the label of the filesystem mounted there.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/dos_impl.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr std::size_t kLabelLength = 11;
constexpr const char* kLabelsByDevice = "/dev/disk/by-label";
constexpr const char* kUuidsByDevice = "/dev/disk/by-uuid";

// A label as the program keeps it: at most 11 characters, upper case,
// blank-padded to 11; control bytes become "_". The label file holds code
// page 437 bytes, as the program writes them (a typed label may hold
// letters such as 0x90), and they are kept so that a label reads back as
// it was written: the volume's records carry it. A filesystem's label is
// UTF-8 text of the host, not code page 437: only its ASCII is kept.
std::string LabelText(std::string_view raw, bool code_page) {
  std::string out;
  for (char c : raw) {
    if (out.size() == kLabelLength) break;
    const unsigned char u = static_cast<unsigned char>(c);
    const bool kept = u >= 0x20 && u != 0x7F && (code_page || u < 0x80);
    out += kept ? c : '_';
  }
  out = UpperAscii(out);
  out.resize(kLabelLength, ' ');
  return out;
}

// The names under /dev/disk/by-label escape bytes as \xHH.
std::string UnescapeDeviceName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex(name.substr(i + 2, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

// The name under folder (a /dev/disk/by-* directory) of the device mounted
// exactly at root, "" when root is no mount point or the folder names no
// such device.
std::string MountedDeviceName(HostFs& host, const char* folder, const std::string& root,
                              const HostStat& root_stat) {
  HostStat parent;
  const bool mount_point = root == "/" ||
                           host.Stat(root + (root.ends_with('/') ? ".." : "/.."), parent) != 0 ||
                           parent.device != root_stat.device;
  if (!mount_point) return std::string();
  std::vector<HostDirEntry> names;
  if (host.ListDirectory(folder, names) != 0) return std::string();
  for (const HostDirEntry& entry : names) {
    HostStat device;
    if (host.Stat(std::string(folder) + "/" + entry.name, device) != 0) continue;
    if (device.kind == HostStat::Kind::kBlockDevice && device.special_device == root_stat.device) {
      return entry.name;
    }
  }
  return std::string();
}

}  // namespace

std::string Dos::MediumIdentity(std::string_view drive) {
  error_ = 0;
  const int index = impl_->DriveOf(drive, false);
  if (index < 0) return std::string();
  const std::string& root = impl_->drives[index].root;
  if (ImageFs* image = nullptr; impl_->DiskImage(root, image)) {
    return image == nullptr ? std::string() : image->Identity();
  }
  HostStat root_stat;
  if (root.empty() || host_.Stat(root, root_stat) != 0 ||
      root_stat.kind != HostStat::Kind::kDirectory) {
    error_ = kErrNotReady;
    return std::string();
  }
  // The same stick mounted again, here or elsewhere, has the same UUID; a
  // device number changes from one mounting to the next.
  const std::string uuid = MountedDeviceName(host_, kUuidsByDevice, root, root_stat);
  if (!uuid.empty()) return "uuid:" + UnescapeDeviceName(uuid);
  std::string real;
  return "path:" + (host_.RealPath(root, real) == 0 ? real : root);
}

std::string Dos::GetVolumeLabel(std::string_view drive) {
  error_ = 0;
  const int index = impl_->DriveOf(drive, false);
  if (index < 0) return std::string();
  impl_->Invalidate();
  const std::string& root = impl_->drives[index].root;
  if (ImageFs* image = nullptr; impl_->DiskImage(root, image)) {
    if (image == nullptr) return std::string();
    const std::string label = image->Label();
    if (label.empty()) {
      error_ = kErrFileNotFound;
      return std::string();
    }
    return LabelText(label, image->CodePageLabel());
  }
  HostStat root_stat;
  if (root.empty() || host_.Stat(root, root_stat) != 0 ||
      root_stat.kind != HostStat::Kind::kDirectory) {
    error_ = kErrNotReady;
    return std::string();
  }

  // The label file is read in the root held open, never through a link,
  // and only when it is the running user's or root's: what another user
  // put there (a link to a file only root may read, a label chosen for
  // someone else's disk) is refused with its reason.
  int root_fd = -1;
  if (int err = host_.Open(root, HostOpen::kDirectory, 0, root_fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kRead);
    return std::string();
  }
  int fd = -1;
  int err = host_.OpenAt(root_fd, std::string(kLabelFileName), HostOpen::kRead, 0, fd);
  host_.Close(root_fd);
  if (err == 0) {
    HostStat owner;
    if (int stat_err = host_.FileStatus(fd, owner); stat_err != 0) {
      host_.Close(fd);
      error_ = DosErrorFromErrno(stat_err, DosOp::kRead);
      return std::string();
    }
    if (owner.owner != 0 && owner.owner != host_.UserId()) {
      host_.Close(fd);
      error_ = kErrForeignOwner;
      return std::string();
    }
    char buffer[128];
    const std::int64_t got = host_.Read(fd, buffer, sizeof buffer, 0);
    host_.Close(fd);
    if (got < 0) {
      error_ = DosErrorFromErrno(static_cast<int>(-got), DosOp::kRead);
      return std::string();
    }
    std::string_view text(buffer, static_cast<std::size_t>(got));
    text = text.substr(0, text.find_first_of("\r\n"));
    // A blank first line is no label: the filesystem's may stand instead.
    // Blanks before the label are not part of it, or a long lead of them
    // would make a blank label of a line that has one.
    const std::size_t start = text.find_first_not_of(' ');
    if (start != std::string_view::npos) return LabelText(text.substr(start), true);
  } else if (err == ELOOP) {
    error_ = kErrLinkRefused;
    return std::string();
  } else if (err != ENOENT) {
    error_ = DosErrorFromErrno(err, DosOp::kRead);
    return std::string();
  }

  // The filesystem label counts only for the device mounted exactly at the
  // drive's root.
  const std::string name = MountedDeviceName(host_, kLabelsByDevice, root, root_stat);
  if (!name.empty()) return LabelText(UnescapeDeviceName(name), false);
  error_ = kErrFileNotFound;
  return std::string();
}

void Dos::SetVolumeLabel(std::string_view drive, std::string_view label) {
  error_ = 0;
  const int index = impl_->DriveOf(drive, false);
  if (index < 0) return;
  impl_->Invalidate();
  const std::string& root = impl_->drives[index].root;
  if (ImageFs* image = nullptr; impl_->DiskImage(root, image)) {
    if (image == nullptr) return;
    const int err = image->WriteLabel(label.substr(0, kLabelLength));
    // The image's directories are read afresh with the new label entry.
    impl_->Invalidate();
    if (err != 0) error_ = DosErrorFromErrno(err, DosOp::kLabel);
    return;
  }
  HostStat root_stat;
  if (root.empty() || host_.Stat(root, root_stat) != 0 ||
      root_stat.kind != HostStat::Kind::kDirectory) {
    error_ = kErrNotReady;
    return;
  }
  std::string text(label.substr(0, kLabelLength));
  text += "\n";

  // Written beside and renamed over the old label, so that a failure
  // leaves the old label as it was; both in the root held open, never
  // through a link.
  int root_fd = -1;
  if (int err = host_.Open(root, HostOpen::kDirectory, 0, root_fd); err != 0) {
    error_ = DosErrorFromErrno(err, DosOp::kLabel);
    return;
  }
  const std::string temp(kLabelTempName);
  const std::string final_name(kLabelFileName);
  HostStat there;
  if (host_.StatAt(root_fd, final_name, there) == 0 && there.kind == HostStat::Kind::kSymlink) {
    host_.Close(root_fd);
    error_ = kErrLinkRefused;
    return;
  }
  int fd = -1;
  int err = host_.OpenAt(root_fd, temp, HostOpen::kCreateExclusive, 0666, fd);
  if (err == EEXIST || err == ELOOP) {
    // A leftover of a write that was stopped, or a link put there: the
    // name is removed (never what a link names) and made afresh.
    host_.UnlinkAt(root_fd, temp);
    err = host_.OpenAt(root_fd, temp, HostOpen::kCreateExclusive, 0666, fd);
  }
  if (err != 0) {
    host_.Close(root_fd);
    error_ =
        err == ELOOP || err == EEXIST ? kErrLinkRefused : DosErrorFromErrno(err, DosOp::kLabel);
    return;
  }
  const std::int64_t put = host_.Write(fd, text.data(), text.size(), 0);
  if (put < 0) {
    error_ = DosErrorFromErrno(static_cast<int>(-put), DosOp::kLabel);
  } else if (static_cast<std::size_t>(put) < text.size()) {
    error_ = kErrDiskFull;
  } else if (int sync_err = host_.Sync(fd); sync_err != 0) {
    error_ = DosErrorFromErrno(sync_err, DosOp::kLabel);
  }
  if (int close_err = host_.Close(fd); close_err != 0 && error_ == 0) {
    error_ = DosErrorFromErrno(close_err, DosOp::kLabel);
  }
  if (error_ == 0) {
    if (int rename_err = host_.RenameAt(root_fd, temp, final_name, true); rename_err != 0) {
      error_ = DosErrorFromErrno(rename_err, DosOp::kLabel);
    }
  }
  if (error_ != 0) host_.UnlinkAt(root_fd, temp);
  host_.Close(root_fd);
}

}  // namespace qb
