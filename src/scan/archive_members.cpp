#include "scan/archive_members.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <map>
#include <set>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dos/short_names.h"
#include "scan/content_hasher.h"
#include "scan/media_descriptions.h"

namespace qb {

namespace {

// An archive among the members is read when it holds at most this many
// bytes (it is unpacked into memory to be read).
constexpr std::size_t kNestedBytes = 16u << 20;
// Bytes of a description file read at most.
constexpr std::size_t kDescriptionBytes = 4096;
constexpr int kArchiveAttribute = 0x20;

// The archive file through the DOS layer's reading services. With a stop
// check, each read asks it first (a compressed stream is read block after
// block as it is unpacked): once it answers true every read fails.
class DosFileBytes : public ArchiveBytes {
 public:
  DosFileBytes(Dos& dos, int handle, std::uint64_t size, std::function<bool()> stop = {})
      : dos_(dos), handle_(handle), size_(size), stop_(std::move(stop)) {}
  std::uint64_t Size() override { return size_; }
  std::int64_t Read(void* data, std::size_t size, std::uint64_t offset) override {
    if (stopped_ || (stop_ && stop_())) {
      stopped_ = true;
      return -1;
    }
    return dos_.ReadBytes(handle_, std::span(static_cast<std::uint8_t*>(data), size), offset);
  }
  bool Stopped() const { return stopped_; }

 private:
  Dos& dos_;
  int handle_;
  std::uint64_t size_;
  std::function<bool()> stop_;
  bool stopped_ = false;
};

std::string Upper(std::string_view text) { return UpperAscii(text); }

std::string_view LastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsDescriptionFile(std::string_view path, std::string_view name) {
  return path.size() == name.size() && Upper(path) == name;
}

int Severity(ArchiveStatus status) {
  switch (status) {
    case ArchiveStatus::kListed:
    case ArchiveStatus::kNotArchive: return 0;
    case ArchiveStatus::kTooLarge: return 1;
    case ArchiveStatus::kDamaged: return 2;
  }
  return 0;
}

// What the listing gathers before names are given: each member with its
// whole path inside the top archive ("/"-separated host names).
struct Gathered {
  std::string path;
  ArchiveMember member;
  bool readable = false;
};

// A member's bytes already unpacked, read again from memory.
class HeldContent : public MemberContent {
 public:
  explicit HeldContent(std::string_view bytes) : bytes_(bytes) {}
  std::int64_t Read(void* data, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::copy_n(bytes_.data() + at_, n, static_cast<char*>(data));
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// Hashing a reading's members: what is asked, what was found.
struct Hashing {
  const MemberHashing& asked;
  std::map<std::string, FileHashes> found;
  bool stopped = false;

  bool Wanted(const std::string& path) const { return asked.wanted.count(path) > 0; }
  // Whether a member below folder (path + "/") is asked for.
  bool WantedBelow(const std::string& folder) const {
    const auto at = asked.wanted.lower_bound(folder);
    return at != asked.wanted.end() && at->compare(0, folder.size(), folder) == 0;
  }
  // Hashes the rest of a member's bytes, block by block, each told to the
  // progress; nothing is kept when they cannot all be unpacked or the
  // reading was stopped.
  void Hash(const std::string& path, MemberContent& content) {
    ContentHasher hasher;
    hasher.Start();
    std::vector<std::uint8_t> block(std::size_t{256} << 10);
    for (;;) {
      const std::int64_t got = content.Read(block.data(), block.size());
      if (got < 0 || stopped) return;
      if (got == 0) break;
      hasher.Add(std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(got)));
      if (asked.progress && !asked.progress(static_cast<std::uint64_t>(got))) {
        stopped = true;
        return;
      }
    }
    if (std::optional<FileHashes> hashes = hasher.Finish()) found.insert_or_assign(path, *hashes);
  }
};

class Gatherer {
 public:
  Gatherer(bool descriptions, Hashing* hashing) : descriptions_(descriptions), hashing_(hashing) {}

  ArchiveStatus List(ArchiveBytes& bytes, const std::string& prefix, bool top) {
    ArchiveLimits limits;
    limits.members = limits.members > members_.size() ? limits.members - members_.size() : 0;
    return ReadArchive(bytes, limits, [&](const ArchiveMember& member, MemberContent* content) {
      const std::string path = prefix + member.path;
      if (member.directory) {
        folders_.insert(path);
        return true;
      }
      members_.push_back({path, member, content != nullptr});
      if (content == nullptr) return true;
      const bool nested =
          top && member.size <= kNestedBytes && IsArchiveName(LastPart(member.path), true);
      if (hashing_ != nullptr) {
        if (!nested || !hashing_->WantedBelow(path + "/")) {
          if (hashing_->Wanted(path)) hashing_->Hash(path, *content);
          return !hashing_->stopped;
        }
        // An archive among the members with members to hash is held to be
        // listed, and hashed itself from what it held.
        bool truncated = false;
        const std::optional<std::string> held = ReadContent(*content, kNestedBytes, &truncated);
        if (!held || truncated) return true;
        if (hashing_->Wanted(path)) {
          HeldContent again(*held);
          hashing_->Hash(path, again);
        }
        if (!hashing_->stopped) ListHeld(path, *held);
        return !hashing_->stopped;
      }
      if (top && descriptions_) TakeDescription(member.path, *content);
      if (nested) ReadNested(path, *content);
      return true;
    });
  }

  void Worse(ArchiveStatus status) {
    if (Severity(status) > Severity(status_)) status_ = status;
  }

  std::vector<Gathered> members_;
  std::set<std::string> folders_;  // folders listed as members
  ArchiveStatus status_ = ArchiveStatus::kListed;
  std::string diz_;
  std::string sdi_;

 private:
  void TakeDescription(std::string_view path, MemberContent& content) {
    std::string* into = IsDescriptionFile(path, "FILE_ID.DIZ") ? &diz_
                        : IsDescriptionFile(path, "DESC.SDI")  ? &sdi_
                                                               : nullptr;
    if (into == nullptr || !into->empty()) return;
    if (std::optional<std::string> text = ReadContent(content, kDescriptionBytes)) {
      *into = CleanDescription(*text);
    }
  }
  void ReadNested(const std::string& path, MemberContent& content) {
    bool truncated = false;
    std::optional<std::string> bytes = ReadContent(content, kNestedBytes, &truncated);
    if (!bytes || truncated) return;
    ListHeld(path, *bytes);
  }
  void ListHeld(const std::string& path, std::string_view bytes) {
    MemoryBytes inner(bytes);
    const ArchiveStatus status = List(inner, path + "/", false);
    if (status != ArchiveStatus::kNotArchive) folders_.insert(path);
    Worse(status);
  }

  bool descriptions_;
  Hashing* hashing_;
};

FileInfo InfoOf(Dos& dos, const ArchiveMember& member, const FileInfo& archive) {
  FileInfo info;
  switch (member.time.kind) {
    case MemberTime::Kind::kLocal: {
      const MemberTime& t = member.time;
      if (t.year < 1980) {
        info = FileInfo{1980, 1, 1, 0, 0, 0};
      } else if (t.year > 2107) {
        info = FileInfo{2107, 12, 31, 23, 59, 58};
      } else {
        info = FileInfo{t.year, t.month, t.day, t.hour, t.minute, t.second - t.second % 2};
      }
      break;
    }
    case MemberTime::Kind::kEpoch: info = dos.LocalFileTime(member.time.epoch); break;
    case MemberTime::Kind::kNone: info = archive; break;
  }
  info.size = member.size;
  info.attribute = kArchiveAttribute;
  return info;
}

}  // namespace

ArchiveReading ReadArchiveMembers(Dos& dos, const std::string& directory,
                                  const DirectoryFile& archive, bool descriptions,
                                  const std::function<bool()>& stop, bool* stopped) {
  ArchiveReading reading;
  const int handle = dos.OpenFileForReading(archive.host_path);
  if (handle < 0) {
    reading.archive = true;
    reading.folders = 1;
    reading.status = ArchiveStatus::kDamaged;
    return reading;
  }
  Gatherer gatherer(descriptions, nullptr);
  DosFileBytes bytes(dos, handle, archive.info.size, stop);
  const ArchiveStatus status = gatherer.List(bytes, "", true);
  dos.CloseFile(handle);
  if (stopped != nullptr) *stopped = bytes.Stopped();
  if (status == ArchiveStatus::kNotArchive) return reading;
  reading.archive = true;
  gatherer.Worse(status);
  reading.status = gatherer.status_;
  reading.description = !gatherer.diz_.empty() ? gatherer.diz_ : gatherer.sdi_;

  // Every folder on the way to a member is a folder of the archive, listed
  // or not; each folder's names (its members' and its folders') get DOS
  // names together, in byte order, as a host directory's do.
  std::set<std::string> folders = gatherer.folders_;
  for (const Gathered& g : gatherer.members_) {
    for (std::size_t slash = g.path.find('/'); slash != std::string::npos;
         slash = g.path.find('/', slash + 1)) {
      folders.insert(g.path.substr(0, slash));
    }
  }
  std::map<std::string, std::set<std::string>> names;  // folder ("" the top) -> its names
  auto add_name = [&names](const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
      names[""].insert(path);
    } else {
      names[path.substr(0, slash)].insert(path.substr(slash + 1));
    }
  };
  for (const std::string& folder : folders) add_name(folder);
  for (const Gathered& g : gatherer.members_) add_name(g.path);
  std::map<std::string, std::string> dos_names;  // whole path -> its DOS name
  for (const auto& [folder, children] : names) {
    const std::vector<std::string> host_names(children.begin(), children.end());
    const std::vector<std::string> short_names = AssignShortNames(host_names);
    for (std::size_t k = 0; k < host_names.size(); ++k) {
      dos_names[folder.empty() ? host_names[k] : folder + "/" + host_names[k]] = short_names[k];
    }
  }
  // The "\"-form path of each folder, from the archive's own.
  const std::string top = (directory == "\\" ? std::string() : directory) + "\\" + archive.name;
  std::map<std::string, std::string> dos_paths{{"", top}};
  for (const std::string& folder : folders) {  // a folder sorts after the folders above it
    const std::size_t slash = folder.rfind('/');
    const std::string above = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    dos_paths[folder] = dos_paths[above] + "\\" + dos_names[folder];
  }
  reading.folders = 1 + static_cast<int>(folders.size());
  reading.members.reserve(gatherer.members_.size());
  for (const Gathered& g : gatherer.members_) {
    const std::size_t slash = g.path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : g.path.substr(0, slash);
    reading.members.push_back({dos_paths[folder],
                               {dos_names[g.path], InfoOf(dos, g.member, archive.info),
                                archive.host_path + "/" + g.path, false},
                               g.path,
                               g.member.crc32,
                               g.readable});
  }
  return reading;
}

std::map<std::string, FileHashes> HashArchiveMembers(Dos& dos, const std::string& host_path,
                                                     std::uint64_t size,
                                                     const MemberHashing& hashing, bool& stopped) {
  Hashing state{hashing, {}, false};
  stopped = false;
  const int handle = dos.OpenFileForReading(host_path);
  if (handle < 0) return {};
  // The progress is asked with no bytes while the archive's own bytes are
  // read: a stream unpacked to reach a member is stopped as readily as a
  // member's bytes.
  DosFileBytes bytes(dos, handle, size, [&state] {
    if (!state.stopped && state.asked.progress && !state.asked.progress(0)) state.stopped = true;
    return state.stopped;
  });
  Gatherer gatherer(false, &state);
  gatherer.List(bytes, "", true);
  dos.CloseFile(handle);
  stopped = state.stopped;
  if (stopped) return {};
  return std::move(state.found);
}

}  // namespace qb
