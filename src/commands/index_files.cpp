#include "commands/index_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"

namespace qb {

namespace {

constexpr std::string_view kIndexExtension = ".!21";

bool IsIndexName(std::string_view name) {
  return name.size() > kIndexExtension.size() &&
         UpperAscii(name.substr(name.size() - kIndexExtension.size())) == kIndexExtension;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  return directory.ends_with('/') ? directory + std::string(name) : directory + "/" + std::string(name);
}

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

LocatedIndex LocateIndex(HostFs& host, const std::string& working_directory, std::string_view arg) {
  LocatedIndex located;
  if (arg.empty()) {
    located.trouble = "an empty INDEX";
    return located;
  }
  std::string path(arg);
  const std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string shown_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  if (base.empty()) {
    located.trouble = "\"" + path + "\" is a directory, not an index file";
    return located;
  }
  if (base.find('.') == std::string::npos) base += kIndexExtension;
  std::string directory = shown_dir.empty()           ? working_directory
                          : shown_dir.starts_with('/') ? shown_dir
                                                       : JoinPath(working_directory, shown_dir);
  std::string real;
  if (int err = host.RealPath(directory, real); err != 0) {
    located.trouble = shown_dir + base + ": " + ErrnoText(err);
    return located;
  }
  directory = real;

  HostStat stat;
  int err = host.Stat(JoinPath(directory, base), stat);
  if (err == ENOENT) {
    // As DOS: the name in another case.
    std::vector<HostDirEntry> entries;
    if (host.ListDirectory(directory, entries) == 0) {
      std::sort(entries.begin(), entries.end(),
                [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });
      for (const HostDirEntry& entry : entries) {
        if (UpperAscii(entry.name) == UpperAscii(base)) {
          base = entry.name;
          err = host.Stat(JoinPath(directory, base), stat);
          break;
        }
      }
    }
  }
  if (err != 0) {
    located.trouble = shown_dir + base + ": " + ErrnoText(err);
    return located;
  }
  if (stat.kind != HostStat::Kind::kFile) {
    located.trouble = shown_dir + base + ": not an index file";
    return located;
  }
  located.location = IndexLocation{directory, base, shown_dir + base};
  return located;
}

std::optional<std::vector<IndexLocation>> IndexFilesIn(HostFs& host, const std::string& directory) {
  std::vector<HostDirEntry> entries;
  if (host.ListDirectory(directory, entries) != 0) return std::nullopt;
  std::sort(entries.begin(), entries.end(),
            [](const HostDirEntry& a, const HostDirEntry& b) { return a.name < b.name; });
  std::vector<IndexLocation> found;
  for (const HostDirEntry& entry : entries) {
    if (entry.stat_error != 0 || entry.stat.kind != HostStat::Kind::kFile) continue;
    if (IsIndexName(entry.name)) found.push_back({directory, entry.name, entry.name});
  }
  return found;
}

std::string DosNameIn(HostFs& host, const std::string& directory, const std::string& host_name) {
  if (IsShortName(UpperAscii(host_name))) return UpperAscii(host_name);
  std::vector<HostDirEntry> entries;
  if (host.ListDirectory(directory, entries) != 0) return "";
  std::vector<std::string> names;
  for (const HostDirEntry& entry : entries) {
    if (entry.stat_error == 0) names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::string> dos_names = AssignShortNames(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == host_name) return dos_names[i];
  }
  return "";
}

IndexReadOutcome ReadIndexFile(HostFs& host, const IndexLocation& location, bool with_hashes) {
  IndexReadOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  Dos dos(host, {}, location.directory, std::nullopt);
  IndexContents contents = ReadIndexWithHostNames(dos, dos_name, with_hashes);
  switch (contents.status) {
    case IndexReadStatus::kRead:
      outcome.contents = std::move(contents);
      break;
    case IndexReadStatus::kNotAnIndex:
      outcome.trouble = location.shown + ": not an index file";
      break;
    case IndexReadStatus::kFailed:
      outcome.trouble = location.shown + ": " + DosErrorText(contents.dos_error);
      break;
  }
  return outcome;
}

}  // namespace qb
