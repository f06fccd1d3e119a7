#include "scan/scan_directory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/volume_reading.h"
#include "dos/dos_errors.h"
#include "scan/archive_members.h"
#include "scan/content_hasher.h"
#include "scan/media_descriptions.h"

namespace qb {

namespace {

// Deeper directories than this are not read: nine levels below the root.
constexpr int kDeepestScanDepth = 45;
constexpr int kDepthStep = 5;
// Room kept free beyond a directory's files: the volume's control record.
constexpr int kSpareRecords = 2;
// Files between two StillReading calls.
constexpr std::size_t kFilesPerProgress = 64;

// The host name of a listed file: the last part of its host path.
std::string_view HostNameOf(const DirectoryFile& file) {
  const std::size_t slash = file.host_path.rfind('/');
  return slash == std::string::npos ? std::string_view(file.host_path)
                                    : std::string_view(file.host_path).substr(slash + 1);
}

bool SamePath(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

class Scan {
 public:
  Scan(Dos& dos, Catalogue& index, VolumeState& volume, ScanObserver& observer)
      : dos_(dos), index_(index), volume_(volume), observer_(observer) {}

  // Reads one directory and those below it; false when the reading ended
  // (outcome_ tells how).
  bool Directory(int depth);
  // Hashes the files of to_hash; false when the reading was stopped.
  bool HashContent();
  // Whether the table filled up in a counted reading, which is then given
  // up with the records it needed.
  bool TableFull() const { return counting_; }
  void AbortFull() {
    outcome_.records_needed = stored_fresh_ + counted_fresh_ + 1;
    Abort(ScanStatus::kTableFull);
  }

  ScanOutcome outcome_;

 private:
  // Ends the reading: nothing of it stays.
  bool Abort(ScanStatus status, int error = 0) {
    DiscardVolumeReading(index_, volume_);
    if (status == ScanStatus::kReadFailed) {
      // A failure that left no error number is still a failed read.
      volume_.ReadError = error == 0 ? kErrDeviceIo : error;
      outcome_.dos_error = volume_.ReadError;
    }
    volume_.ScanAborted = true;
    outcome_.status = status;
    return false;
  }
  bool Failed() { return Abort(ScanStatus::kReadFailed, dos_.DosErrorNumber()); }
  // A directory below the root that may not be read, or inside an image
  // cannot be read, is left out, and the rest of the volume is read; any
  // other failure (a host disk's error, the root itself) still ends the
  // reading.
  bool FailedOrSkipped(int depth, const std::string& path) {
    const int error = dos_.DosErrorNumber();
    const bool skipped = error == kErrAccessDenied || (in_image_ && error != kErrNotReady &&
                                                       error != kErrInvalidDrive && error != 0);
    if (depth <= kRootDepth || !skipped) return Failed();
    observer_.SkippedDirectory(path, error);
    return true;
  }
  bool NoRoomFor(int files) const {
    return files + index_.RecordsInUse + kSpareRecords > index_.RecordCapacity;
  }
  // The new records of the reading so far, and whether the table is full
  // and the rest of the volume only counted.
  int stored_fresh_ = 0;
  bool counting_ = false;
  int counted_fresh_ = 0;
  // Stores one file of the directory at path: into old_slot when it was
  // found again there (0: new), with its host path. carried is the
  // description the medium carries for it; member is set for an archive's
  // member, whose bytes are the archive's (they count in no total and are
  // not hashed as a file). Answers the slot it took.
  int ReadFile(const std::string& path, const DirectoryFile& file, int old_slot,
               std::string_view carried, bool member);
  // An archive listed in this reading, with its members.
  struct ListedArchive {
    VolumeState::PendingArchive pending;
    std::string key;  // HashKey of the archive's own record
    // The archive's own size and date are those it was hashed with, and
    // each member so far still finds the hashes it had.
    bool unchanged = false;
  };
  // Adds a member stored at slot to its archive's.
  void AddMember(ListedArchive& archive, const MemberFile& member, int slot);
  // Once its members are all added: an archive that is as it was hashed
  // keeps all its members' hashes; any other has them all taken again,
  // and its own too.
  void WantHashes(ListedArchive& archive);
  // The old record a file of the directory at path is found again as (0:
  // new).
  int OldSlot(const std::string& path, const DirectoryFile& file);

  Dos& dos_;
  Catalogue& index_;
  VolumeState& volume_;
  ScanObserver& observer_;
  const bool in_image_ = !dos_.DiskImageName(static_cast<char>(dos_.GetCurrentDrive())).empty();
  // The directories read so far, by their identity on the medium: a
  // directory reached again through another link is not read again, so
  // that links that make the tree a web cannot multiply the work.
  std::set<Dos::DirectoryIdentity> read_;
};

int Scan::ReadFile(const std::string& path, const DirectoryFile& file, int old_slot,
                   std::string_view carried, bool member) {
  ++volume_.totals.files;
  if (!member) volume_.totals.bytes += file.info.size;
  Record record = BuildFileRecord(volume_.CurrentVolumeLabel, path, index_.setup.HardDiskMode,
                                  file.name, file.info);

  int slot = old_slot;
  if (slot == 0 && volume_.Reread && record[fields::PathCut.offset] == ' ') {
    auto found = volume_.old.appended.find(IdentityOf(record));
    if (found != volume_.old.appended.end()) slot = found->second;
  }
  if (slot != 0) {
    std::memcpy(record.data() + fields::Description.offset,
                index_.At(slot).data() + fields::Description.offset,
                static_cast<std::size_t>(fields::Description.width));
  }
  const bool found_again = slot != 0;
  if (!found_again) slot = ++index_.RecordsInUse;
  // Only a blank description takes the found one: what was typed stays.
  if (!carried.empty() &&
      ReadField(record, fields::Description).find_first_not_of(' ') == std::string::npos) {
    StoreField(record, fields::Description, carried);
  }

  if (volume_.PromptDescriptions && !observer_.Describe(record, !found_again)) {
    volume_.PromptDescriptions = false;
  }
  index_.At(slot) = record;
  index_.HostNames.Set(slot, volume_.Source, file.host_path);
  // The record holds a large size only rounded; its exact value is kept
  // beside it (and a file found again that shrank loses the old one).
  index_.HostNames.SetExactSize(slot, file.info.size);
  // A member's bytes are inside its archive: it is hashed as its archive
  // is read again (AddMember).
  if (volume_.HashFiles && !member) {
    std::string key = HashKey(index_.At(slot), volume_.Source, file.host_path);
    // A file found again unchanged keeps the hashes it has.
    if (index_.Hashes.Find(key, file.info.size) == nullptr) {
      volume_.to_hash.push_back({file.host_path, file.info.size, std::move(key)});
    }
  }
  // A later file with the same identity would find this record first
  // (the key must view the table, not the buffer).
  if (!found_again && volume_.Reread) {
    volume_.old.appended.try_emplace(IdentityOf(index_.At(slot)), slot);
  }
  return slot;
}

void Scan::AddMember(ListedArchive& archive, const MemberFile& member, int slot) {
  std::string key = HashKey(index_.At(slot), volume_.Source, member.file.host_path);
  // A member renamed, or changed, in an archive of the same size and date
  // has another key; two members of one size and date that swapped names
  // keep their keys, but not the CRC-32s the archive stores for them.
  const FileHashes* known = index_.Hashes.Find(key, member.file.info.size);
  if (known == nullptr || (member.stored_crc && *member.stored_crc != known->crc32)) {
    archive.unchanged = false;
  }
  archive.pending.members.push_back({member.inner_path, std::move(key), member.file.info.size,
                                     member.stored_crc, member.readable});
}

void Scan::WantHashes(ListedArchive& archive) {
  if (archive.unchanged || archive.pending.members.empty()) return;
  // Its own hashes were found by its size and date, though its content
  // changed.
  if (index_.Hashes.Find(archive.key, archive.pending.size) != nullptr) {
    volume_.to_hash.push_back({archive.pending.host_path, archive.pending.size, archive.key});
  }
  volume_.archives_to_hash.push_back(std::move(archive.pending));
}

int Scan::OldSlot(const std::string& path, const DirectoryFile& file) {
  if (!volume_.Reread) return 0;
  // The record fields matter only for old records without host names.
  Record probe{};
  if (!volume_.old.by_identity.empty()) {
    probe = BuildFileRecord(volume_.CurrentVolumeLabel, path, index_.setup.HardDiskMode, file.name,
                            FileInfo{});
  }
  return FindOldRecord(volume_.old, PathBelowSource(volume_.Source, file.host_path), probe);
}

bool Scan::Directory(int depth) {
  // A scan of a large disk reads no key for a long time: a stop is
  // answered between directories, where the reading can be put back whole.
  if (observer_.StopRequested()) return Abort(ScanStatus::kStopped);

  if (depth > kDeepestScanDepth) {
    observer_.TooDeep();
    return true;
  }

  const std::string path = TrimmedRight(dos_.GetCurrentDirectory(""));
  if (dos_.DosFailed() || path.empty()) return Failed();
  observer_.EnteringDirectory(path);

  // One reading of the directory gives its files with their information
  // and its subdirectories.
  std::vector<DirectoryFile> files;
  std::vector<std::string> directories;
  if (!dos_.ReadCurrentDirectory(files, directories)) return FailedOrSkipped(depth, path);
  if (const Dos::DirectoryIdentity identity = dos_.CurrentDirectoryIdentity();
      identity.inode != 0 && !read_.insert(identity).second) {
    observer_.ReachedAgain(path);
    return true;
  }
  DirectoryDescriptions carried;
  if (volume_.TakeDescriptions) carried.Read(dos_, files);
  // The descriptions found for the files, and the members of the archives
  // among them.
  std::vector<std::string> found(files.size());
  std::vector<MemberFile> members;
  // With HashFiles, the archive of each member (into listed).
  std::vector<ListedArchive> listed;
  std::vector<std::size_t> member_of;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (volume_.TakeDescriptions) found[k] = carried.For(files[k]);
    // A link is listed as a file and never followed, so never read.
    if (!volume_.ReadArchives || files[k].link || !IsArchiveName(HostNameOf(files[k]), false)) {
      continue;
    }
    // A compressed archive is unpacked to be listed: a stop is answered
    // while it is.
    bool stopped = false;
    ArchiveReading archive = ReadArchiveMembers(
        dos_, path, files[k], volume_.TakeDescriptions,
        [this] { return observer_.StopRequested(); }, &stopped);
    if (stopped) return Abort(ScanStatus::kStopped);
    if (!archive.archive) continue;
    if (volume_.HashFiles) {
      ListedArchive entry;
      entry.pending.host_path = files[k].host_path;
      entry.pending.size = files[k].info.size;
      entry.key = HashKey(BuildFileRecord(volume_.CurrentVolumeLabel, path,
                                          index_.setup.HardDiskMode, files[k].name, files[k].info),
                          volume_.Source, files[k].host_path);
      entry.unchanged = index_.Hashes.Find(entry.key, entry.pending.size) != nullptr;
      listed.push_back(std::move(entry));
      member_of.insert(member_of.end(), archive.members.size(), listed.size() - 1);
    }
    if (archive.status != ArchiveStatus::kListed) {
      observer_.ArchiveTrouble((path == "\\" ? "" : path) + "\\" + files[k].name, archive.status);
    }
    if (found[k].empty()) found[k] = std::move(archive.description);
    volume_.totals.directories += archive.folders;
    if (members.empty()) {
      members = std::move(archive.members);
    } else {
      std::move(archive.members.begin(), archive.members.end(), std::back_inserter(members));
    }
  }
  // The old record each file is found again as. A re-read needs room only
  // for the files its volume did not hold: the others take their old
  // records' places.
  std::vector<int> old_slots(files.size(), 0);
  std::vector<int> old_member_slots(members.size(), 0);
  int fresh = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    old_slots[k] = OldSlot(path, files[k]);
    if (old_slots[k] == 0) ++fresh;
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    old_member_slots[k] = OldSlot(members[k].directory, members[k].file);
    if (old_member_slots[k] == 0) ++fresh;
  }
  if (!counting_ && NoRoomFor(fresh)) {
    if (!volume_.CountWhenFull) return Abort(ScanStatus::kTableFull);
    counting_ = true;
    // Room for the volume's records: its files and its control record.
    outcome_.records_free = std::max(
        0, index_.RecordCapacity - (index_.RecordsInUse - stored_fresh_) - kSpareRecords + 1);
  }
  if (counting_) {
    counted_fresh_ += fresh;
    files = {};
    members = {};
  } else {
    stored_fresh_ += fresh;
  }
  std::size_t stored = 0;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (++stored % kFilesPerProgress == 0) observer_.StillReading();
    ReadFile(path, files[k], old_slots[k], found[k], false);
  }
  for (std::size_t k = 0; k < members.size(); ++k) {
    if (++stored % kFilesPerProgress == 0) observer_.StillReading();
    const int slot = ReadFile(members[k].directory, members[k].file, old_member_slots[k], {}, true);
    if (volume_.HashFiles) AddMember(listed[member_of[k]], members[k], slot);
  }
  for (ListedArchive& archive : listed) WantHashes(archive);
  files = {};

  volume_.totals.directories += static_cast<int>(directories.size());
  const std::string base = path == "\\" ? std::string() : path;
  for (const std::string& name : directories) {
    const std::string target = base + "\\" + name;
    // Entered from here, one step down: the path above is not walked again.
    dos_.ChangeDirectory(name);
    const std::string now = TrimmedRight(dos_.GetCurrentDirectory(""));
    if (dos_.DosFailed() || now.empty()) return Failed();
    // A directory that will not be entered (gone since the listing, or
    // refused) is skipped: reading whatever directory is current instead
    // would index another directory's files under the wrong path.
    if (!SamePath(now, target)) continue;
    const bool read = Directory(depth + kDepthStep);
    dos_.ChangeDirectory("..");
    if (!read) return false;
  }
  // Done with this directory: a large tree's readings are not all held.
  dos_.ForgetCurrentDirectory();
  return true;
}

bool Scan::HashContent() {
  std::uint64_t total = 0;
  std::vector<std::string> paths;
  paths.reserve(volume_.to_hash.size());
  for (const VolumeState::PendingHash& file : volume_.to_hash) {
    total += file.size;
    paths.push_back(file.host_path);
  }
  // A member counts with the bytes it will be unpacked to, where the
  // reader offered them.
  for (const VolumeState::PendingArchive& archive : volume_.archives_to_hash) {
    for (const VolumeState::PendingArchive::Member& member : archive.members) {
      if (member.readable) total += member.size;
    }
  }
  std::uint64_t done = 0;
  observer_.Hashing(done, total);
  // No bytes: a look for a stop while an archive's bytes are read.
  const auto progress = [&](std::uint64_t bytes) {
    if (bytes > 0) {
      done += bytes;
      observer_.Hashing(done, std::max(done, total));
    }
    return !observer_.StopHashing();
  };
  bool stopped = false;
  const std::vector<FileRead> read = HashFiles(dos_, paths, progress, stopped);
  if (stopped) return Abort(ScanStatus::kStopped);
  // The members' hashes, and whether each is the stored CRC-32 alone.
  struct MemberHashes {
    std::string key;
    FileHashes hashes;
    std::uint64_t size = 0;
  };
  std::vector<MemberHashes> member_hashes;
  for (VolumeState::PendingArchive& archive : volume_.archives_to_hash) {
    MemberHashing hashing;
    for (const VolumeState::PendingArchive::Member& member : archive.members) {
      if (member.readable) hashing.wanted.insert(member.inner_path);
    }
    hashing.progress = progress;
    const std::map<std::string, FileHashes> hashed =
        hashing.wanted.empty()
            ? std::map<std::string, FileHashes>()
            : HashArchiveMembers(dos_, archive.host_path, archive.size, hashing, stopped);
    if (stopped) return Abort(ScanStatus::kStopped);
    // A member whose bytes were not read (encrypted, damaged, past the
    // bounds, a packing only listed) keeps the CRC-32 its archive stores.
    for (VolumeState::PendingArchive::Member& member : archive.members) {
      if (const auto found = hashed.find(member.inner_path); found != hashed.end()) {
        member_hashes.push_back({std::move(member.key), found->second, member.size});
      } else if (member.stored_crc) {
        member_hashes.push_back(
            {std::move(member.key), FileHashes::CrcOnly(*member.stored_crc), member.size});
      }
    }
  }
  volume_.archives_to_hash.clear();
  // The store changes only once the whole volume was hashed.
  for (MemberHashes& member : member_hashes) {
    ++(member.hashes.crc_only ? outcome_.crc_only : outcome_.hashed);
    index_.Hashes.Put(std::move(member.key), member.hashes, member.size);
  }
  for (std::size_t k = 0; k < read.size(); ++k) {
    VolumeState::PendingHash& file = volume_.to_hash[k];
    if (!read[k].hashes) {
      observer_.NotHashed(file.host_path, read[k].dos_error);
      ++outcome_.not_hashed;
      continue;
    }
    index_.Hashes.Put(std::move(file.key), *read[k].hashes, file.size);
    ++outcome_.hashed;
  }
  volume_.to_hash.clear();
  return true;
}

}  // namespace

ScanOutcome ScanDirectory(Dos& dos, Catalogue& index, VolumeState& volume, ScanObserver& observer,
                          int depth) {
  Scan scan(dos, index, volume, observer);
  // Every file of the reading has the drive's host directory (or image)
  // as its source.
  volume.Source = dos.DriveRoot(static_cast<char>(dos.GetCurrentDrive()));
  if (!volume.ScanAborted && scan.Directory(depth)) {
    if (scan.TableFull()) {
      scan.AbortFull();
    } else if (volume.HashFiles) {
      scan.HashContent();
    }
  }
  scan.outcome_.totals = volume.totals;
  return scan.outcome_;
}

}  // namespace qb
